#include "engine/cashvalue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using assumptions::CashValueSpec;
using testkit::HasMessage;
using testkit::IsOk;

std::shared_ptr<const CashValueSpec> spec(CashValueSpec s) { return std::make_shared<const CashValueSpec>(std::move(s)); }

TEST(CashValueRules, BuiltFromSpecNumbersUnlabelledRules) {
  // Parts are built before their parent, so the inner share is the second.
  const CashValueSpec tree{
      .Kind = "greatest_of",
      .Of = {spec({.Kind = "pct_of_face", .ByPolicyYear = {0.1}}),
             spec({.Kind = "least_of",
                   .Of = {spec({.Kind = "pct_of_face", .ByPolicyYear = {0.2}}), spec({.Kind = "nonforfeiture_minimum"})}}),
             spec({.Kind = "pct_of_face", .Label = "floor", .ByPolicyYear = {0.05}, .Interpolate = true}),
             spec({.Kind = "pct_of_face", .ByPolicyYear = {0.3}})}};
  auto [cv, err] = cashValueBasisFromSpec(tree);
  ASSERT_THAT(err, IsOk());
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ(cashValueNames(*cv), (std::vector<std::string>{"greatest of", "pct of face", "least of", "pct of face 2",
                                                           "nonforfeiture minimum", "floor", "pct of face 3"}));
  EXPECT_TRUE(containsNonforfeiture(cv->Paid.get()));
  EXPECT_TRUE(stepsAtAnniversary(*cv));

  auto [smooth, smoothErr] =
      cashValueBasisFromSpec({.Kind = "pct_of_face", .ByPolicyYear = {0.1}, .Interpolate = true});
  ASSERT_THAT(smoothErr, IsOk());
  EXPECT_FALSE(stepsAtAnniversary(*smooth));
  EXPECT_FALSE(containsNonforfeiture(smooth->Paid.get()));
}

TEST(CashValueRules, BuildFailures) {
  auto [none, err] = cashValueBasisFromSpec({.Kind = "greatest_of", .Of = {spec({.Kind = "cash"})}});
  EXPECT_EQ(none, nullptr);
  EXPECT_THAT(err, HasMessage("unknown cash value kind \"cash\""));

  // A basis that fails its check is still given, with the check's failures.
  auto [bad, badErr] = cashValueBasisFromSpec(
      {.Kind = "least_of", .Of = {spec({.Kind = "pct_of_face", .ByPolicyYear = {0.1, -0.1}}), nullptr,
                                  spec({.Kind = "greatest_of"})}});
  ASSERT_NE(bad, nullptr);
  EXPECT_THAT(badErr, HasMessage("cash value pct of face: share of face in policy year 2 = -0.1 must not be negative\n"
                                 "a cash value is nil\n"
                                 "cash value greatest of: give at least one cash value to combine"));
}

// A kind that reads an account value.
struct SurrenderValueRule final : CashValue {
  std::string label;
  explicit SurrenderValueRule(std::string l) : label(std::move(l)) {}
  std::string Name() const override { return label; }
  base::Error Validate() const override { return {}; }
  bool readsAccountValue() const override { return true; }
};

TEST(CashValueRules, BasisChecks) {
  auto pct = std::make_shared<PctOfFace>();
  pct->Label = "same";
  pct->ByPolicyYear = {0.1};
  auto twin = std::make_shared<NonforfeitureMinimum>();
  twin->Label = "same";
  auto group = std::make_shared<GreatestOf>();
  group->Of = {pct, twin, std::make_shared<SurrenderValueRule>("surrender value")};

  struct Case {
    const char* name;
    CashValueBasis basis;
    std::string validate;     // empty: sound
    std::string traditional;  // empty: sound
  };
  auto avGroup = std::make_shared<LeastOf>();
  avGroup->Of = {std::make_shared<SurrenderValueRule>("sv"), std::make_shared<SurrenderValueRule>("gmcv"), pct};
  for (const Case& c : std::vector<Case>{
           {"no rule", {}, "give the cash value paid on surrender", "give the cash value paid on surrender"},
           {"a name twice, checked alone", {.Paid = group}, "cash value same: duplicate name; give each a Label",
            "cash value same: duplicate name; give each a Label"},
           {"account-value kinds, one line each", {.Paid = avGroup}, "",
            "sv needs an account value, which a traditional contract has none of\n"
            "gmcv needs an account value, which a traditional contract has none of"},
           {"sound", {.Paid = pct}, "", ""},
       }) {
    SCOPED_TRACE(c.name);
    if (c.validate.empty()) {
      EXPECT_THAT(c.basis.Validate(), IsOk());
    } else {
      EXPECT_THAT(c.basis.Validate(), HasMessage(c.validate));
    }
    if (c.traditional.empty()) {
      EXPECT_THAT(c.basis.validateTraditional(), IsOk());
    } else {
      EXPECT_THAT(c.basis.validateTraditional(), HasMessage(c.traditional));
    }
  }
}

}  // namespace
}  // namespace quorvelin::engine
