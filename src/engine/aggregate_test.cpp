#include "engine/aggregate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/buffer.h"
#include "engine/project.h"
#include "engine/synthetic_loop_test.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::IsOk;

// A projected buffer of 4 months with in force 10 in every month.
CashFlows policyFlows(projection::colGroup written) {
  CashFlows cf = newCashFlows(4);
  for (size_t t = 0; t < 4; ++t) {
    cf.InForce[t] = 10;
    cf.Lapses[t] = 1;
    cf.Surrenders[t] = 2;
  }
  cf.written = written;
  return cf;
}

Summary summaryOf(int64_t records, double count, double av, double minCV) {
  Summary s;
  s.ModelPoint.ID = "P1";
  s.ModelPoint.Records = records;
  s.ModelPoint.PolicyCount = count;
  s.ModelPoint.AccountValue.Value = av;
  s.OpeningMinimumCashValue = minCV;
  return s;
}

TEST(AddPolicy, RecordsMaskAndHighMinimum) {
  struct Case {
    std::string name;
    int64_t records;
    double av, minCV;
    int64_t wantRecords, wantHigh;
  };
  // 2 policies: the minimum is high above 1.5 × av × 2.
  const Case cases[] = {
      {"records 0 counts 1", 0, 100, 0, 1, 0},
      {"records -3 counts 1, high minimum too", -3, 100, 301, 1, 1},
      {"exactly 1.5 times is not high", 4, 100, 300, 4, 0},
      {"account value 0 with a minimum is high", 1, 0, 5, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Aggregate g = Aggregate::New(4);
    g.AddPolicy(policyFlows(projection::grpCore), summaryOf(c.records, 2, c.av, c.minCV));
    EXPECT_EQ(g.Records, c.wantRecords);
    EXPECT_EQ(g.HighMinimum.Records, c.wantHigh);
  }

  // Only the groups written are added; a mask of 0 adds every group.
  Aggregate core = Aggregate::New(4), all = Aggregate::New(4);
  core.AddPolicy(policyFlows(projection::grpCore), summaryOf(1, 1, 0, 0));
  all.AddPolicy(policyFlows(0), summaryOf(1, 1, 0, 0));
  EXPECT_EQ(core.InForce[3], 10);
  EXPECT_EQ(core.Lapses[3], 0);
  EXPECT_EQ(all.Lapses[3], 1);
  EXPECT_EQ(all.Surrenders[3], 2);
  EXPECT_FALSE(all.MinimumAtExits);  // read from the stored mask
}

TEST(AddPolicy, TreatiesByNameAndCoinsuranceCredit) {
  CashFlows cf = policyFlows(projection::grpCore);
  for (const char* form : {"coinsurance", "yrt", "Coinsurance"}) {
    CededFlows c;
    c.Name = std::string(form) == "Coinsurance" ? "T2" : "T1";
    c.Form = form;
    cededCols().alloc(c, 4);
    c.ReserveBOM[0] = 7;
    c.ReserveEOM[0] = 5;
    cf.Ceded.push_back(c);
  }
  Aggregate g = Aggregate::New(4);
  g.AddPolicy(cf, summaryOf(1, 1, 0, 0));
  ASSERT_EQ(g.ByTreaty.size(), 2u);
  EXPECT_EQ(g.ByTreaty[0].Form, "coinsurance");  // the first form met
  EXPECT_EQ(g.ByTreaty[0].ReserveEOM[0], 10);
  EXPECT_EQ(g.OpeningReserveCredit, 7);  // "Coinsurance" is not coinsurance
  EXPECT_EQ(g.ReserveCredit[0], 5);
  EXPECT_EQ(g.OpeningCededReserve, 21);
}

TEST(CellTally, KeepsFiveNames) {
  Aggregate g = Aggregate::New(1);
  for (int i = 0; i < 7; ++i) {
    Summary s = summaryOf(1, 1, 0, 0);
    s.ModelPoint.ID = "C" + std::to_string(i);
    s.EarlyNCVLapses = 0.5;
    s.Section6Shortfall = i == 0 ? 2 : 0;
    s.Section6Month = 14;
    g.AddPolicy(newCashFlows(1), s);
  }
  ASSERT_TRUE(g.EarlyNCV);
  EXPECT_EQ(g.EarlyNCV->Cells, 7);
  EXPECT_EQ(g.EarlyNCV->Policies, 3.5);
  EXPECT_EQ(g.EarlyNCV->FirstCells, (std::vector<std::string>{"C0", "C1", "C2", "C3", "C4"}));
  EXPECT_EQ(g.Section6Shortfall->FirstCells, std::vector<std::string>{"C0 at policy month 14"});
  EXPECT_FALSE(g.RateClamped);

  CellTally a, b;
  for (const char* n : {"a1", "a2", "a3", "a4"}) a.add(n, 1);
  for (const char* n : {"b1", "b2", "b3", "b4"}) b.add(n, 1);
  a.merge(b);
  EXPECT_EQ(a.FirstCells, (std::vector<std::string>{"a1", "a2", "a3", "a4", "b1"}));
  EXPECT_EQ(a.Cells, 8);
}

TEST(Aggregate, MergeCloneAndViews) {
  Aggregate g = Aggregate::New(2);
  g.AddPolicy(policyFlows(projection::grpAll), summaryOf(1, 1, 0, 0));
  Aggregate c = g.Clone();
  c.Merge(g);
  EXPECT_EQ(c.InForce[1], 20);
  EXPECT_EQ(g.InForce[1], 10);  // no storage shared
  EXPECT_EQ(c.Records, 2);

  Aggregate v = Aggregate::New(1);
  v.Premiums[0] = 100;
  v.DeathBenefits[0] = 30;
  v.Commissions[0] = 10;
  const double before = v.Net(0);
  EXPECT_EQ(before, 60);
  v.CommissionChargebacks = MonthVector::Zeros(1);
  EXPECT_EQ(v.Net(0), before);
  v.CommissionChargebacks[0] = 4;
  EXPECT_EQ(v.Net(0), 64);
  v.Reserves[0] = 50;
  v.CededReserves[0] = 20;
  v.ReserveCredit[0] = 15;
  EXPECT_EQ(v.ReservesNetOfCeded(0), 30);
  EXPECT_EQ(v.ModcoReserveHeld(0), 5);
  EXPECT_EQ(v.ReserveNetOfCoinsurance(0), 35);
}

TEST(RunResult, GroupKeys) {
  RunResult r;
  EXPECT_EQ(r.GroupKeys(), std::vector<std::string>{TotalKey});
  EXPECT_EQ(TotalKey.size(), 6u);
  r.Groups.emplace("b", Aggregate{});
  r.Groups.emplace(TotalKey, Aggregate{});
  r.Groups.emplace("a", Aggregate{});
  EXPECT_EQ(r.GroupKeys(), (std::vector<std::string>{"a", "b", TotalKey}));
}

// The lapse at the horizon nets a loan from what it pays: all of it when
// the payment covers it, none of a negative payment.
TEST(AtHorizon, LoanNetting) {
  auto basis = std::make_shared<assumptions::Basis>(*synthetic::flatBasis());
  basis->LapseAtHorizon = true;
  base::Result<Engine> e = NewEngine(basis, projection::Config{.HorizonMonths = 3,
                                                               .ValuationDate = synthetic::date(2024, 12, 31),
                                                               .Product = "term",
                                                               .CashFlowTiming = std::nullopt});
  ASSERT_THAT(e, IsOk());
  struct Case {
    double value, netted, writeOff;
  };
  for (const Case& c : {Case{150, 150, 50}, Case{-10, 0, 200}}) {
    SCOPED_TRACE(c.value);
    CashFlows cf = newCashFlows(3);
    cf.CashValueInForce[2] = c.value;
    cf.Loans.emplace();
    loanFlowCols().alloc(*cf.Loans, 3);
    cf.Loans->BalanceEOM[2] = 200;
    Summary s;
    s.EndInForce = 1;
    e->atHorizon(cf, s);
    EXPECT_EQ(s.Horizon.Lapsed, 1);
    EXPECT_EQ(s.Horizon.Paid, c.value);
    EXPECT_EQ(s.Horizon.LoanNetting, c.netted);
    EXPECT_EQ(s.Horizon.LoanWriteOff, c.writeOff);
    EXPECT_EQ(cf.Loans->WriteOff[2], c.writeOff);
    EXPECT_EQ(cf.Loans->BalanceEOM[2], 0);
    EXPECT_EQ(cf.Lapses[2], 1);
    EXPECT_EQ(s.EndInForce, 0);
  }
}

}  // namespace
}  // namespace quorvelin::engine
