#include "assumptions/blocks/riders.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "assumptions/varying/basis_test_inputs.h"
#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// Ultimate rates by attained age from 0: `q` to age 59, then 1.
RiderRate rateOf(double q, double scalar = 1, bool level = false) {
  std::vector<double> ult(60, q);
  ult.push_back(1);
  return RiderRate{.Table = std::make_shared<const SelectUltimateTable>(
                       SelectUltimateTable::fromRates("r.csv", 0, 0, {}, std::move(ult), false)),
                   .Scalar = scalar,
                   .Level = level,
                   .Path = "r.csv"};
}

TEST(RiderRate, RateAndDecrement) {
  struct Case {
    const char* name;
    RiderRate r;
    int64_t age, year;
    double rate, q;
  };
  const std::vector<Case> cases = {
      {"scaled", rateOf(0.2, 1.5), 40, 3, 0.2 * 1.5, 0.2 * 1.5},
      {"held below 1 as a decrement only", rateOf(0.5, 3), 40, 1, 1.5, 1},
      {"past the table's end", rateOf(0.2, 0.5), 58, 4, 0.5, 1},
      {"level reads year 1 but ends with the table", rateOf(0.2, 1, true), 58, 4, 0.2, 1},
      {"the zero rate ends after age 120", RiderRate::Zero(), 120, 2, 0, 1},
      {"the zero rate before", RiderRate::Zero(), 119, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.r.Rate(c.age, c.year), c.rate);
    EXPECT_DOUBLE_EQ(c.r.DecrementQ(c.age, c.year), c.q);
  }
  const RiderRate none{};
  EXPECT_EQ(none.Rate(40, 1), 0);
  EXPECT_EQ(none.DecrementQ(40, 1), 0);
}

TEST(RiderKind, Questions) {
  for (std::string_view k : RiderKinds) {
    SCOPED_TRACE(k);
    EXPECT_EQ(DeathClaims(k), k == "term" || k == "accidental_death");
    EXPECT_EQ(Decrement(k), k == "accelerated_ci");
  }
}

TEST(Rider, ForResolvesOnlyWhatIsGiven) {
  Rider r{.Name = "ADB", .Kind = "accidental_death"};
  r.ClaimRate = basistest::fixedRules<RiderRate>("riders ADB.claim_rate", {rateOf(0.001)});
  r.PremiumPctOfBase = basistest::fixedRules<double>("riders ADB.premium_pct_of_base_premium", {0.06});
  r.Commission = basistest::fixedRules<double>("riders ADB.commission_pct_of_premium", {0.3});
  const Policy p{.Sex = Sex::Male, .IssueAge = 40};
  base::Result<PolicyRider> pr = r.For(p);
  ASSERT_THAT(pr, IsOk());
  EXPECT_EQ(pr->Rider, &r);
  ASSERT_TRUE(pr->ClaimRate);
  EXPECT_DOUBLE_EQ(pr->ClaimRate->Rate(40, 1), 0.001);
  EXPECT_FALSE(pr->Mortality);  // absent, not the zero rate
  EXPECT_FALSE(pr->Premium);
  EXPECT_EQ(pr->PremiumPctOfBase, 0.06);
  EXPECT_EQ(pr->Commission, 0.3);
  EXPECT_FALSE(pr->Expense);

  // A rule that no policy matches fails the resolution under the rider's name.
  Rider bad{.Name = "WP", .Kind = "claim_cost"};
  bad.ClaimCost = basistest::planRule<RiderRate>("riders WP.claim_cost_per_1000", "OTHER", rateOf(0.1));
  base::Result<PolicyRider> refused = bad.For(p);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Message(), testing::StartsWith("riders WP: "));
}

}  // namespace
}  // namespace quorvelin::assumptions
