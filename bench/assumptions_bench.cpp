// Resolving assumption inputs for a record (ForFrom) and loading a large
// rate table. Resolution runs on 1 and 8 threads over one shared input: a
// flat value, a table of 1,000 key combinations matched early and late, a
// list by attained age and a grid read at anniversaries. With --rss the
// program instead loads one table of 999,900 data rows and prints its peak
// resident set size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "assumptions/varying.h"
#include "base/format.h"

namespace {

using namespace quorvelin;
using namespace quorvelin::assumptions;

const std::string& benchDir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/qv-assumptions-bench-XXXXXX";
    const char* d = mkdtemp(tmpl);
    if (d == nullptr) std::abort();
    return std::string(d);
  }();
  return dir;
}

std::string writeTable(const std::string& name, const std::string& text) {
  const std::string path = benchDir() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

template <class T>
Varying<T> loaded(const std::string& file, bool monthly = false) {
  Varying<T> v;
  v.path = "bench.input";
  auto t = std::make_shared<pendingTable>();
  t->key = v.path;
  t->file.File = file;
  t->indexes = {"policy_year", "attained_age", "calendar_year", "projection_year", "issue_age"};
  t->monthly = monthly;
  v.fromTable = t;
  if (base::Error e = v.loadTable(benchDir() + "/base.yaml")) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    std::abort();
  }
  return v;
}

Policy policy(int age, std::string code) {
  Policy p;
  p.IssueAge = age;
  p.PlanCode = "A";
  p.Attrs = MakeAttrs({{"code", std::move(code)}});
  p.Clock.Start = 2026 * 12;
  return p;
}

template <class T>
void resolve(benchmark::State& state, const Varying<T>& v, const Policy& p) {
  int64_t month = 0;
  for (auto _ : state) {
    base::Result<Resolved<T>> r = v.ForFrom(p, month);
    benchmark::DoNotOptimize(r);
    month = (month + 1) % 600;
  }
  state.counters["resolutions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const Varying<double>& flat() {
  static const Varying<double> v = [] {
    Varying<double> x;
    auto rules = std::make_shared<std::vector<rule<double>>>(1);
    (*rules)[0].value = 0.9;
    x.rules = rules;
    return x;
  }();
  return v;
}

const Varying<double>& thousand() {
  static const Varying<double> v = [] {
    std::string csv = "code,value\n";
    for (int i = 0; i < 1000; ++i) csv += base::Sprintf("c%d,%d\n", i, i);
    return loaded<double>(writeTable("thousand.csv", csv));
  }();
  return v;
}

const Varying<std::vector<double>>& byAge() {
  static const Varying<std::vector<double>> v = [] {
    std::string csv = "attained_age,rate\n";
    for (int a = 0; a <= 120; ++a) csv += base::Sprintf("%d,%v\n", a, 0.001 * a);
    return loaded<std::vector<double>>(writeTable("byage.csv", csv));
  }();
  return v;
}

const Varying<std::vector<double>>& grid() {
  static const Varying<std::vector<double>> v = [] {
    std::string csv = "issue_age,policy_year,rate\n";
    for (int a = 0; a <= 90; ++a)
      for (int y = 1; y <= 30; ++y) csv += base::Sprintf("%d,%d,%v\n", a, y, 0.0001 * (a + y));
    return loaded<std::vector<double>>(writeTable("grid.csv", csv));
  }();
  return v;
}

void BM_Flat(benchmark::State& state) { resolve(state, flat(), policy(40, "c0")); }
BENCHMARK(BM_Flat)->Threads(1)->Threads(8);

void BM_TableEarly(benchmark::State& state) { resolve(state, thousand(), policy(40, "c0")); }
BENCHMARK(BM_TableEarly)->Threads(1)->Threads(8);

void BM_TableLate(benchmark::State& state) { resolve(state, thousand(), policy(40, "c999")); }
BENCHMARK(BM_TableLate)->Threads(1)->Threads(8);

void BM_AgeList(benchmark::State& state) { resolve(state, byAge(), policy(40, "c0")); }
BENCHMARK(BM_AgeList)->Threads(1)->Threads(8);

void BM_AnniversaryGrid(benchmark::State& state) { resolve(state, grid(), policy(40, "c0")); }
BENCHMARK(BM_AnniversaryGrid)->Threads(1)->Threads(8);

// 6,666 bands by 150 policy years: 999,900 data rows.
const std::string& bigTable() {
  static const std::string path = [] {
    std::string csv = "band,policy_year,rate\n";
    csv.reserve(25 * 1000000);
    for (int b = 0; b < 6666; ++b)
      for (int y = 1; y <= 150; ++y) csv += base::Sprintf("%d,%d,0.01\n", b, y);
    return writeTable("big.csv", csv);
  }();
  return path;
}

void BM_LoadMillionRows(benchmark::State& state) {
  const std::string& path = bigTable();
  for (auto _ : state) {
    Varying<std::vector<double>> v = loaded<std::vector<double>>(path);
    benchmark::DoNotOptimize(v);
  }
  state.counters["rows/s"] =
      benchmark::Counter(999900.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadMillionRows)->Unit(benchmark::kMillisecond)->Iterations(2);

void removeBenchDir() {
  for (const char* name : {"thousand.csv", "byage.csv", "grid.csv", "big.csv"})
    std::remove((benchDir() + "/" + name).c_str());
  rmdir(benchDir().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--rss") == 0) {
    Varying<std::vector<double>> v = loaded<std::vector<double>>(bigTable());
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("rules %zu peak RSS %.1f MiB\n", v.rules->size(), ru.ru_maxrss / 1024.0);
    removeBenchDir();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  removeBenchDir();
  return 0;
}
