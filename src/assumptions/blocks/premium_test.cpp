#include "assumptions/blocks/premium.h"

#include <gtest/gtest.h>

#include <memory>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying_test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using testutil::rulesOf;

using Lists = std::vector<std::vector<double>>;

TEST(PremiumBlock, ModifiedAndSteppedPatterns) {
  Premium p;
  EXPECT_FALSE(p.Modified());
  p.ScaleByPolicyYear = rulesOf<std::vector<double>>({{1}, {1, 1}});
  EXPECT_FALSE(p.Modified());
  p.ScaleByPolicyYear = rulesOf<std::vector<double>>({{1}, {1, 1.1}});
  EXPECT_TRUE(p.Modified());

  p.Type = "fixed_pct";
  p.PctOf = "face";
  p.PctByPolicyYear = rulesOf<std::vector<double>>({{0.02, 0.02}});
  EXPECT_FALSE(p.SteppedPct());
  p.PctByPolicyYear = rulesOf<std::vector<double>>({{0.02, 0.02}, {0.02, 0.03}});
  EXPECT_TRUE(p.SteppedPct());
  p.PctOf = "account_value";
  EXPECT_FALSE(p.SteppedPct());

  const PremiumRateTable level = PremiumRateTable::Grid("L", 0, Lists{{1, 1}, {2, 2}});
  const PremiumRateTable stepped = PremiumRateTable::Grid("S", 0, Lists{{1, 1}, {2, 2.5}});
  EXPECT_FALSE(level.Stepped());
  EXPECT_TRUE(stepped.Stepped());
  p.Type = "rate_per_1000";
  p.RateTable = rulesOf<PremiumRateTable>({level});
  EXPECT_FALSE(p.SteppedRates());
  p.RateTable = rulesOf<PremiumRateTable>({level, stepped});
  EXPECT_TRUE(p.SteppedRates());
  p.Type = "fixed_amount";
  EXPECT_FALSE(p.SteppedRates());
}

TEST(PremiumBlock, GivesModeAndRates) {
  EXPECT_FALSE(GivesMode(nullptr));
  Premium p;
  EXPECT_FALSE(GivesMode(&p));
  p.Mode = rulesOf<std::string>({""});
  EXPECT_FALSE(GivesMode(&p));
  p.Mode = rulesOf<std::string>({"", "monthly"});
  EXPECT_TRUE(GivesMode(&p));

  const PremiumRateTable t = PremiumRateTable::Grid("T1", 18, Lists{{1.5, 1.5}, {1.6, 1.7}});
  Policy at19;
  at19.IssueAge = 19;
  EXPECT_EQ(t.Rates(at19).value(), (std::vector<double>{1.6, 1.7}));
  Policy at20;
  at20.IssueAge = 20;
  EXPECT_EQ(t.Rates(at20).error().Message(),
            "rate_table T1 has no row for issue age 20 (its issue ages are 18 to 19)");
}

}  // namespace
}  // namespace quorvelin::assumptions
