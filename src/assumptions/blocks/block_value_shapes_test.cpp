// The rule inputs over the limited-death-benefit, accidental-share and
// survival-benefit values: none takes a number from a record, a table list
// or a holding, whatever the form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/blocks/endowment.h"
#include "assumptions/blocks/limited_death_benefit.h"
#include "assumptions/varying/holding.h"
#include "assumptions/varying/policy.h"
#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;

template <class T>
class ValueShapes : public testing::Test {};

using Shapes = testing::Types<accidentalShareFile, AccidentalDeathShare, limitedDeathBenefitFile, LimitedDeathBenefit,
                              std::vector<survivalBenefitFile>, std::vector<SurvivalBenefit>>;
TYPED_TEST_SUITE(ValueShapes, Shapes);

TYPED_TEST(ValueShapes, NoNumberNoYearListNoHoldings) {
  using T = TypeParam;
  Varying<T> none;
  none.name = "k";
  // No rules: the empty value, no error.
  base::Result<Resolved<T>> empty = none.For(Policy{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(**empty == T{});
  base::Result<std::optional<T>> given = none.Given(Policy{});
  ASSERT_TRUE(given);
  EXPECT_FALSE(given->has_value());
  EXPECT_THAT(none.takesFromInforce(), HasMessage(testing::HasSubstr("takes from_inforce only for a number")));

  EXPECT_THAT(none.convert(0.5), HasMessage("takes no number from the in-force file"));
  T value{};
  EXPECT_FALSE(setAnniversaryList(value, {1, 2}));

  // One rule for every policy answers a holding; a rule with a condition does not.
  rule<T> all;
  none.rules = std::make_shared<const std::vector<rule<T>>>(std::vector<rule<T>>{all});
  EXPECT_TRUE(none.ForHolding(Holding{}));
  rule<T> planA;
  planA.when.plans = {"A"};
  none.rules = std::make_shared<const std::vector<rule<T>>>(std::vector<rule<T>>{planA, all});
  EXPECT_THAT(none.ForHolding(Holding{}), HasMessage("k: its rules match policies, not holdings"));
}

}  // namespace
}  // namespace quorvelin::assumptions
