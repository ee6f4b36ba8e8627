// The engine of a line: one month's expense and commission items and their
// columns (`month` then `set`, run for every policy-month of a projection),
// and building the engine with its time grid.
//
//   cmake --preset release && cmake --build --preset release --target qv_bench_line_engine
//   build/release/bench/qv_bench_line_engine
//
// "per_month" is the time of one policy-month; "allocs" counts heap
// allocations per policy-month and must stay 0.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/engine.h"
#include "engine/expenses.h"
#include "testkit/heap_allocs.h"

namespace quorvelin::engine {
namespace {

constexpr int64_t projectionMonths = 1800;

// Every item in use: premium and account-value commissions, chargebacks on
// the whole commission base, acquisition and maintenance.
expenseBasis fullBasis() {
  return expenseBasis{.upfrontPctPremium = 0.8,
                      .trailPctPremium = {0.1, 0.05, 0.03, 0.02},
                      .upfrontPctAV = 0.01,
                      .trailPctAV = {0.0025},
                      .acqPerPolicy = 150,
                      .acqPer1000Face = 2,
                      .acqPctFirstYear = 0.2,
                      .maintMonthly = 5,
                      .maintPctPremium = 0.03,
                      .maintPctAV = 0.001,
                      .premiumTax = 0.02,
                      .chargeback = chargebackState{
                          .terms = {.Base = {"all"}, .Death = {1, 0.5}, .Lapse = {1, 0.75, 0.5}}, .perPolicy = 0}};
}

// Arg 1: every item in use; arg 0: a traditional record's items (premium
// commissions, acquisition and maintenance; no account value, no chargebacks).
void BM_MonthSet(benchmark::State& state) {
  const bool full = state.range(0) == 1;
  const size_t n = static_cast<size_t>(projectionMonths);
  projection::ExpenseFlows out;
  for (projection::MonthVector* col : {&out.Expenses, &out.MaintenanceExpenses, &out.PremiumExpenses, &out.PremiumTax,
                                  &out.AcquisitionExpenses, &out.Commissions, &out.CommissionsUpfront,
                                  &out.CommissionsTrail, &out.CommissionChargebacks, &out.ChargebackRateDeath,
                                  &out.ChargebackRateLapse, &out.CommissionBasePerPolicy})
    *col = projection::MonthVector::Zeros(n);
  uint64_t allocs = 0;
  for (auto _ : state) {
    expenseBasis eb = fullBasis();
    if (!full) {
      eb.upfrontPctAV = 0;
      eb.trailPctAV = {};
      eb.maintPctAV = 0;
      eb.chargeback.reset();
    }
    double inForce = 1000;
    const uint64_t before = heapAllocs;
    for (size_t t = 0; t < n; t++) {
      const expenseBase in{.policyMonth = static_cast<int64_t>(t),
                           .newSale = true,
                           .policyYear = static_cast<int64_t>(t / 12 + 1),
                           .inForce = inForce,
                           .maintained = inForce,
                           .premiums = inForce * 100,
                           .planned = inForce * 100,
                           .share = 1,
                           .face = 100000,
                           .av = full ? inForce * 5000 : 0,
                           .inflation = 1.0,
                           .deaths = inForce * 0.001,
                           .lapses = inForce * 0.005,
                           .beforePremium = inForce * 0.001};
      out.set(t, eb.month(in));
      inForce = inForce * 0.994;
    }
    allocs += heapAllocs - before;
    benchmark::DoNotOptimize(out.Expenses.data());
  }
  state.counters["per_month"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(n),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MonthSet)->Arg(0)->Arg(1);

void BM_NewEngine(benchmark::State& state) {
  assumptions::Basis b;
  b.DiscountRate = 0.045;
  auto basis = std::make_shared<const assumptions::Basis>(std::move(b));
  const Config cfg{.HorizonMonths = projectionMonths,
                   .ValuationDate = *base::Date::FromYMD(2024, 12, 31),
                   .Product = "whole_life",
                   .CashFlowTiming = 0.5};
  for (auto _ : state) {
    base::Result<Engine> e = NewEngine(basis, cfg);
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_NewEngine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvelin::engine
