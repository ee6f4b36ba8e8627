#include "products/traditional/limiteddeathbenefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "assumptions/basis/policy_basis.h"
#include "assumptions/varying/select_ultimate.h"
#include "base/mathx.h"
#include "products/traditional/traditional.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using assumptions::AccidentalBand;
using assumptions::AccidentalDeathShare;
using assumptions::LimitedDeathBenefit;
using assumptions::LimitPeriod;

// Age 40, face 100,000, 10-year term paying 25 a month, at the valuation
// date `dur` months after issue with every earlier premium paid.
ModelPoint limited(LimitedDeathBenefit l, int64_t dur = 0, AccidentalDeathShare acc = {}) {
  ModelPoint mp;
  mp.ID = "L1";
  mp.IssueAge = 40;
  mp.Face = 100000;
  mp.PolicyCount = 1;
  mp.PremiumMode = "monthly";
  mp.PayYears = 10;
  mp.ModalPremium = 25;
  mp.Traditional.CoverageYears = 10;
  mp.DurationMonths = dur;
  mp.PaidMonths = dur;
  mp.Traditional.Limit = std::make_shared<const LimitedDeathBenefit>(std::move(l));
  mp.Traditional.AccidentalShare = std::make_shared<const AccidentalDeathShare>(std::move(acc));
  return mp;
}

LimitedDeathBenefit twoPeriods() { return {.Periods = {{.ToMonth = 12, .FaceShare = 0.25}, {.ToMonth = 24, .FaceShare = 0.5}}}; }

TEST(LimitStep, PeriodsGiveWayToTheFullFace) {
  const ModelPoint mp = limited(twoPeriods());
  LimitedDeathBenefit open = twoPeriods();
  open.Periods.back().ToMonth = 0;
  const ModelPoint openMp = limited(open);
  limitStep s, o;
  s.start(mp);
  o.start(openMp);
  struct Case {
    int64_t dur;
    double grade, openGrade;
  };
  for (const Case c : std::vector<Case>{{0, 0.25, 0.25}, {11, 0.25, 0.25}, {12, 0.5, 0.5}, {23, 0.5, 0.5},
                                        {24, 1, 0.5}, {119, 1, 0.5}}) {
    SCOPED_TRACE(c.dur);
    EXPECT_EQ(s.grade(c.dur), c.grade);
    EXPECT_EQ(s.benefits(c.dur, 1000), std::make_pair(1000 * c.grade, 1000 * c.grade));
    EXPECT_EQ(o.grade(c.dur), c.openGrade);
    EXPECT_EQ(o.benefits(c.dur, 1000).first, 1000 * c.openGrade);
    EXPECT_EQ(mp.LimitedDeathBenefit(c.dur, 1000, 0), 1000 * c.grade);
  }
  EXPECT_EQ(s.premiumsPaid(7), 7);  // no premium side: the return of premium stands
}

TEST(LimitStep, PremiumsMultipleCompetesWithTheFaceShare) {
  // 0.3 × 1,000 = 300 against 1.1 × the premiums paid: 12 months of 25
  // before the valuation, so 300 paid at the start of the month and 325
  // with the month's premium.
  struct Case {
    const char* name;
    bool lesser;
    double end, start;
  };
  for (const Case c : std::vector<Case>{{"greater", false, 1.1 * 325, 1.1 * 300}, {"lesser", true, 300, 300}}) {
    SCOPED_TRACE(c.name);
    const ModelPoint mp =
        limited({.Periods = {{.ToMonth = 24, .FaceShare = 0.3, .PremiumsMultiple = 1.1, .Lesser = c.lesser}}}, 12);
    limitStep s;
    s.start(mp);
    EXPECT_EQ(s.paid, 300);
    s.month(0, 25);
    EXPECT_EQ(s.premiumsPaid(0), 325);
    const auto [end, start] = s.benefits(12, 1000);
    EXPECT_DOUBLE_EQ(end, c.end);
    EXPECT_DOUBLE_EQ(start, c.start);
    EXPECT_DOUBLE_EQ(mp.LimitedDeathBenefit(12, 1000, 325), c.end);
  }
}

TEST(LimitStep, GivenPremiumsPaidHoldingTheFirstMonthAreNotAddedAgain) {
  ModelPoint mp = limited({.Periods = {{.ToMonth = 24, .FaceShare = 0.1, .PremiumsMultiple = 1}}}, 12);
  mp.PaidMonths = 13;  // the valuation month's premium is paid
  mp.PremiumsPaid = 325.0;
  limitStep s;
  s.start(mp);
  s.month(0, 25);
  EXPECT_EQ(s.paid, 325);
  s.month(1, 25);
  EXPECT_EQ(s.paid, 350);
  EXPECT_EQ(s.paidStart, 325);
  mp.PaidMonths = 12;  // not yet paid: the first month adds it
  mp.PremiumsPaid = 300.0;
  s.start(mp);
  s.month(0, 25);
  EXPECT_EQ(s.paid, 325);
}

TEST(LimitStep, InitialFaceAndAccidentalDeaths) {
  {
    SCOPED_TRACE("the share of the issue face on a growing face");
    ModelPoint mp = limited({.InitialFace = true, .Periods = {{.ToMonth = 36, .FaceShare = 0.5}}}, 12);
    mp.FaceGrowth = 0.1;  // 100,000 in month 11 (the last paid), less at issue
    const double issueFace = 100000 / std::pow(1.1, 11.0 / 12);
    limitStep s;
    s.start(mp);
    EXPECT_DOUBLE_EQ(s.benefits(12, 120000).first, 0.5 * issueFace);
    EXPECT_DOUBLE_EQ(mp.LimitedDeathBenefit(12, 120000, 0), 0.5 * issueFace);
  }
  {
    SCOPED_TRACE("accidental deaths at the full face");
    const AccidentalDeathShare acc{AccidentalBand{.ToAge = 40, .Share = 0.1}, AccidentalBand{.ToAge = -1, .Share = 0.04}};
    const ModelPoint mp = limited(
        {.AccidentalFullFace = true, .Periods = {{.ToMonth = 24, .FaceShare = 0.3}}}, 0, acc);
    limitStep s;
    s.start(mp);
    EXPECT_DOUBLE_EQ(s.benefits(0, 1000).first, 0.9 * 300 + 0.1 * 1000);
    EXPECT_DOUBLE_EQ(s.benefits(12, 1000).first, 0.96 * 300 + 0.04 * 1000);  // age 41: the open band
    EXPECT_DOUBLE_EQ(mp.LimitedDeathBenefit(0, 1000, 0), 0.9 * 300 + 0.1 * 1000);
    EXPECT_EQ(s.benefits(24, 1000).first, 1000);
    // Extended-term benefits take the face share, blended, and no premiums.
    EXPECT_DOUBLE_EQ(paidUp(&s, 0, 1000), 0.3 * 1000 * 0.9 + 1000 * 0.1);
    EXPECT_EQ(paidUp(&s, 24, 1000), 1000);
    EXPECT_EQ(paidUp(nullptr, 0, 1000), 1000);
  }
  {
    SCOPED_TRACE("extended-term benefits ignore the premiums multiple");
    const ModelPoint mp = limited({.Periods = {{.ToMonth = 24, .FaceShare = 0.3, .PremiumsMultiple = 5}}}, 12);
    limitStep s;
    s.start(mp);
    s.month(0, 25);
    EXPECT_DOUBLE_EQ(paidUp(&s, 12, 1000), 300);
  }
}

TEST(LimitStep, TheLoopTakesTheLimitedBenefit) {
  assumptions::Basis b;
  b.DiscountRate = 0.04;
  base::Result<Engine> e = NewEngine(std::make_shared<const assumptions::Basis>(std::move(b)),
                                     Config{.HorizonMonths = 36, .ValuationDate = std::nullopt, .Product = "term", .CashFlowTiming = 0.5});
  ASSERT_TRUE(e.has_value());
  assumptions::PolicyBasis pb;
  pb.Mortality.Table =
      assumptions::SelectUltimateTable::fromRates("flat", 0, 0, {}, std::vector<double>(121, 0.01), true);
  pb.Lapse.ByPolicyYear = assumptions::RepeatingVector(std::vector<double>{0.05});
  pb.PaidUpLapse.ByPolicyYear = assumptions::RepeatingVector(std::vector<double>{});
  // 0.003 × face = 300 against 1.1 × premiums paid of 325 and more.
  const ModelPoint mp = limited({.Periods = {{.ToMonth = 24, .FaceShare = 0.003, .PremiumsMultiple = 1.1}}}, 12);
  pb.LimitedDeathBenefit = mp.Traditional.Limit;
  std::unique_ptr<CashFlows> cf = e->NewCashFlows();
  base::Result<Summary> s = e->projectTraditional(pb, mp, *cf);
  ASSERT_THAT(s, testkit::IsOk());
  for (size_t t : {0, 11, 12, 20}) {
    SCOPED_TRACE(t);
    const double paid = 25.0 * static_cast<double>(13 + t);  // the month's premium included
    const double want = t < 12 ? base::Max(300, 1.1 * paid) : 100000;
    EXPECT_DOUBLE_EQ(cf->DeathBenefit[t], want);
    EXPECT_DOUBLE_EQ(cf->DeathBenefits[t], cf->Deaths[t] * want);
    EXPECT_EQ(cf->GradeFactor[t], t < 12 ? 0.003 : 1);
    EXPECT_DOUBLE_EQ(cf->ROPAmount[t], paid);
  }
}

}  // namespace
}  // namespace quorvelin::engine
