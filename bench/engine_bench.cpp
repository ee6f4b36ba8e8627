// One worker's buffer through 100,000 traditional records of 240 and 1,200
// months: per record, reset (full mask 0x77), a synthetic writer of the
// traditional groups, clearGone, presentValues and the policy pairs adding
// the written groups into a 37-column group aggregate. Records differ in
// lapse and some run off before the horizon, so clearGone has work to do.
// Reports nanoseconds per policy-month and the heap allocations per record
// of the timed loop (expected 0). BM_Framework leaves the writer out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/aggregate.h"
#include "engine/buffer.h"
#include "engine/presentvalues.h"

#include "testkit/heap_allocs.h"

namespace {

using namespace quorvelin::engine;
namespace projection = quorvelin::projection;

constexpr int64_t kRecords = 100000;

// What a traditional loop writes: every month of groups 0x77, exits in the
// month the cover ends.
void writeTraditional(CashFlows& cf, int64_t record, size_t n) {
  const double lapse = 0.002 + 0.0001 * static_cast<double>(record % 50);
  const double q = 0.0005 + 0.00001 * static_cast<double>(record % 70);
  const size_t end = record % 5 == 0 ? n / 2 : n;  // a fifth expire half-way
  const double u = std::pow(1.04, -1.0 / 12);
  double lives = 100 + static_cast<double>(record % 13);
  double v = 1;
  projection::expenseMonth em;
  for (size_t t = 0; t < n; ++t) {
    cf.PeriodStart[t] = quorvelin::base::Date();
    cf.PolicyYear[t] = static_cast<int64_t>(t / 12 + 1);
    cf.AttainedAge[t] = 40 + static_cast<int64_t>(t / 12);
    cf.PremiumDue[t] = t % 12 == 0;
    cf.QxTable[t] = q * 12;
    cf.ImproveFactor[t] = 1;
    cf.QxAnnual[t] = q * 12;
    cf.QxMonthly[t] = q;
    cf.Deterioration[t] = 1;
    cf.InForce[t] = lives;
    const double deaths = lives * q;
    const double lapses = (lives - deaths) * lapse;
    cf.Deaths[t] = deaths;
    cf.DeathBenefit[t] = 100000;
    cf.DeathBenefitBOM[t] = 100000;
    cf.Premiums[t] = t % 12 == 0 ? lives * 1200 : 0;
    cf.DeathBenefits[t] = deaths * 100000;
    cf.DiscountBOM[t] = v;
    cf.Discount[t] = v * 0.998;
    v = v * u;
    cf.DiscountEOM[t] = v;
    em.maintenance = lives * 5;
    em.premium = cf.Premiums[t] * 0.02;
    em.premiumTax = cf.Premiums[t] * 0.025;
    em.upfront = t < 12 ? cf.Premiums[t] * 0.5 : 0;
    em.trail = t < 12 ? 0 : cf.Premiums[t] * 0.03;
    cf.ExpenseFlows.set(t, em);
    cf.WxBase[t] = lapse * 12;
    cf.WxAnnual[t] = lapse * 12;
    cf.WxMonthly[t] = lapse;
    cf.Lapses[t] = lapses;
    cf.GradeFactor[t] = 1;
    cf.ARTRate[t] = 0;
    cf.ROPAmount[t] = 0;
    cf.Face[t] = 100000;
    cf.CashValue[t] = 10 * static_cast<double>(t);
    cf.CashValueEOM[t] = 10 * static_cast<double>(t + 1);
    cf.CashValueBOM[t] = 10 * static_cast<double>(t);
    cf.CashValueInForce[t] = lives * cf.CashValue[t];
    cf.Surrenders[t] = lapses * cf.CashValue[t];
    cf.fullSurrenders[t] = cf.Surrenders[t];
    lives = lives - deaths - lapses;
    if (t + 1 == end) {
      cf.Expiries[t] = lives;
      lives = 0;
    }
  }
}

void run(benchmark::State& state, bool writer) {
  const auto n = static_cast<size_t>(state.range(0));
  CashFlows cf = newCashFlows(static_cast<int64_t>(n));
  Aggregate group;
  aggregateCols().allocBlock(group, static_cast<int64_t>(n));
  const projection::colGroup full = 0x0077;
  // Prepare every record's columns once, so that without the writer the
  // framework still sees a record that ran off.
  writeTraditional(cf, 5, n);
  // The tables are built on first use, before the timed loop.
  (void)cashFlowCols();
  (void)policyPairsByGroup();
  uint64_t allocs = 0;
  size_t paired = 0;
  double total = 0;
  for (auto _ : state) {
    const uint64_t before = heapAllocs;
    for (int64_t r = 0; r < kRecords; ++r) {
      reset(cf, static_cast<int64_t>(n), full);
      mark(cf, projection::grpExits);
      cf.Timing = projection::Timing::All(0.5);
      if (writer) writeTraditional(cf, r, n);
      clearGone(cf);
      const PresentValues pv = presentValues(cf);
      total = total + pv.Premiums;
      paired = 0;
      for (const policyPairGroup& p : policyPairsByGroup())
        if (cf.written & p.group) {
          p.pairs.add(group, cf);
          paired += p.pairs.size();
        }
    }
    allocs += heapAllocs - before;
  }
  benchmark::DoNotOptimize(total);
  benchmark::DoNotOptimize(group.InForce.data());
  const double policyMonths = static_cast<double>(state.iterations()) * kRecords * static_cast<double>(n);
  state.counters["ns/policy-month"] = benchmark::Counter(
      policyMonths / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/record"] = static_cast<double>(allocs) / (static_cast<double>(state.iterations()) * kRecords);
  state.counters["paired columns"] = static_cast<double>(paired);
}

void BM_TraditionalRecord(benchmark::State& state) { run(state, true); }
void BM_Framework(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_TraditionalRecord)->Arg(240)->Arg(1200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Framework)->Arg(240)->Arg(1200)->Unit(benchmark::kMillisecond);

}  // namespace
