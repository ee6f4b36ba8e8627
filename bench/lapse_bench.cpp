// The monthly lapse of a whole in-force block: 100,000 policies × 360
// months of LapseSchedule, every month through Dynamic with a factor other
// than 1, on a mix of skewed, evenly spread and constant-force years.
// Reports policy-months per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "assumptions/lapse/lapse.h"

namespace {

using quorvelin::assumptions::DynamicLapse;
using quorvelin::assumptions::ExperienceLapse;
using quorvelin::assumptions::LapseSchedule;
using quorvelin::assumptions::MonthlyMethod;

constexpr int kPolicies = 100000;
constexpr int kMonths = 360;

void BM_LapseSchedule(benchmark::State& state) {
  auto dyn = std::make_shared<const DynamicLapse>(DynamicLapse{.Sensitivity = 2, .Floor = 0.5, .Cap = 3});
  const ExperienceLapse kinds[] = {
      {.ByPolicyYear = {0.12, 0.10, 0.08, 0.06, 0.05}, .Skew = {0.3, 0.2}, .Dynamic = dyn},
      {.ByPolicyYear = {0.10, 0.07, 0.05}, .Monthly = MonthlyMethod::UDD, .Dynamic = dyn},
      {.ByPolicyYear = {0.08, 0.06, 0.04}, .Scalar = 1.1, .Additive = 0.005, .Dynamic = dyn},
  };
  double sum = 0;
  for (auto _ : state) {
    for (int p = 0; p < kPolicies; ++p) {
      LapseSchedule s = kinds[p % 3].Schedule();
      const int64_t start = p % 120;
      for (int t = 0; t < kMonths; ++t) {
        const double credited = 0.03 + 0.0001 * (t % 7);
        sum += s.Dynamic(start + t, credited, 0.035).second;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["policy_months_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPolicies * kMonths, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LapseSchedule)->Unit(benchmark::kMillisecond);

}  // namespace
