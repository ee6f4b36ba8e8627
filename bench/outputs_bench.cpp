// The run's record-level outputs on one core: a policy summary of
// 1,000,000 records with the indexed-annuity, secondary-guarantee and two
// attribute columns, and one universal life record's cash-flow file of
// 1,200 months with two treaties, loans and the charge caps. Reports rows
// and bytes per second of the written files (the temporary folder is
// removed afterwards).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/columns.h"
#include "engine/project.h"
#include "platform/files.h"
#include "runner/policy_summary.h"
#include "runner/record_file.h"

namespace {

using namespace quorvelin;

constexpr int64_t kPolicies = 1'000'000;
constexpr int64_t kMonths = 1200;

struct tempFolder {
  std::string dir;
  tempFolder() : dir(*platform::MkdirTemp("", "qv-outputs-bench-*")) {}
  ~tempFolder() { (void)platform::RemoveAll(dir); }
};

engine::Summary summaryOf(int64_t i) {
  engine::Summary s;
  projection::ModelPoint& mp = s.ModelPoint;
  mp.ID = "P" + std::to_string(i);
  mp.PlanCode = "FIA7";
  mp.IssueAge = 40 + i % 30;
  mp.IssueDate = *base::ParseISODate("2019-06-15");
  mp.Face = 100000 + static_cast<double>(i % 997);
  mp.PolicyCount = 1;
  mp.PremiumMode = "annual";
  mp.ModalPremium = 1234.5678;
  mp.UWClass = "standard";
  mp.Smoker = "nonsmoker";
  mp.AccountValue.Value = 50000.25 + static_cast<double>(i % 101);
  mp.FIA.Strategies = {"cap_sp500", "par_blend", "fixed"};
  mp.FIA.Values = {20000.5, 15000.25, 15000};
  mp.Attrs = std::make_shared<assumptions::AttrMap>(
      assumptions::AttrMap{{"region", i % 2 == 0 ? "north" : "south"}, {"channel", "agency"}});
  s.MortalityTable = "2017_cso";
  s.MortalityScalar = 1;
  s.LapseScalar = 0.95;
  s.PV.Premiums = 12345.678901 + static_cast<double>(i);
  s.PV.DeathBenefits = 2345.6789;
  s.PV.Surrenders = 3456.789;
  s.PV.Expenses = 456.78;
  s.PV.Commissions = 567.89;
  s.EndInForce = 0.87654321;
  s.OpeningReserve = 48000.125;
  s.PVOptionBudget = 1500.5;
  s.SG = engine::SGSummary{.Status = "active", .OpeningShadow = {1000.5}, .PVGuaranteeCost = 12.5};
  return s;
}

void BM_PolicySummary(benchmark::State& state) {
  tempFolder tmp;
  const runner::policySwitches sw{.fia = true, .sg = true};
  std::vector<engine::Summary> pool;
  for (int64_t i = 0; i < 1000; ++i) pool.push_back(summaryOf(i));
  int64_t bytes = 0;
  for (auto _ : state) {
    auto ps = runner::newPolicySummaryWriter(tmp.dir + "/policy_summary.csv", sw, {"region", "channel"});
    if (!ps) {
      state.SkipWithError("cannot begin the output");
      return;
    }
    for (int64_t i = 0; i < kPolicies; ++i) {
      if ((*ps)->Row(pool[static_cast<size_t>(i % 1000)])) {
        state.SkipWithError("write failed");
        return;
      }
    }
    if ((*ps)->close()) {
      state.SkipWithError("close failed");
      return;
    }
    bytes += platform::Stat(tmp.dir + "/policy_summary.csv")->Size;
  }
  state.SetItemsProcessed(state.iterations() * kPolicies);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PolicySummary)->Unit(benchmark::kMillisecond)->Iterations(2);

engine::Result recordOf() {
  engine::Result r;
  r.ModelPointID = "UL1";
  r.Flows = std::make_unique<projection::CashFlows>();
  projection::CashFlows& cf = *r.Flows;
  cf.Product = "ul";
  engine::cashFlowCols().alloc(cf, kMonths);
  engine::expenseCols().alloc(cf.ExpenseFlows, kMonths);
  cf.PeriodStart.assign(kMonths, *base::ParseISODate("2026-01-01"));
  cf.PolicyYear.assign(kMonths, 1);
  cf.AttainedAge.assign(kMonths, 45);
  cf.PremiumDue.assign(kMonths, true);
  cf.AnnuityDue.assign(kMonths, false);
  for (size_t t = 0; t < kMonths; ++t) {
    const double x = 1000.0 / static_cast<double>(t + 7);
    cf.InForce[t] = 100 - 0.05 * static_cast<double>(t);
    cf.Premiums[t] = 1234.56789 + x;
    cf.DeathBenefits[t] = 987.654321 * x;
    cf.AccountValue[t] = 50000 + 13.7 * static_cast<double>(t);
    cf.Discount[t] = cf.DiscountBOM[t] = cf.DiscountEOM[t] = 1 / (1 + 0.003 * static_cast<double>(t));
  }
  for (const char* name : {"T1", "T2"}) {
    projection::CededFlows c;
    c.Name = name;
    engine::cededCols().alloc(c, kMonths);
    cf.Ceded.push_back(std::move(c));
  }
  cf.Loans = projection::LoanFlows{};
  engine::loanFlowCols().alloc(*cf.Loans, kMonths);
  cf.Caps = projection::ChargeCapFlows{.Set = projection::maxCOI | projection::maxPolicyFee};
  engine::chargeCapCols().alloc(*cf.Caps, kMonths);
  return r;
}

void BM_RecordFile(benchmark::State& state) {
  tempFolder tmp;
  const engine::Result r = recordOf();
  int64_t bytes = 0;
  for (auto _ : state) {
    if (runner::writeCashFlows(tmp.dir + "/UL1_cashflows.csv", r)) {
      state.SkipWithError("write failed");
      return;
    }
    bytes += platform::Stat(tmp.dir + "/UL1_cashflows.csv")->Size;
  }
  state.SetItemsProcessed(state.iterations() * kMonths);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RecordFile)->Unit(benchmark::kMillisecond);

}  // namespace
