#include "products/traditional/plt.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "assumptions/basis/basis.h"
#include "assumptions/blocks/post_level_term.h"
#include "assumptions/varying/select_ultimate.h"
#include "products/traditional/traditional.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using assumptions::PolicyBasis;
using testkit::HasMessage;
using testkit::IsOk;

Engine pltEngine(int64_t months) {
  assumptions::Basis b;
  b.DiscountRate = 0.04;
  base::Result<Engine> e = NewEngine(std::make_shared<const assumptions::Basis>(std::move(b)),
                                     Config{.HorizonMonths = months, .ValuationDate = std::nullopt, .Product = "term", .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// Flat q 0.01, lapse 5%, a linear shock of 0.5 per unit of jump ratio above
// 1; ART of 5 per 1,000 from age 50 to 59 under the given method.
PolicyBasis pltBasis(std::string method, std::vector<double> multiples = {}, double effectiveness = 0) {
  PolicyBasis pb;
  pb.Mortality.Table =
      assumptions::SelectUltimateTable::fromRates("flat", 0, 0, {}, std::vector<double>(121, 0.01), true);
  pb.Lapse.ByPolicyYear = assumptions::RepeatingVector(std::vector<double>{0.05});
  pb.Lapse.Shock = std::make_shared<const assumptions::ShockLapse>(assumptions::ShockLapse{.PerJumpRatio = 0.5, .Max = 0.9});
  pb.PaidUpLapse.ByPolicyYear = assumptions::RepeatingVector(std::vector<double>{});
  assumptions::PolicyPLT plt;
  plt.ART = {.StartAge = 50, .Rates = std::vector<double>(10, 5.0)};
  plt.Method = std::move(method);
  plt.FlatMultiple = assumptions::RepeatingVector(std::move(multiples));
  plt.DeteriorationEffectiveness = effectiveness;
  plt.JumpBasis = "gross_annual";
  pb.PLT = std::make_shared<const assumptions::PolicyPLT>(std::move(plt));
  return pb;
}

// Age 40, 10-year level term at 25 a month on 100,000, then ART to 60;
// valued in its last level year.
ModelPoint pltRecord() {
  ModelPoint mp;
  mp.ID = "T1";
  mp.IssueAge = 40;
  mp.Face = 100000;
  mp.PolicyCount = 1;
  mp.PremiumMode = "monthly";
  mp.PayYears = 10;
  mp.ModalPremium = 25;
  mp.Traditional.CoverageYears = 10;
  mp.Traditional.PLTToAge = 60;
  mp.DurationMonths = 108;
  mp.PaidMonths = 108;
  return mp;
}

TEST(PostLevelTerm, FlatMultipleComesBackToOneForGood) {
  struct Case {
    std::vector<double> multiples;
    std::vector<double> want;  // post-level years 0, 1, ...
  };
  for (const Case& c : std::vector<Case>{{{1.5, 1.2, 1, 1.3}, {1.5, 1.2, 1, 1, 1}},
                                         {{1.5, 1.2}, {1.5, 1.2, 1.2, 1.2, 1.2, 1.2}}}) {
    pltPolicy p;
    p.multiples = c.multiples;
    for (size_t y = 0; y < c.want.size(); y++) {
      SCOPED_TRACE(y);
      EXPECT_EQ(p.multiple(static_cast<int64_t>(y)), c.want[y]);
    }
  }
}

TEST(PostLevelTerm, SetUpRefusals) {
  const Engine e = pltEngine(24);
  auto project = [&](const PolicyBasis& pb, const ModelPoint& mp) {
    std::unique_ptr<CashFlows> cf = e.NewCashFlows();
    return e.projectTraditional(pb, mp, *cf);
  };
  PolicyBasis none = pltBasis("static");
  none.PLT = nullptr;
  EXPECT_THAT(project(none, pltRecord()),
              HasMessage("T1: plt_to_age is set but the basis has no post_level_term assumptions"));
  PolicyBasis late = pltBasis("static");
  assumptions::PolicyPLT shifted = *late.PLT;
  shifted.ART.StartAge = 51;
  late.PLT = std::make_shared<const assumptions::PolicyPLT>(shifted);
  EXPECT_THAT(project(late, pltRecord()),
              HasMessage("T1: ART rates cover ages 51-60, but post-level term runs from age 50 to 59"));
  // Deterioration on an ultimate-only table reads select rates it has not.
  for (const char* method : {"static", "cohort"}) {
    SCOPED_TRACE(method);
    base::Result<Summary> s = project(pltBasis(method, {}, 0.5), pltRecord());
    ASSERT_FALSE(s.has_value());
    EXPECT_TRUE(base::Is(s.error(), assumptions::ErrDeteriorationNeedsSelect));
  }
  EXPECT_THAT(project(pltBasis("flat_multiple", {1.2}, 0.5), pltRecord()), IsOk());
}

TEST(PostLevelTerm, ShockAtTheJumpAndFlatMultiples) {
  const Engine e = pltEngine(72);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  cf->mayStop = false;
  base::Result<Summary> s = e.projectTraditional(pltBasis("flat_multiple", {1.5, 1.2, 1, 1.3}), pltRecord(), *cf);
  ASSERT_THAT(s, IsOk());
  const double ratio = 500.0 / 300;  // ART 5 per 1,000 a year against 25 a month
  EXPECT_DOUBLE_EQ(s->PLTJumpRatio, ratio);
  EXPECT_DOUBLE_EQ(s->PLTShockLapse, 0.5 * (ratio - 1));
  // The shock is taken at the end of the last level month, on the lives
  // left after its deaths and lapses, and only there (first jump only).
  const double left = cf->InForce[11] - cf->Deaths[11] - (cf->Lapses[11] - cf->ShockLapses[11]);
  EXPECT_DOUBLE_EQ(cf->JumpRatio[11], ratio);
  EXPECT_DOUBLE_EQ(cf->ShockLapses[11], left * 0.5 * (ratio - 1));
  EXPECT_DOUBLE_EQ(cf->InForce[12], left - cf->ShockLapses[11]);
  EXPECT_EQ(cf->ShockLapses[23], 0);
  EXPECT_EQ(cf->Premiums[12], cf->InForce[12] * 500.0 / 12);
  const double want[] = {1, 1.5, 1.2, 1, 1, 1};  // level year, then post-level years 0 to 4
  for (size_t t = 0; t < 72; t++) {
    SCOPED_TRACE(t);
    EXPECT_DOUBLE_EQ(cf->Deterioration[t], want[t / 12]);
    EXPECT_DOUBLE_EQ(cf->QxAnnual[t], 0.01 * want[t / 12]);
  }
  // An ART below the level premium is no jump: no shock.
  PolicyBasis cheap = pltBasis("static");
  assumptions::PolicyPLT low = *cheap.PLT;
  low.ART.Rates.assign(10, 2.0);  // 200 a year against 300
  cheap.PLT = std::make_shared<const assumptions::PolicyPLT>(low);
  s = e.projectTraditional(cheap, pltRecord(), *cf);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->PLTShockLapse, 0);
  EXPECT_EQ(cf->ShockLapses[11], 0);
  EXPECT_EQ(cf->Deterioration[30], 1);
}

TEST(PostLevelTerm, StaticAndCohortDeteriorateByTheSelectShortfall) {
  // Select rates of 0.004 in the first year after selection, 0.01 ultimate.
  std::vector<double> sel(121, 0.004);
  assumptions::ExperienceMortality m;
  m.Table = assumptions::SelectUltimateTable::fromRates("su", 0, 1, sel, std::vector<double>(121, 0.01), true);
  pltPolicy p;
  p.levelMonths = 120;
  p.shock = 0.5;
  p.effectiveness = 1;
  p.method = "static";
  p.selectSched = std::make_shared<assumptions::MortalitySchedule>(m.Schedule(50, 2026));
  auto [q, f] = p.deteriorate(0.01, 120, 2026);
  EXPECT_DOUBLE_EQ(q, assumptions::DeterioratedQ(0.01, 0.004, 0.5, 1));
  EXPECT_DOUBLE_EQ(f, q / 0.01);
  EXPECT_EQ(p.deteriorate(1, 120, 2026), std::make_pair(1.0, 1.0));
  p.method = "cohort";
  p.cohort = {{{.ratio = 2, .from = 120, .sched = p.selectSched}}};
  std::tie(q, f) = p.deteriorate(0.01, 121, 2026);
  EXPECT_DOUBLE_EQ(q, 0.01 + 2 * (0.01 - 0.004));
  std::tie(q, f) = p.deteriorate(0.01, 132, 2026);  // past the built years
  EXPECT_EQ(q, 0.01);
  EXPECT_EQ(f, 1);
}

}  // namespace
}  // namespace quorvelin::engine
