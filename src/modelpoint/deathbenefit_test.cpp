#include "modelpoint/deathbenefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

// A flexible-premium record issued at 40, valued at issue, face 50,000.
ModelPoint avRecord() {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 40;
  mp.Face = 50000;
  return mp;
}

DeathBenefitBasis withGMDB(GuaranteedMinimumDB g) {
  return {.GMDB = std::make_shared<const GuaranteedMinimumDB>(std::move(g))};
}

TEST(DeathBenefit, GPTCorridor) {
  const RatesByAge c = GPTCorridor();
  EXPECT_EQ(c.StartAge, 0);
  ASSERT_EQ(c.Rates.size(), 96u);
  EXPECT_EQ(c.Rates[0], 2.5);
  EXPECT_EQ(c.Rates[40], 2.5);
  EXPECT_DOUBLE_EQ(c.Rates[41], 2.43);
  EXPECT_DOUBLE_EQ(c.Rates[50], 1.85);
  EXPECT_DOUBLE_EQ(c.Rates[80], 1.05);
  EXPECT_DOUBLE_EQ(c.Rates[95], 1.0);
}

TEST(DeathBenefit, CorridorAtHoldsAtBothEnds) {
  const DeathBenefitBasis b{.Corridor = {.StartAge = 40, .Rates = {2.5, 2.4, 2.3}}};
  EXPECT_EQ(b.CorridorAt(10), 2.5);
  EXPECT_EQ(b.CorridorAt(41), 2.4);
  EXPECT_EQ(b.CorridorAt(99), 2.3);
  EXPECT_EQ(DeathBenefitBasis{}.CorridorAt(60), 1);
}

TEST(DeathBenefit, Validate) {
  EXPECT_THAT(DeathBenefitBasis{.Corridor = GPTCorridor()}.Validate(), testkit::IsOk());
  EXPECT_THAT(withGMDB({.RollUp = 0.05, .RollUpToAge = 80, .Withdrawals = "proportional"}).Validate(),
              testkit::IsOk());
  EXPECT_THAT(withGMDB({.Withdrawals = "all"}).Validate(),
              testkit::HasMessage("GMDB withdrawal reduction \"all\" must be dollar, proportional or none"));
  // Every failure, in order, one a line.
  DeathBenefitBasis bad = withGMDB({.RollUp = -1, .RollUpToAge = -1});
  bad.Corridor = {.StartAge = 50, .Rates = {1, 0.9}};
  bad.NARDiscountRate = -2;
  EXPECT_THAT(bad.Validate(), testkit::HasMessage("corridor factor at age 51 = 0.9 must be at least 1\n"
                                                  "NAR discount rate = -2 must be greater than -1\n"
                                                  "GMDB roll-up rate = -1 must be greater than -1\n"
                                                  "GMDB roll-up to age = -1 must not be negative"));
}

TEST(DeathBenefit, OptionsAndCorridor) {
  const DeathBenefitBasis b;
  const ModelPoint mp = avRecord();
  struct Case {
    const char* opt;
    double a, k, want;
  };
  for (const Case& c : {Case{"level", 100000, 2.5, 250000}, Case{"level", 10000, 2.5, 50000},
                        Case{"increasing", 10000, 2.5, 60000}, Case{"return_of_premium", 10000, 1, 53000}}) {
    SCOPED_TRACE(c.opt);
    deathBenefitState s = newDeathBenefitState(mp, c.opt, b, 0.5, 3000);
    EXPECT_EQ(s.atStart(c.a, c.k), c.want);
    // With no discount, the NAR is the death benefit less the account value.
    EXPECT_EQ(s.nar(c.a, c.k), c.want - c.a);
  }
  deathBenefitState s = newDeathBenefitState(mp, "level", b, 0.5);
  EXPECT_EQ(s.nar(80000, 1), 0);  // never negative

  const DeathBenefitBasis discounted{.NARDiscountRate = 0.04};
  deathBenefitState d = newDeathBenefitState(mp, "level", discounted, 0.5);
  EXPECT_DOUBLE_EQ(d.nar(10000, 1), 50000 * std::pow(1.04, -1.0 / 12) - 10000);
}

TEST(DeathBenefit, WithdrawalReducesLevelFace) {
  const DeathBenefitBasis b{.WithdrawalsReduceFace = true};
  deathBenefitState s = newDeathBenefitState(avRecord(), "level", b, 0.5, 1000);
  EXPECT_EQ(s.narAfterWithdrawal(10000, 1, 5000), 45000 - 10000);
  EXPECT_EQ(s.Face(), 50000);  // the look-ahead changes nothing
  auto [db, claim] = s.atTiming(0, 0, 5000, 10000, 1);
  EXPECT_EQ(db, 45000);
  EXPECT_EQ(claim, 0);
  EXPECT_EQ(s.Premiums(), 0);  // not below 0
  // The face then follows the pattern, keeping the reduction.
  s.monthEnd(0, 50000, 100000, 10000);
  EXPECT_EQ(s.Face(), 90000);
}

TEST(DeathBenefit, GMDBWithdrawals) {
  struct Case {
    const char* how;
    double w, a, wantBase, wantPremiums;
  };
  // The base is 1,000 with no roll-up; a premium of 100 joins it.
  for (const Case& c : {Case{"dollar", 300, 700, 800, 800}, Case{"", 300, 700, 800, 800},
                        Case{"proportional", 550, 550, 550, 550}, Case{"proportional", 0, 0, 1100, 1100},
                        Case{"none", 300, 700, 1100, 800}, Case{"none", 5000, 0, 1100, 0},
                        Case{"dollar", 5000, 0, 0, 0}}) {
    SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.w));
    const DeathBenefitBasis b = withGMDB({.Withdrawals = c.how});
    ModelPoint mp = avRecord();
    mp.Face = 0;
    deathBenefitState s = newDeathBenefitState(mp, "level", b, 0.5, 1000, 1000);
    auto [db, claim] = s.atTiming(0, 100, c.w, c.a, 1);
    EXPECT_DOUBLE_EQ(s.GMDBBase(), c.wantBase);
    EXPECT_DOUBLE_EQ(s.Premiums(), c.wantPremiums);
    EXPECT_DOUBLE_EQ(db, std::max(c.a, c.wantBase));
    EXPECT_DOUBLE_EQ(claim, std::max(c.wantBase - c.a, 0.0));
  }
}

TEST(DeathBenefit, GMDBRollsUpToAge) {
  const DeathBenefitBasis b = withGMDB({.RollUp = 0.06, .RollUpToAge = 80});
  ModelPoint mp = avRecord();
  mp.IssueAge = 70;
  deathBenefitState s = newDeathBenefitState(mp, "level", b, 0.25, 0, 1000);
  std::vector<int64_t> rolled;
  for (int64_t m = 0; m < 240; m++) {
    const double before = s.GMDBBase();
    s.atTiming(m, 0, 0, 0, 1);
    s.monthEnd(m, 1, 1, 0);
    if (s.GMDBBase() != before) rolled.push_back(m);
  }
  ASSERT_EQ(rolled.size(), 120u);
  EXPECT_EQ(rolled.front(), 0);
  EXPECT_EQ(rolled.back(), 119);
  EXPECT_NEAR(s.GMDBBase(), 1000 * std::pow(1.06, 10), 1e-9);
}

TEST(DeathBenefit, GMDBRatchetsAtAnniversaries) {
  const DeathBenefitBasis b = withGMDB({.Ratchet = true});
  deathBenefitState s = newDeathBenefitState(avRecord(), "level", b, 0.5, 0, 1000);
  std::vector<int64_t> raised;
  for (int64_t m = 0; m < 36; m++) {
    const double before = s.GMDBBase();
    s.atTiming(m, 0, 0, 0, 1);
    s.monthEnd(m, 1, 1, m == 23 ? 10 : before + 100);  // month 23 closes below the base
    if (s.GMDBBase() != before) raised.push_back(m);
  }
  EXPECT_EQ(raised, (std::vector<int64_t>{11, 35}));
  EXPECT_EQ(s.GMDBBase(), 1200);
}

TEST(DeathBenefit, GMDBRebuiltFromIssue) {
  // Annual premiums of 1,000 paid at months 0 and 12, valued at month 18,
  // rolling at 12% a year with cash flows at the month's start.
  ModelPoint mp = avRecord();
  mp.PremiumMode = "annual";
  mp.PayYears = 10;
  mp.ModalPremium = 1000;
  mp.DurationMonths = 18;
  mp.PaidMonths = 13;
  const DeathBenefitBasis b = withGMDB({.RollUp = 0.12});
  deathBenefitState s = newDeathBenefitState(mp, "level", b, 0);
  EXPECT_NEAR(s.GMDBBase(), 1000 * std::pow(1.12, 13.0 / 12) + 1000 * std::pow(1.12, 1.0 / 12), 1e-9);
  EXPECT_EQ(s.Premiums(), 2000);
  // A premium paid ahead of the valuation date has not rolled yet.
  mp.DurationMonths = 12;
  EXPECT_NEAR(newDeathBenefitState(mp, "level", b, 0).GMDBBase(), 1000 * 1.12 + 1000, 1e-9);
  // The contract's own values win.
  deathBenefitState own = newDeathBenefitState(mp, "level", b, 0, 5, 7);
  EXPECT_EQ(own.Premiums(), 5);
  EXPECT_EQ(own.GMDBBase(), 7);
}

}  // namespace
}  // namespace quorvelin::projection
