// A 20-tenor par curve with a Smith-Wilson extrapolation built out to 150
// years (SpotsTo(1800)): the par bootstrap, the convergence-speed search
// (one linear solve per speed tried) and 1,560 extrapolated prices. The
// flat-forward extension of the same curve is the reference for the cost of
// the fit itself.
//
// BM_WriteScenarioSetRolled writes 1,000 parallel shocks of that Smith-Wilson
// curve rolled forward 600 months (601,000 rows of 20 tenors, about 250 MB of
// CSV) into a temporary folder, loads the set back as the writer does, and
// reports rows written per second and the process's peak resident set size
// (run it alone, --benchmark_filter=WriteScenarioSet, for a figure of its own).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/format.h"
#include "platform/files.h"
#include "scenarios/named_curve.h"
#include "scenarios/scenario_set_writer.h"
#include "scenarios/snapshot.h"
#include "yamlx/node.h"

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

void BM_WriteScenarioSetRolled(benchmark::State& state) {
  constexpr int shocks = 1000;
  constexpr int64_t horizon = 600;
  Snapshot snap;
  snap.ValuationDate = quorvelin::base::Date::FromYMD(2024, 12, 31).value();
  snap.Curves.push_back(twentyTenors({.Method = "smith_wilson",
                                      .LastLiquidMonths = 240,
                                      .UltimateForwardRate = 0.036,
                                      .ConvergenceMonths = 720,
                                      .ConvergenceTolerance = 1e-4}));
  std::vector<std::string> names;
  for (int i = 0; i < shocks; ++i) {
    ShockDef d{.Name = quorvelin::base::Sprintf("s%d", i), .Base = "bench", .Kind = "parallel", .Params = {}};
    d.Params.push_back({"shift", quorvelin::yamlx::Node::Scalar(quorvelin::base::Sprintf("%v", (i - 500) * 1e-5))});
    names.push_back(d.Name);
    snap.Shocks.push_back(std::move(d));
  }
  snap.index();
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_curves_bench_XXXXXX";
  if (!mkdtemp(dir.data())) std::abort();
  int64_t rows = 0;
  for (auto _ : state) {
    quorvelin::base::Result<ScenarioSet> set = WriteScenarioSet(snap, names, horizon, dir, "rolled", "forward");
    if (!set) {
      state.SkipWithError(set.error().Message().c_str());
      break;
    }
    rows += shocks * (horizon + 1);
  }
  (void)quorvelin::platform::RemoveAll(dir);
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["peak_RSS_MB"] = static_cast<double>(ru.ru_maxrss) * 1024.0 / 1e6;
}
BENCHMARK(BM_WriteScenarioSetRolled)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
