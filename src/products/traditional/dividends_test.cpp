#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/aggregate.h"
#include "engine/buffer.h"
#include "engine/presentvalues.h"
#include "engine/project.h"

namespace quorvelin::engine {
namespace {

// A policy of three months with every flow at mid-month, discounted at 0.9
// a month, and its participating columns filled by hand.
CashFlows participatingFlows() {
  CashFlows cf;
  cf.InForce = {1, 1, 1};
  cf.Timing = projection::Timing::All(0.5);
  cf.Discount = {0.95, 0.9 * 0.95, 0.81 * 0.95};
  cf.DiscountBOM = {1, 0.9, 0.81};
  cf.DiscountEOM = {0.9, 0.81, 0.729};
  ParFlows p;
  parFlowCols().alloc(p, 3);
  p.Dividends = {10, 0, 20};
  p.DividendsCash = {1, 2, 3};
  p.PremiumReductions = {4, 0, 0};
  p.AccumulationPayouts = {0, 5, 0};
  p.Accumulations = {7, 8, 9};
  p.PostMortemDividends = {6, 6, 0};
  p.InterimBonuses = {6, 6, 0};  // a bonus line: the interim bonuses alone
  p.TerminalDividends = {0, 0, 30};
  cf.Par = p;
  return cf;
}

TEST(ParFlows, PresentValues) {
  CashFlows cf = participatingFlows();
  const double v0 = 0.95, v1 = 0.9 * 0.95, v2 = 0.81 * 0.95;
  // No death part: the post-mortem dividends of a bonus line are its interim bonuses.
  const double direct = (4 * v0 + 1 * v0) + (2 + 5) * v1 + 3 * v2;
  EXPECT_DOUBLE_EQ(pvDividendsPaid(cf), direct);
  // Accumulations and cash paid at the horizon move from the last month's
  // factor to the horizon's.
  cf.horizon.v = 0.7;
  cf.horizon.acc = 9;
  cf.horizon.cash = 3;
  cf.horizon.terminal = 30;
  EXPECT_DOUBLE_EQ(pvDividendsPaid(cf), direct + 9 * (0.7 - v2) + 3 * (0.7 - v2));
  const auto [declared, terminal] = pvBonuses(cf);
  EXPECT_DOUBLE_EQ(declared, 10 * v0 + 20 * v2);
  EXPECT_DOUBLE_EQ(terminal, 30 * v2 + 30 * (0.7 - v2));

  CashFlows plain;
  EXPECT_EQ(pvDividendsPaid(plain), 0);
  EXPECT_EQ(pvBonuses(plain), (std::pair<double, double>{0, 0}));
}

TEST(ParAggregate, AddsAndMerges) {
  Aggregate g = Aggregate::New(3);
  g.AddPolicy(newCashFlows(3), Summary{});
  EXPECT_FALSE(g.Par);  // no participating policy
  EXPECT_EQ(g.CashDividends(2), 0);

  CashFlows cf = participatingFlows();
  Summary s;
  s.ModelPoint.PolicyCount = 2;
  s.ModelPoint.Participating.PUAFace = 100;
  s.ModelPoint.Participating.DividendAccumulations = 50;
  s.PVDividendsPaid = 11;
  addParticipating(g, cf, s);
  ASSERT_TRUE(g.Par);
  EXPECT_TRUE(g.Par->Participating);
  EXPECT_TRUE(g.Par->Scale);
  EXPECT_FALSE(g.Par->Bonus);
  EXPECT_EQ(g.CashDividends(1), 2);
  EXPECT_EQ(g.Par->ReservedAccumulations[2], 0);  // this reserve leaves the accumulations out
  EXPECT_EQ(g.Par->OpeningPUAFace, 200);
  EXPECT_EQ(g.Par->OpeningAccumulations, 100);

  s.ReserveIncludesAccumulations = true;
  cf.Par->Bonus = true;
  addParticipating(g, cf, s);
  EXPECT_EQ(g.Par->ReservedAccumulations[2], 9);
  EXPECT_EQ(g.Par->OpeningReservedAccumulations, 100);
  EXPECT_EQ(g.Par->Dividends[2], 40);
  EXPECT_EQ(g.Par->PVDividendsPaid, 22);
  EXPECT_TRUE(g.Par->Bonus);
  EXPECT_DOUBLE_EQ(g.Par->PVBonusesDeclared, pvBonuses(cf).first);

  Aggregate iswl = Aggregate::New(3);
  cf.Product = "iswl";
  addParticipating(iswl, cf, s);
  ASSERT_TRUE(iswl.Par);
  EXPECT_FALSE(iswl.Par->Participating);  // its columns added, the group not marked
  EXPECT_EQ(iswl.Par->Dividends[0], 10);

  Aggregate merged = Aggregate::New(3);
  mergeParticipating(merged, iswl);
  mergeParticipating(merged, g);
  EXPECT_EQ(merged.CashDividends(1), 6);
  EXPECT_TRUE(merged.Par->Participating && merged.Par->Bonus && merged.Par->Scale);
  EXPECT_EQ(merged.Par->PVDividendsPaid, 33);

  // The engine's own adding and merging take the participating family.
  CashFlows full = newCashFlows(3);
  full.Par = *participatingFlows().Par;
  Aggregate viaEngine = Aggregate::New(3);
  viaEngine.AddPolicy(full, s);
  Aggregate total = Aggregate::New(3);
  total.Merge(viaEngine);
  ASSERT_TRUE(total.Par);
  EXPECT_EQ(total.CashDividends(2), 3);
  EXPECT_TRUE(total.Par->Participating);
}

}  // namespace
}  // namespace quorvelin::engine
