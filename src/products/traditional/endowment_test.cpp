#include "products/traditional/endowment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(EndowmentPolicy, SetUp) {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 40;
  mp.Face = 1000;
  mp.Traditional.CoverageYears = 3;
  auto benefits = [](std::vector<assumptions::SurvivalBenefit> list) {
    return std::make_shared<const std::vector<assumptions::SurvivalBenefit>>(std::move(list));
  };
  projection::EndowmentFlows out;
  endowmentPolicy ep;
  const assumptions::PolicyEndowment late{.SurvivalBenefits = benefits({{.PolicyYear = 3, .PctOfFace = 0.1}})};
  EXPECT_THAT(newEndowmentPolicy(ep, mp, &late, out, false),
              HasMessage("P1: endowment.survival_benefits: policy year 3 is not before the end of the term (3 years); "
                         "pay it as the maturity benefit"));
  const assumptions::PolicyEndowment three{
      .SurvivalBenefits = benefits({{.PolicyYear = 1, .PctOfFace = 0.25}, {.PolicyYear = 2, .PctOfFace = 0.25}}),
      .Reduced = true};
  EXPECT_THAT(newEndowmentPolicy(ep, mp, &three, out, true),
              HasMessage("P1: the nonforfeiture basis does not value survival benefits "
                         "(endowment.survival_benefits): give the line nonforfeiture: none"));
  EXPECT_THAT(newEndowmentPolicy(ep, mp, nullptr, out, false), HasMessage("P1: product endowment needs the endowment block"));
  mp.DurationMonths = 24;  // both anniversaries passed
  ASSERT_THAT(newEndowmentPolicy(ep, mp, &three, out, false), IsOk());
  EXPECT_EQ(ep.next, 2u);
  EXPECT_EQ(ep.deathFace(1000), 500);
  EXPECT_EQ(ep.sbPaid, 500);
  // A returned premium on death counts the benefits already paid, never below 0.
  mp.Traditional.ROP = true;
  mp.Traditional.ROPPaidOn = "death";
  mp.Traditional.ROPYears = 3;
  EXPECT_EQ(endowDeathBenefit(&ep, mp, 3, 1000, 800), 300);
  EXPECT_EQ(endowDeathBenefit(&ep, mp, 3, 1000, 400), 0);
  const assumptions::PolicyEndowment pure{.NoDeathBenefit = true};
  EXPECT_THAT(newEndowmentPolicy(ep, mp, &pure, out, false),
              HasMessage("P1: a pure endowment (endowment.death_benefit: none) takes no rop or graded death benefit"));
}

TEST(EndowmentAggregate, ValuesEachPolicyWithItsOwnDiscounts) {
  auto policy = [](double v, double paid) {
    CashFlows cf;
    cf.InForce = {1, 1};
    cf.Timing = projection::Timing::All(0.5);
    cf.Discount = {v, v * v};
    cf.Maturities = {0, paid};
    cf.Endowment = projection::EndowmentFlows{.SurvivalBenefits = {0, paid / 2}, .Matured = {0, 1}};
    return cf;
  };
  Aggregate g = Aggregate::New(2);
  addEndowment(g, CashFlows{});  // no endowment flows: nothing made
  EXPECT_FALSE(g.Endowment);
  addEndowment(g, policy(0.9, 100));
  addEndowment(g, policy(0.5, 100));
  ASSERT_TRUE(g.Endowment);
  EXPECT_EQ(g.Endowment->Maturities[1], 200);
  EXPECT_DOUBLE_EQ(g.Endowment->PVMaturities, 100 * 0.81 + 100 * 0.25);
  EXPECT_DOUBLE_EQ(g.Endowment->PVSurvivalBenefits, 50 * 0.81 + 50 * 0.25);
  Aggregate h = Aggregate::New(2);
  mergeEndowment(h, g.Endowment);
  mergeEndowment(h, std::nullopt);
  EXPECT_EQ(h.Endowment->Matured[1], 2);
  EXPECT_DOUBLE_EQ(h.Endowment->PVMaturities, g.Endowment->PVMaturities);
}

}  // namespace
}  // namespace quorvelin::engine
