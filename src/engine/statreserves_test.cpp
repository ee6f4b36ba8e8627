#include "engine/statreserves.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/buffer.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

Aggregate group(int64_t n) {
  Aggregate g;
  aggregateCols().allocBlock(g, n);
  return g;
}

// A reserve basis as the statutory bases use the accessors: fills what it
// is given for one policy.
void fakeReserveBasis(CashFlows& cf, bool deficiency) {
  if (deficiency) {
    auto [def, floorExcess] = StatAdjustments(cf);
    for (size_t t = 0; t < def.size(); ++t) def[t] = 10 + static_cast<double>(t);
    floorExcess[0] = 1;
  }
  MonthVector& asset = DeferredPremiumAsset(cf);
  asset[1] = 4;
  cf.DeferredPremium->Opening = 6;
  NPRFlows& npr = NPRColumns(cf);
  npr.MinimumNPR[2] = 3;
  npr.OpeningCredit = 2;
  npr.DETDeathsPE = 1;
}

TEST(StatReserves, OnlyAWrittenDeficiencyReserveReachesTheGroup) {
  Aggregate g = group(3);
  CashFlows cf = newCashFlows(3);
  reset(cf, 3, 0x0077);
  cf.DeficiencyReserves = {5, 5, 5};  // not marked written
  addUSStat(g, cf);
  EXPECT_FALSE(g.USStat);
  cf.written = 0;
  addUSStat(g, cf);
  EXPECT_FALSE(g.USStat) << "the raw mask is tested";

  fakeReserveBasis(cf, true);
  addUSStat(g, cf);
  ASSERT_TRUE(g.USStat);
  EXPECT_EQ(g.USStat->DeficiencyReserves, (MonthVector{10, 11, 12}));
  reset(cf, 3, 0x0077);
  EXPECT_EQ(cf.DeficiencyReserves, (MonthVector{0, 0, 0})) << "the next record starts from zero";
}

TEST(StatReserves, ASecondAccessorCallZeroesTheSameRecordAgain) {
  CashFlows cf = newCashFlows(3);
  fakeReserveBasis(cf, false);
  const NPRFlows* first = &*cf.NPR;
  MonthVector& asset = DeferredPremiumAsset(cf);
  EXPECT_EQ(asset, (MonthVector{0, 0, 0}));
  EXPECT_EQ(cf.DeferredPremium->Opening, 0);
  NPRFlows& npr = NPRColumns(cf);
  EXPECT_EQ(&npr, first);
  EXPECT_EQ(npr.MinimumNPR, (MonthVector{0, 0, 0}));
  EXPECT_EQ(npr.OpeningCredit, 0);
  EXPECT_EQ(npr.DETDeathsPE, 0);
  ULStatFlows& ul = ULStatColumns(cf);
  ul.SGBasic[0] = 1;
  EXPECT_EQ(ULStatColumns(cf).SGBasic[0], 0);
}

TEST(StatReserves, PoliciesAndGroupsAddTheirFamilies) {
  Aggregate g = group(3);
  CashFlows none = newCashFlows(3);
  addDeferredPremium(g, none.DeferredPremium);
  addULStat(g, none.ULStat);
  addNPR(g, none.NPR);
  EXPECT_FALSE(g.DeferredPremium);
  EXPECT_FALSE(g.ULStat);
  EXPECT_FALSE(g.NPR);

  CashFlows cf = newCashFlows(3);
  fakeReserveBasis(cf, false);
  ULStatColumns(cf).UL585[0] = 7;
  for (int i = 0; i < 2; ++i) {
    addDeferredPremium(g, cf.DeferredPremium);
    addULStat(g, cf.ULStat);
    addNPR(g, cf.NPR);
  }
  EXPECT_EQ(g.DeferredPremium->Asset, (MonthVector{0, 8, 0}));
  EXPECT_EQ(g.DeferredPremium->Opening, 12);
  EXPECT_EQ(g.ULStat->UL585, (MonthVector{14, 0, 0}));
  EXPECT_EQ(g.NPR->MinimumNPR, (MonthVector{0, 0, 6}));
  EXPECT_EQ(g.NPR->OpeningCredit, 4);
  EXPECT_EQ(g.NPR->DETDeathsPE, 2);

  // Merging into a group without the family makes it at the receiving
  // group's month count.
  Aggregate into = group(2);
  mergeDeferredPremium(into, g.DeferredPremium);
  mergeNPR(into, g.NPR);
  mergeULStat(into, std::nullopt);
  mergeUSStat(into, std::nullopt);
  EXPECT_EQ(into.DeferredPremium->Asset, (MonthVector{0, 8}));
  EXPECT_EQ(into.DeferredPremium->Opening, 12);
  EXPECT_EQ(into.NPR->MinimumNPR, (MonthVector{0, 0}));
  EXPECT_EQ(into.NPR->OpeningCredit, 4);
  EXPECT_FALSE(into.ULStat);
  EXPECT_FALSE(into.USStat);

  EXPECT_EQ(usStatPairs().size(), 1u);
  EXPECT_EQ(deferredPremiumPairs().size(), 1u);
  EXPECT_EQ(ulStatPairs().size(), 3u);
  EXPECT_EQ(nprPairs().size(), 4u);
}

TEST(StatReserves, PaidUpAdditionReservesAreClearedForEachRecordAndSummed) {
  CashFlows cf = newCashFlows(2);
  PUAReserveFlows& r = PaidUpAdditionReserves(cf);
  r.Reserve = {3, 4};
  r.Opening = 5;
  Aggregate g = group(2);
  addPUAReserve(g, cf.PUAReserve);
  addPUAReserve(g, cf.PUAReserve);
  addPUAReserve(g, std::nullopt);
  EXPECT_EQ(g.PUAReserve->Reserve, (MonthVector{6, 8}));
  EXPECT_EQ(g.PUAReserve->Opening, 10);
  PUAReserveFlows& again = PaidUpAdditionReserves(cf);
  EXPECT_EQ(&again, &r);
  EXPECT_EQ(again.Reserve, (MonthVector{0, 0}));
  EXPECT_EQ(again.Opening, 0);
}

TEST(StatReserves, ClonesShareNoColumns) {
  CashFlows cf = newCashFlows(3);
  fakeReserveBasis(cf, false);
  std::optional<NPRFlows> copy = cloneFlows(cf.NPR);
  copy->MinimumNPR[0] = 9;
  EXPECT_EQ(cf.NPR->MinimumNPR[0], 0);
  EXPECT_EQ(copy->OpeningCredit, 2);
}

TEST(StatReserves, BenefitsNetOfCeded) {
  Aggregate g = group(2);
  g.DeathBenefits[1] = 100;
  g.CededDeathBenefits[1] = 40;
  g.Surrenders[1] = 50;
  g.CededSurrenders[1] = 5;
  g.AnnuityPayments[1] = 20;
  g.CededAnnuityPayments[1] = 2;
  g.AnnuitizationAV[1] = 10;
  g.CededAnnuitizations[1] = 1;
  g.CededRiderClaims[1] = 3;  // no rider record: gross 0
  const double fourLines = (100 - 40) + (50 - 5) + (20 - 2) + (10 - 1);
  EXPECT_EQ(BenefitsNetOfCeded(g, 1), fourLines - 3);
  g.Riders = RiderAggregate{};
  riderAggCols().alloc(*g.Riders, 2);
  g.Riders->Claims[1] = 8;
  g.Par = ParAggregate{};
  parAggCols().alloc(*g.Par, 2);
  g.Par->DividendsCash[1] = 6;
  EXPECT_EQ(BenefitsNetOfCeded(g, 1), fourLines + (8 - 3) + 6);
  EXPECT_EQ(BenefitsNetOfCeded(g, 0), 0);
}

TEST(StatReserves, PVBenefitsAtNeedsAFactorForEveryMonth) {
  Aggregate g = group(3);
  g.DeathBenefits = {0, 0, 0};
  g.DeathBenefits[2] = 8;
  g.Surrenders[0] = 4;
  const std::vector<double> d = {1, 0.5, 0.25, 0.125};
  auto pv = PVBenefitsAt(g, std::span<const double>(d).first(3));
  ASSERT_THAT(pv, testkit::IsOk());
  EXPECT_EQ(*pv, 4 * 1.0 + 8 * 0.25);
  EXPECT_THAT(PVBenefitsAt(g, std::span<const double>(d).first(2)),
              testkit::HasMessage("projection: 2 months of discount factors for a 3-month projection"));
}

}  // namespace
}  // namespace quorvelin::engine
