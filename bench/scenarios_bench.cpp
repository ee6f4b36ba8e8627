// Loading a generated interest-rate scenario set of 1,000 scenarios of
// 1,801 months and 10 tenors (1.8 million rows, written into a temporary
// folder), and filling one tenor's rate path over 1,800 months. With --rss
// the program instead loads the set once and prints its peak resident set
// size beside the bytes its rates need (1,801,000 rows of 10 doubles: 144 MB),
// so that a run shows what the load costs beyond the rates themselves.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scenarios/interest_rates.h"
#include "scenarios/rate_source.h"

namespace {

using namespace quorvelin;

constexpr int benchScenarios = 1000;
constexpr int benchMonths = 1801;
constexpr int benchTenors = 10;
constexpr const char* benchLabels[benchTenors] = {"3m", "6m", "1y", "2y", "3y", "5y", "7y", "10y", "20y", "30y"};

// A temporary folder holding the layout and its data; removed at exit.
struct BenchSet {
  std::string dir, layout, data;
};

const BenchSet& benchSet() {
  static const BenchSet set = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv_scenarios_bench_XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    BenchSet s{pattern, pattern + "/rates.yaml", pattern + "/rates.csv"};
    FILE* l = std::fopen(s.layout.c_str(), "w");
    if (!l) std::abort();
    std::fputs("file: {path: rates.csv}\nscenario: {column: scenario}\ntime: {column: time}\ntenors:\n", l);
    for (const char* label : benchLabels) std::fprintf(l, "  - {tenor: %s, column: r%s}\n", label, label);
    std::fclose(l);
    FILE* f = std::fopen(s.data.c_str(), "w");
    if (!f) std::abort();
    std::fputs("scenario,time", f);
    for (const char* label : benchLabels) std::fprintf(f, ",r%s", label);
    std::fputc('\n', f);
    for (int sc = 1; sc <= benchScenarios; ++sc) {
      for (int m = 0; m < benchMonths; ++m) {
        std::fprintf(f, "%d,%d", sc, m);
        for (int k = 0; k < benchTenors; ++k) {
          std::fprintf(f, ",%.6f", 0.01 + 0.001 * k + 0.00001 * ((sc * 7 + m * 3 + k) % 997));
        }
        std::fputc('\n', f);
      }
    }
    std::fclose(f);
    return s;
  }();
  return set;
}

void removeBenchSet() {
  const BenchSet& s = benchSet();
  std::remove(s.layout.c_str());
  std::remove(s.data.c_str());
  rmdir(s.dir.c_str());
}

scenarios::InterestRatesPtr loadBenchSet() {
  base::Result<scenarios::InterestRatesPtr> set = scenarios::LoadInterestRates(benchSet().layout);
  if (!set) {
    std::fprintf(stderr, "%s\n", set.error().Message().c_str());
    std::abort();
  }
  return *set;
}

void BM_LoadInterestRates(benchmark::State& state) {
  benchSet();
  int64_t rows = 0;
  for (auto _ : state) {
    scenarios::InterestRatesPtr set = loadBenchSet();
    rows += static_cast<int64_t>(set->Scenarios.size()) * benchMonths;
    benchmark::DoNotOptimize(set);
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadInterestRates)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PathInto(benchmark::State& state) {
  static const scenarios::InterestRatesPtr set = loadBenchSet();
  const scenarios::RateSource src{.Tenor = "10y", .Scalar = 1, .Spread = 0.002};
  std::vector<double> path(1800);
  int64_t scenario = 0;
  for (auto _ : state) {
    scenario = scenario % benchScenarios + 1;
    if (base::Error err = src.PathInto(path, set.get(), scenario)) std::abort();
    benchmark::DoNotOptimize(path.data());
    benchmark::ClobberMemory();
  }
  state.counters["s/month"] = benchmark::Counter(
      1800.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_PathInto);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--rss") == 0) {
    benchSet();
    {
      scenarios::InterestRatesPtr set = loadBenchSet();
      struct rusage ru {};
      getrusage(RUSAGE_SELF, &ru);
      const double rates = static_cast<double>(benchScenarios) * benchMonths * benchTenors * sizeof(double);
      std::printf("scenarios %zu rows %lld peak RSS %.1f MB, rates %.1f MB\n", set->Scenarios.size(),
                  static_cast<long long>(set->Scenarios.size()) * benchMonths, ru.ru_maxrss * 1024.0 / 1e6,
                  rates / 1e6);
    }
    removeBenchSet();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  removeBenchSet();
  return 0;
}
