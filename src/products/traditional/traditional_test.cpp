#include "products/traditional/traditional.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/buffer.h"
#include "engine/presentvalues.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using assumptions::Basis;
using assumptions::PolicyBasis;
using assumptions::RepeatingVector;
using assumptions::SelectUltimateTable;
using testkit::HasMessage;
using testkit::IsOk;

// A flat annual mortality rate at every age.
SelectUltimateTable flatTable(double q) {
  return SelectUltimateTable::fromRates("flat", 0, 0, {}, std::vector<double>(121, q), true);
}

Engine lineEngine(int64_t months, std::string product = "term", bool lapseAtHorizon = false) {
  Basis b;
  b.DiscountRate = 0.04;
  b.LapseAtHorizon = lapseAtHorizon;
  base::Result<Engine> e = NewEngine(std::make_shared<const Basis>(std::move(b)),
                                     Config{.HorizonMonths = months, .ValuationDate = std::nullopt, .Product = product, .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// The hand-checked line: q 0.01 at every age, lapse 10% then 5%, 60 a year
// per policy, 300 acquisition per policy, half the first year's premium as
// commission and 5% after.
PolicyBasis handBasis() {
  PolicyBasis pb;
  pb.Mortality.Table = flatTable(0.01);
  pb.Lapse.ByPolicyYear = RepeatingVector(std::vector<double>{0.10, 0.05});
  pb.PaidUpLapse.ByPolicyYear = RepeatingVector(std::vector<double>{});
  pb.ExpensePerPolicyPA = 60;
  pb.AcqPerPolicy = 300;
  pb.CommissionUpfront = 0.5;
  pb.CommissionTrail = RepeatingVector(std::vector<double>{0.05});
  return pb;
}

// Age 40, face 100,000, one policy, 2-year term paying 25 a month.
ModelPoint termRecord() {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 40;
  mp.Face = 100000;
  mp.PolicyCount = 1;
  mp.PremiumMode = "monthly";
  mp.PayYears = 2;
  mp.ModalPremium = 25;
  mp.Traditional.CoverageYears = 2;
  return mp;
}

TEST(ProjectTraditional, MatchesTheHandFigures) {
  const Engine e = lineEngine(36);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  cf->mayStop = true;
  base::Result<Summary> s = e.projectTraditional(handBasis(), termRecord(), *cf);
  ASSERT_THAT(s, IsOk());
  EXPECT_DOUBLE_EQ(cf->QxMonthly[0], 0.0008371773591205889);
  EXPECT_NEAR(cf->InForce[12], 0.891, 1e-12);
  EXPECT_NEAR(cf->Expiries[23], 0.8379855, 1e-12);
  EXPECT_EQ(s->EndInForce, 0);
  for (size_t t = 24; t < 36; t++) {
    SCOPED_TRACE(t);
    EXPECT_EQ(cf->InForce[t], 0);
    EXPECT_EQ(cf->Premiums[t], 0);
    EXPECT_EQ(cf->ExpenseFlows.Expenses[t], 0);
    EXPECT_EQ(cf->Face[t], 100000);  // kept by the early stop
    EXPECT_GT(cf->Discount[t], 0);
  }
  const PresentValues pv = presentValues(*cf);
  EXPECT_NEAR(pv.Premiums, 524.43725525, 1e-8);
  EXPECT_NEAR(pv.DeathBenefits, 1756.18798550, 1e-8);
  EXPECT_NEAR(pv.Expenses, 404.39759251, 1e-8);
  EXPECT_NEAR(pv.Commissions, 151.90411986, 1e-8);
}

}  // namespace
}  // namespace quorvelin::engine
