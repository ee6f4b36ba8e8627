#include "products/traditional/riders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/basis_test_inputs.h"
#include "engine/aggregate.h"
#include "engine/buffer.h"
#include "products/traditional/traditional.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using assumptions::Basis;
using assumptions::PolicyBasis;
using assumptions::RepeatingVector;
using assumptions::Rider;
using assumptions::RiderRate;
using assumptions::SelectUltimateTable;
using testkit::HasMessage;
using testkit::IsOk;

SelectUltimateTable flatRates(double q, int firstIssueAge = 0) {
  return SelectUltimateTable::fromRates("flat.csv", firstIssueAge, 0, {},
                                        std::vector<double>(static_cast<size_t>(121 - firstIssueAge), q), true);
}

assumptions::Varying<RiderRate> flatRiderRate(double q, bool level = false) {
  return assumptions::basistest::fixedRules<RiderRate>(
      "rate", {RiderRate{.Table = std::make_shared<const SelectUltimateTable>(flatRates(q)), .Scalar = 1, .Level = level}});
}

std::shared_ptr<const Rider> lineRider(Rider r) { return std::make_shared<const Rider>(std::move(r)); }

Engine riderEngine(std::vector<std::shared_ptr<const Rider>> riders, int64_t months = 240,
                   std::string product = "term") {
  Basis b;
  b.DiscountRate = 0.04;
  b.Riders = std::move(riders);
  base::Result<Engine> e = NewEngine(std::make_shared<const Basis>(std::move(b)),
                                     Config{.HorizonMonths = months, .ValuationDate = std::nullopt,
                                            .Product = std::move(product), .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// q 0.01 at every age, lapses 5% a year.
PolicyBasis riderLineBasis() {
  PolicyBasis pb;
  pb.Mortality.Table = flatRates(0.01);
  pb.Lapse.ByPolicyYear = RepeatingVector(std::vector<double>{0.05});
  pb.PaidUpLapse.ByPolicyYear = RepeatingVector(std::vector<double>{});
  return pb;
}

// Age 40, face 100,000, ten policies, a 20-year term paying 1,200 a year
// for 20 years, at issue.
ModelPoint riderRecord(std::vector<projection::RiderAttachment> riders = {}) {
  ModelPoint mp;
  mp.ID = "R1";
  mp.IssueAge = 40;
  mp.Face = 100000;
  mp.PolicyCount = 10;
  mp.PremiumMode = "annual";
  mp.PayYears = 20;
  mp.ModalPremium = 1200;
  mp.Traditional.CoverageYears = 20;
  mp.Riders.Attached = std::move(riders);
  return mp;
}

std::shared_ptr<const projection::SecondaryLife> secondLife(assumptions::Sex sex, int64_t age) {
  return std::make_shared<const projection::SecondaryLife>(projection::SecondaryLife{.Sex = sex, .IssueAge = age});
}

// The engine's order for one record: the rider policy and flows, the loop,
// then the riders.
struct riderRun {
  base::Result<Summary> s;
  std::unique_ptr<CashFlows> cf;
};
riderRun projectRiders(const Engine& e, const PolicyBasis& pb, const ModelPoint& mp) {
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  cf->mayStop = false;
  base::Result<std::shared_ptr<const riderPolicy>> rp = e.newRiderPolicy(mp, pb);
  if (!rp) return {std::unexpected(rp.error()), std::move(cf)};
  if (*rp != nullptr) newRiderFlows(cf->Riders, e.Months(), *rp);
  base::Result<Summary> s = e.projectTraditional(pb, mp, *cf);
  if (s && cf->Riders) {
    if (base::Error err = e.applyRiders(*cf, s->ModelPoint, pb)) s = std::unexpected(err);
  }
  return {std::move(s), std::move(cf)};
}

TEST(RiderPolicy, Refusals) {
  auto term = lineRider({.Name = "TERM", .Kind = "term"});
  auto second = lineRider({.Name = "SPOUSE", .Kind = "term", .Life = "secondary"});
  auto face = lineRider({.Name = "WP", .Kind = "claim_cost", .BenefitBasis = "annual_premium"});
  auto fixed = lineRider({.Name = "HOSP", .Kind = "claim_cost", .BenefitBasis = "fixed"});
  const Engine e = riderEngine({term, second, face, fixed,
                                lineRider({.Name = "A", .Kind = "accelerated_ci"}),
                                lineRider({.Name = "B", .Kind = "accelerated_ci"}),
                                lineRider({.Name = "C", .Kind = "accelerated_ci"})});
  struct Case {
    const char* name;
    std::vector<projection::RiderAttachment> riders;
    std::shared_ptr<const projection::SecondaryLife> life;
    std::string want;  // empty: accepted
  };
  const auto F = assumptions::Sex::Female;
  const std::vector<Case> cases = {
      {"unknown rider", {{"XYZ", 1}}, nullptr, "R1: riders: XYZ is not in the line's riders (TERM, SPOUSE, WP, HOSP, A, B, C)"},
      {"term without amount", {{"TERM", std::nullopt}}, nullptr, "R1: riders: TERM (term) needs an amount above 0 (TERM=face)"},
      {"fixed benefit of 0", {{"HOSP", 0}}, nullptr, "R1: riders: HOSP (claim_cost) needs an amount above 0 (HOSP=benefit)"},
      {"annual premium with an amount", {{"WP", 5}}, nullptr,
       "R1: riders: WP's benefit is the base's annual premium (benefit_basis), so attach it with no amount"},
      {"secondary without a life", {{"SPOUSE", 1000}}, nullptr,
       "R1: riders: SPOUSE is on a secondary life: give rider_life_sex and rider_life_issue_age"},
      {"a life without a secondary rider", {{"TERM", 1000}}, secondLife(F, 45),
       "R1: riders: rider_life_sex and rider_life_issue_age are for a term rider on life: secondary, and the record "
       "attaches none"},
      {"a life and no rider", {}, secondLife(F, 45),
       "R1: rider_life_sex and rider_life_issue_age are for a term rider on life: secondary, and the record attaches "
       "no rider"},
      {"CI share 1", {{"A", 1}}, nullptr, ""},
      {"CI share 1.5", {{"A", 1.5}}, nullptr,
       "R1: riders: A (accelerated_ci) needs the share of the face accelerated, above 0 and at most 1 (A=0.5)"},
      {"three CI riders", {{"A", 0.5}, {"B", 0.5}, {"C", 0.5}}, nullptr,
       "R1: riders: B: a policy takes one accelerated CI rider (it already has A)\n"
       "R1: riders: C: a policy takes one accelerated CI rider (it already has B)"},
      {"every problem one a line", {{"TERM", std::nullopt}, {"XYZ", 1}}, nullptr,
       "R1: riders: TERM (term) needs an amount above 0 (TERM=face)\n"
       "R1: riders: XYZ is not in the line's riders (TERM, SPOUSE, WP, HOSP, A, B, C)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = riderRecord(c.riders);
    mp.Riders.Life = c.life;
    base::Result<std::shared_ptr<const riderPolicy>> rp = e.newRiderPolicy(mp, riderLineBasis());
    if (c.want.empty()) {
      ASSERT_THAT(rp, IsOk());
      ASSERT_NE(*rp, nullptr);
      EXPECT_EQ((*rp)->ci, &(*rp)->riders[0]);
    } else {
      EXPECT_THAT(rp, HasMessage(c.want));
    }
  }
  EXPECT_EQ(*e.newRiderPolicy(riderRecord(), riderLineBasis()), nullptr);
  EXPECT_THAT(riderEngine({}).newRiderPolicy(riderRecord({{"TERM", 1}}), riderLineBasis()),
              HasMessage("R1: riders: TERM is not defined: the line's liability assumptions have no riders list"));
  EXPECT_THAT(riderEngine({lineRider({.Name = "A", .Kind = "accelerated_ci"})}, 12, "ul")
                  .newRiderPolicy(riderRecord({{"A", 0.5}}), riderLineBasis()),
              HasMessage("R1: riders: A: accelerated CI is on preneed, whole life, term and endowment lines only in "
                         "this version (an account value product's acceleration is a hook)"));
}

TEST(ApplyRiders, TermRiderOnTheInsuredPaysOnTheBasesDeaths) {
  const Engine e = riderEngine({lineRider({.Name = "TERM", .Kind = "term", .TermYears = 10})});
  const PolicyBasis pb = riderLineBasis();
  riderRun plain = projectRiders(e, pb, riderRecord());
  riderRun with = projectRiders(e, pb, riderRecord({{"TERM", 100000}}));
  ASSERT_THAT(plain.s, IsOk());
  ASSERT_THAT(with.s, IsOk());
  EXPECT_FALSE(plain.cf->Riders);
  ASSERT_TRUE(with.cf->Riders);
  const projection::RiderColumns& rc = with.cf->Riders->ByRider.at(0);
  EXPECT_EQ(rc.Name, "TERM");
  EXPECT_FALSE(rc.Secondary);
  for (size_t t : {0, 60, 119, 120, 200}) {
    SCOPED_TRACE(t);
    const double claim = t < 120 ? 100000 * with.cf->Deaths[t] : 0;
    EXPECT_DOUBLE_EQ(rc.Claims[t], claim);
    EXPECT_DOUBLE_EQ(rc.InForce[t], t < 120 ? with.cf->InForce[t] : 0);
    EXPECT_DOUBLE_EQ(with.cf->Riders->DeathClaims[t], claim);
    EXPECT_DOUBLE_EQ(with.cf->DeathBenefits[t], plain.cf->DeathBenefits[t] + claim);
    EXPECT_EQ(with.cf->InForce[t], plain.cf->InForce[t]);
  }
  EXPECT_TRUE(with.cf->Riders->HasActiveTermRider());
  // Valued after its term, the rider covers nothing.
  ModelPoint late = riderRecord({{"TERM", 100000}});
  late.DurationMonths = late.PaidMonths = 120;
  riderRun after = projectRiders(e, pb, late);
  ASSERT_THAT(after.s, IsOk());
  EXPECT_FALSE(after.cf->Riders->HasActiveTermRider());
}

TEST(ApplyRiders, SecondaryLifeSurvivesOnItsOwnMortality) {
  Rider r{.Name = "SPOUSE", .Kind = "term", .Life = "secondary"};
  r.Mortality = flatRiderRate(0.012);
  const Engine e = riderEngine({lineRider(std::move(r))});
  ModelPoint mp = riderRecord({{"SPOUSE", 50000}});
  mp.Riders.Life = secondLife(assumptions::Sex::Female, 45);
  riderRun p = projectRiders(e, riderLineBasis(), mp);
  ASSERT_THAT(p.s, IsOk());
  const projection::RiderColumns& rc = p.cf->Riders->ByRider.at(0);
  EXPECT_TRUE(rc.Secondary);
  const double q2 = 1 - std::pow(1 - 0.012, 1.0 / 12);
  double survival = 1;
  for (size_t t = 0; t < 240; t++) {
    const double lives = p.cf->InForce[t] * survival;
    if (t % 37 == 0) {
      SCOPED_TRACE(t);
      EXPECT_NEAR(rc.InForce[t], lives, 1e-9);
      EXPECT_NEAR(rc.SecondaryLives[t], lives, 1e-9);
      EXPECT_NEAR(rc.Claims[t], 50000 * q2 * lives, 1e-6);
    }
    survival *= 1 - q2;
  }
}

TEST(ApplyRiders, PremiumSchedules) {
  // Per 1,000 at 2 a year for ten years on a base paying monthly to 65, and
  // a share of the base premium paid with the base.
  Rider per1000{.Name = "P", .Kind = "term", .PremiumYears = 10};
  per1000.Premium = flatRiderRate(2);
  Rider share{.Name = "S", .Kind = "accidental_death"};
  share.PremiumPctOfBase = assumptions::basistest::fixedRules<double>("s", {0.1});
  const Engine e = riderEngine({lineRider(std::move(per1000)), lineRider(std::move(share))}, 300);
  ModelPoint mp = riderRecord({{"P", 100000}, {"S", 20000}});
  mp.PremiumMode = "monthly";
  mp.ModalPremium = 100;
  mp.PayYears = 25;
  mp.Traditional.CoverageYears = 30;
  riderRun p = projectRiders(e, riderLineBasis(), mp);
  ASSERT_THAT(p.s, IsOk());
  const auto& P = p.cf->Riders->ByRider.at(0);
  const auto& S = p.cf->Riders->ByRider.at(1);
  for (size_t t : {0, 119, 120, 299}) {
    SCOPED_TRACE(t);
    const double lives = p.cf->InForce[t];
    EXPECT_NEAR(P.Premiums[t], t < 120 ? 2 * lives / 1000 * 100000 / 12 : 0, 1e-9);
    EXPECT_NEAR(S.Premiums[t], t < 300 ? 0.1 * lives * 100 : 0, 1e-9);
    EXPECT_NEAR(p.cf->Riders->Premiums[t], P.Premiums[t] + S.Premiums[t], 1e-9);
  }

  // On a single premium, a rider's own annual premiums from the paid months.
  riderSchedule single = *newRiderSchedule(
      [] {
        ModelPoint m = riderRecord();
        m.PremiumMode = "single";
        m.PaidMonths = 13;
        return m;
      }(),
      Rider{.Name = "X", .Kind = "term"});
  EXPECT_TRUE(single.own);
  for (const auto& [dur, due] : std::vector<std::pair<int64_t, bool>>{{12, false}, {13, false}, {24, true}, {25, false}}) {
    SCOPED_TRACE(dur);
    EXPECT_EQ(single.due(dur, false), std::make_pair(due, int64_t{1}));
  }
}

TEST(ApplyRiders, ClaimCostsOnTheBasesFaceAndAnnualPremium) {
  Rider face{.Name = "F", .Kind = "claim_cost", .BenefitBasis = "face"};
  face.ClaimCost = flatRiderRate(1.2);
  Rider premium{.Name = "W", .Kind = "claim_cost", .BenefitBasis = "annual_premium"};
  premium.ClaimCost = flatRiderRate(30);
  const Engine e = riderEngine({lineRider(std::move(face)), lineRider(std::move(premium))}, 24);
  // Valued six months into a year of monthly premiums of 100.
  ModelPoint mp = riderRecord({{"F", std::nullopt}, {"W", std::nullopt}});
  mp.PremiumMode = "monthly";
  mp.ModalPremium = 100;
  mp.DurationMonths = mp.PaidMonths = 18;
  riderRun p = projectRiders(e, riderLineBasis(), mp);
  ASSERT_THAT(p.s, IsOk());
  for (size_t t : {0, 5, 6, 23}) {
    SCOPED_TRACE(t);
    const double lives = p.cf->InForce[t];
    EXPECT_NEAR(p.cf->Riders->ByRider[0].Claims[t], 100000 * lives * 1.2 / 1000 / 12, 1e-9);
    // Every month of each year pays 100, before the valuation by the
    // premium rules and after it as projected.
    EXPECT_NEAR(p.cf->Riders->ByRider[1].Claims[t], 1200 * lives * 30 / 1000 / 12, 1e-9);
    EXPECT_NEAR(p.cf->Riders->Claims[t], p.cf->Riders->ByRider[0].Claims[t] + p.cf->Riders->ByRider[1].Claims[t],
                1e-9);
  }
}

TEST(ApplyRiders, ChargebackBaseTakesRenewalCommissionsOnlyUnderAll) {
  Rider r{.Name = "P", .Kind = "term", .Commission = assumptions::basistest::fixedRules<double>("c", {0.5})};
  r.Premium = flatRiderRate(2);
  const Engine e = riderEngine({lineRider(std::move(r))}, 36);
  auto baseGrowth = [&](const char* base) {
    PolicyBasis pb = riderLineBasis();
    pb.Chargebacks = assumptions::PolicyChargebacks{.Base = {base}, .Death = {}, .Lapse = {}};
    riderRun with = projectRiders(e, pb, riderRecord({{"P", 100000}}));
    riderRun plain = projectRiders(e, pb, riderRecord());
    EXPECT_THAT(with.s, IsOk());
    const auto& w = with.cf->ExpenseFlows.CommissionBasePerPolicy;
    const auto& o = plain.cf->ExpenseFlows.CommissionBasePerPolicy;
    // The rider's share of the base after the first year and after the second premium.
    return std::make_pair(w[11] - o[11], w[12] - o[12]);
  };
  const auto upfront = baseGrowth("upfront");
  const auto all = baseGrowth("all");
  EXPECT_NEAR(upfront.first, 0.5 * 200, 1e-9);  // 2 per 1,000 on 100,000 a year
  EXPECT_NEAR(upfront.second, upfront.first, 1e-9);
  EXPECT_NEAR(all.first, upfront.first, 1e-9);
  EXPECT_NEAR(all.second, 2 * all.first, 1e-9);
}

// An accelerated CI rider whose incidence is 2% a year.
Engine ciEngine(bool residual, bool premiums, int64_t termYears = 0) {
  Rider r{.Name = "CI", .Kind = "accelerated_ci", .ResidualDeathBenefit = residual, .PremiumsContinue = premiums,
          .TermYears = termYears};
  r.Incidence = flatRiderRate(0.02);
  return riderEngine({lineRider(std::move(r))});
}

TEST(CriticalIllness, ClaimantsLeaveTheBase) {
  const PolicyBasis pb = riderLineBasis();
  const double qm = 1 - std::pow(0.99, 1.0 / 12);
  const double im = 1 - std::pow(0.98, 1.0 / 12);
  {
    SCOPED_TRACE("share 1: no residual policies");
    riderRun p = projectRiders(ciEngine(true, false), pb, riderRecord({{"CI", 1}}));
    ASSERT_THAT(p.s, IsOk());
    const projection::RiderFlows& f = *p.cf->Riders;
    for (size_t t : {0, 5, 100}) {
      const double lives = p.cf->InForce[t];
      const double claimants = im * (lives - qm * lives);
      EXPECT_NEAR(f.CIIncidence[t], claimants, 1e-12);
      EXPECT_NEAR(p.cf->CIClaimants[t], claimants, 1e-12);
      EXPECT_NEAR(f.CIClaims[t], claimants * p.cf->DeathBenefit[t], 1e-6);
      EXPECT_EQ(f.ByRider[0].Claims[t], f.CIClaims[t]);
      EXPECT_EQ(f.ResidualInForce[t], 0);
      const double w = 1 - std::pow(0.95, 1.0 / 12);
      const double lapses = (lives - p.cf->Deaths[t] - claimants) * w;
      EXPECT_NEAR(p.cf->InForce[t + 1], lives - p.cf->Deaths[t] - lapses - claimants, 1e-12);
    }
  }
  {
    SCOPED_TRACE("share 0.5 with a residual death benefit and premiums continuing");
    ModelPoint mp = riderRecord({{"CI", 0.5}});
    riderRun p = projectRiders(ciEngine(true, true, 10), pb, mp);
    ASSERT_THAT(p.s, IsOk());
    const projection::RiderFlows& f = *p.cf->Riders;
    EXPECT_EQ(f.ResidualInForce[0], 0);
    EXPECT_NEAR(f.ResidualInForce[1], f.CIIncidence[0], 1e-15);
    for (size_t t : {1, 11, 12, 130}) {
      SCOPED_TRACE(t);
      const double res = f.ResidualInForce[t];
      EXPECT_GT(res, 0);
      const double residualDeaths = 0.5 * res * qm * p.cf->DeathBenefit[t];
      EXPECT_NEAR(f.ResidualDeathBenefits[t], residualDeaths, 1e-9);
      EXPECT_NEAR(p.cf->DeathBenefits[t], p.cf->Deaths[t] * p.cf->DeathBenefit[t] + residualDeaths, 1e-6);
      const bool due = t % 12 == 0;
      EXPECT_NEAR(p.cf->Premiums[t], due ? (p.cf->InForce[t] + 0.5 * res) * 1200 : 0, 1e-9);
      EXPECT_EQ(f.CIIncidence[t] > 0, t < 120);  // the rider's ten years
    }
    EXPECT_NEAR(p.s->EndInForce, 0, 1e-12);  // expiry ends the residual policies too
    EXPECT_NEAR(p.cf->Expiries[239], p.cf->InForce[239] - p.cf->Deaths[239] - p.cf->Lapses[239] +
                                         f.ResidualInForce[239] * (1 - qm), 1e-9);
  }
  {
    SCOPED_TRACE("without a residual death benefit the claimants just leave");
    riderRun p = projectRiders(ciEngine(false, false), pb, riderRecord({{"CI", 0.5}}));
    ASSERT_THAT(p.s, IsOk());
    for (size_t t = 0; t < 240; t += 23) EXPECT_EQ(p.cf->Riders->ResidualInForce[t], 0);
  }
}

TEST(Riders, AttachedTermRiderInForce) {
  Rider ten{.Name = "T10", .Kind = "term", .TermYears = 10};
  Rider spouse{.Name = "SP", .Kind = "term", .Life = "secondary", .ToAge = 60};
  spouse.Mortality = flatRiderRate(0.01);
  const Engine e = riderEngine({lineRider(std::move(ten)), lineRider(std::move(spouse))});
  struct Case {
    const char* name;
    std::vector<projection::RiderAttachment> riders;
    int64_t dur;
    bool second;  // a secondary life aged 55 at issue
    bool want;
  };
  const std::vector<Case> cases = {
      {"9 years 11 months", {{"T10", 1000}}, 119, false, true},
      {"10 years", {{"T10", 1000}}, 120, false, false},
      {"no riders", {}, 0, false, false},
      {"the secondary life at 59", {{"SP", 1000}}, 48, true, true},
      {"the secondary life at 60", {{"SP", 1000}}, 60, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = riderRecord(c.riders);
    mp.DurationMonths = c.dur;
    if (c.second) mp.Riders.Life = secondLife(assumptions::Sex::Male, 55);
    EXPECT_EQ(e.HasAttachedTermRider(mp, riderLineBasis()), c.want);
  }
}

TEST(Riders, ThroughTheEnginesDispatch) {
  base::Result<Basis> b = assumptions::LoadBasisWith(QV_TESTDATA "/hand/liability.yaml", {});
  ASSERT_THAT(b, IsOk());
  b->Riders = {lineRider({.Name = "TERM", .Kind = "term"})};
  base::Result<Engine> e = NewEngine(std::make_shared<const Basis>(std::move(*b)),
                                     Config{.HorizonMonths = 24, .ValuationDate = std::nullopt, .Product = "term",
                                            .CashFlowTiming = 0.5});
  ASSERT_THAT(e, IsOk());
  std::unique_ptr<CashFlows> cf = e->NewCashFlows();
  base::Result<Summary> plain = e->ProjectInto(*cf, riderRecord());
  ASSERT_THAT(plain, IsOk());
  EXPECT_FALSE(cf->Riders);
  base::Result<Summary> with = e->ProjectInto(*cf, riderRecord({{"TERM", 50000}}));
  ASSERT_THAT(with, IsOk());
  ASSERT_TRUE(cf->Riders);
  double pv = 0;
  for (size_t t = 0; t < 24; t++) pv += 50000 * cf->Deaths[t] * cf->Discount[t];
  EXPECT_NEAR(with->PV.DeathBenefits, plain->PV.DeathBenefits + pv, 1e-6);
  // The next record without riders drops the flows.
  ASSERT_THAT(e->ProjectInto(*cf, riderRecord()), IsOk());
  EXPECT_FALSE(cf->Riders);
  EXPECT_THAT(e->ProjectInto(*cf, riderRecord({{"NONE", 1}})),
              HasMessage("R1: riders: NONE is not in the line's riders (TERM)"));
}

TEST(Riders, GroupSums) {
  const Engine e = riderEngine({lineRider({.Name = "TERM", .Kind = "term"})}, 24);
  riderRun with = projectRiders(e, riderLineBasis(), riderRecord({{"TERM", 100000}}));
  riderRun plain = projectRiders(e, riderLineBasis(), riderRecord());
  ASSERT_THAT(with.s, IsOk());
  ASSERT_THAT(plain.s, IsOk());
  Aggregate g = Aggregate::New(24);
  g.AddPolicy(*plain.cf, *plain.s);
  EXPECT_FALSE(g.Riders);
  g.AddPolicy(*with.cf, *with.s);
  ASSERT_TRUE(g.Riders);
  double pv = 0;
  for (size_t t = 0; t < 24; t++) pv += with.cf->Riders->DeathClaims[t] * with.cf->Discount[t];
  EXPECT_NEAR(g.Riders->PVDeathClaims, pv, 1e-9);
  EXPECT_EQ(g.Riders->DeathClaims[3], with.cf->Riders->DeathClaims[3]);
  Aggregate h = Aggregate::New(24);
  h.Merge(g);
  h.Merge(g);
  EXPECT_DOUBLE_EQ(h.Riders->DeathClaims[3], 2 * g.Riders->DeathClaims[3]);
  EXPECT_DOUBLE_EQ(h.Riders->PVDeathClaims, 2 * pv);
}

}  // namespace
}  // namespace quorvelin::engine
