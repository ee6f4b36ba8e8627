// A 20-tenor par curve with a Smith-Wilson extrapolation built out to 150
// years (SpotsTo(1800)): the par bootstrap, the convergence-speed search
// (one linear solve per speed tried) and 1,560 extrapolated prices. The
// flat-forward extension of the same curve is the reference for the cost of
// the fit itself.
#include <benchmark/benchmark.h>

#include <vector>

#include "scenarios/named_curve.h"

namespace {

using namespace quorvelin::scenarios;

NamedCurve twentyTenors(Extrapolation e) {
  const char* labels[] = {"1y",  "2y",  "3y",  "4y",  "5y",  "6y",  "7y",  "8y",  "9y",  "10y",
                          "11y", "12y", "13y", "14y", "15y", "16y", "17y", "18y", "19y", "20y"};
  NamedCurve c;
  c.Name = "bench";
  for (int i = 0; i < 20; ++i) {
    c.Tenors.push_back(*ParseTenor(labels[i]));
    c.Values.push_back(0.02 + 0.001 * i);
  }
  c.Rates = {.Type = "par", .Compounding = "semiannual"};
  c.Extrapolation = e;
  return c;
}

void BM_SpotsToSmithWilson(benchmark::State& state) {
  NamedCurve c = twentyTenors({.Method = "smith_wilson",
                               .LastLiquidMonths = 240,
                               .UltimateForwardRate = 0.036,
                               .ConvergenceMonths = 720,
                               .ConvergenceTolerance = 1e-4});
  for (auto _ : state) {
    auto s = c.SpotsTo(1800);
    if (!s) state.SkipWithError("SpotsTo failed");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SpotsToSmithWilson)->Unit(benchmark::kMicrosecond);

void BM_SpotsToFlatForward(benchmark::State& state) {
  NamedCurve c = twentyTenors({.Method = "flat_forward", .LastLiquidMonths = 240});
  for (auto _ : state) {
    auto s = c.SpotsTo(1800);
    if (!s) state.SkipWithError("SpotsTo failed");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_SpotsToFlatForward)->Unit(benchmark::kMicrosecond);

}  // namespace
