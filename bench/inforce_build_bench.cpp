// Building model points from in-force rows: buildModelPoint over 10,000
// rows of mixed traditional, annuity and indexed records, as the in-force
// reader runs it once per row of a file. Reports seconds per row and the
// heap allocations per row of the timed loop (allocs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "inforce/inforce_build.h"

#include "testkit/heap_allocs.h"

namespace {

using namespace quorvelin::projection;

constexpr int64_t kRows = 10000;

const std::vector<record>& rows() {
  static const std::vector<record> all = [] {
    std::vector<record> out(kRows);
    for (int64_t i = 0; i < kRows; i++) {
      record& r = out[static_cast<size_t>(i)];
      r[f::id] = "P" + std::to_string(i);
      r[f::plan_code] = "T" + std::to_string(i % 7);
      r[f::sex] = i % 2 == 0 ? "M" : "F";
      r[f::issue_age] = std::to_string(20 + i % 60);
      r[f::issue_date] = "2015-0" + std::to_string(1 + i % 9) + "-15";
      r[f::face] = std::to_string(100000 + i % 1000);
      r[f::face_growth] = "0";
      r[f::policy_count] = "1";
      r[f::premium_mode] = i % 3 == 0 ? "monthly" : "annual";
      r[f::pay_years] = "20";
      r[f::modal_premium] = "123.45";
      r[f::rop] = "N";
      r[f::graded] = "N";
      r[f::coverage_years] = "20";
      r[f::uw_class] = "preferred";
      r[f::smoker] = "nonsmoker";
      switch (i % 3) {
        case 1:
          r[f::annuity_form] = "life";
          r[f::annuity_payment] = "1000";
          r[f::annuity_frequency] = "monthly";
          r[f::payment_timing] = "due";
          r[f::first_payment_date] = "2016-02-19";
          break;
        case 2:
          r[f::strategies] = "fixed|sp500_cap";
          r[f::strategy_values] = "60000|40000";
          r[f::strategy_current_rates] = "0.03|";
          r[f::term_months_elapsed] = "7";
          r[f::riders] = "ADB|WP";
          r[f::rider_amounts] = "50000|N";
          break;
        default:
          break;
      }
    }
    return out;
  }();
  return all;
}

void BM_BuildModelPoint(benchmark::State& state) {
  const std::vector<record>& all = rows();
  uint64_t allocs = 0;
  int64_t built = 0;
  for (auto _ : state) {
    const uint64_t before = heapAllocs;
    for (const record& r : all) {
      quorvelin::base::Result<ModelPoint> mp = buildModelPoint(r);
      if (!mp.has_value()) state.SkipWithError(mp.error().Message().c_str());
      benchmark::DoNotOptimize(mp);
      ++built;
    }
    allocs += heapAllocs - before;
  }
  state.SetItemsProcessed(built);
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(built));
}
BENCHMARK(BM_BuildModelPoint)->Unit(benchmark::kMillisecond);

}  // namespace
