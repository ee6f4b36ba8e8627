// Resolving assumption inputs for a record (ForFrom) and loading a large
// rate table. Resolution runs on 1 and 8 threads over one shared input: a
// flat value, a table of 1,000 key combinations matched early and late, a
// list by attained age and a grid read at anniversaries. With --rss the
// program instead loads one table of 999,900 data rows and prints its peak
// resident set size.
//
// A text input read from a table of 10,000 key combinations is resolved for
// 1,000,000 records split over every core (BM_TextTableMillion), each
// record's combination spread evenly over the table.
//
// Per-record reads of a plain block's two number leaves (readLeaves) and
// holding reads of a holdings table by tenor (NoRow, Schedule, ValueAt, and
// ForHolding without a schedule) also run on 1 and 8 threads, with the heap
// allocations of each read counted (allocs/read).
//
// A million policies on 8 threads resolve a list by policy year from a
// table of 1,000 key combinations, and the attained-age list, with the
// allocations of each resolution counted (allocs/resolution; none expected:
// resolution hands out the stored list).
//
// A million records on every core resolve a built floored rate whose spread
// and floor are read per record (BM_MillionFlooredRates), and built rates by
// policy year from a grid read at each anniversary (BM_MillionYearRateGrid),
// with the allocations of each record counted (allocs/record).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assumptions/rates/floored_rate.h"
#include "assumptions/rates/year_rates.h"
#include "assumptions/varying/blockleaves.h"
#include "assumptions/varying/holdingtable.h"
#include "assumptions/varying/varying.h"
#include "base/format.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

#include "testkit/heap_allocs.h"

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
// A plain block whose two number fields are read per record.
struct benchFloored {
  double Floor = 0;
  double Cap = 0;
  template <class V>
  void visitFields(V&& v) {
    v("floor", Floor);
    v("cap", Cap);
  }
};

void countAllocs(benchmark::State& state, uint64_t before) {
  state.counters["allocs/read"] = benchmark::Counter(
      static_cast<double>(heapAllocs - before) / static_cast<double>(std::max<int64_t>(1, state.iterations())),
      benchmark::Counter::kAvgThreads);
  state.counters["reads/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadLeaves(benchmark::State& state) {
  static const auto decoded = [] {
    base::Result<yamlx::NodePtr> root = yamlx::ParseText(
        "v: {floor: {from_inforce: min_rate, default: 0.01}, cap: {from_inforce: cap_rate, default: 0.05}}\n", "b.yaml");
    if (!root) std::abort();
    yamlx::Decoder d;
    auto out = std::make_shared<std::pair<benchFloored, std::vector<leafRead>>>();
    base::Result<std::vector<leafRead>> got = decodeLeaves(*(*root)->Get("v"), d, out->first, false);
    if (!got || got->size() != 2) std::abort();
    out->second = std::move(*got);
    return out;
  }();
  Policy p = policy(40, "7");
  p.Attrs = MakeAttrs({{"min_rate", "0.02"}, {"cap_rate", "0.06"}});
  const uint64_t before = heapAllocs;
  for (auto _ : state) {
    base::Result<benchFloored> r = readLeaves(decoded->second, decoded->first, p);
    benchmark::DoNotOptimize(r);
  }
  countAllocs(state, before);
}
BENCHMARK(BM_ReadLeaves)->Threads(1)->Threads(8);

// A spread table by rating and tenor: 20 ratings, 10 tenors each.
const HoldingRules<double>& spreadByTenor() {
  static const HoldingRules<double> h = [] {
    std::string text = "rating,tenor,value\n";
    for (int r = 0; r < 20; ++r)
      for (int t = 1; t <= 10; ++t) text += base::Sprintf("R%d,%dy,%v\n", r, t, 0.001 * r + 0.0001 * t);
    base::Result<HoldingRules<double>> got =
        loadHoldingValues(writeTable("spreads.csv", text), "bench.spread", "value", "", {"tenor"});
    if (!got) std::abort();
    return *got;
  }();
  return h;
}

void BM_HoldingValueAt(benchmark::State& state) {
  const HoldingRules<double>& h = spreadByTenor();
  const Holding holding{.ID = "B1", .Kind = "bonds", .Rating = "R17"};
  double months = 0;
  const uint64_t before = heapAllocs;
  for (auto _ : state) {
    double x = 0;
    if (!h.NoRow(nullptr, holding)) {
      if (const IndexSchedule* s = h.Schedule(holding)) x = s->ValueAt(months, 0);
      else x = **h.ForHolding(holding);
    }
    benchmark::DoNotOptimize(x);
    months = months >= 120 ? 0 : months + 1;
  }
  countAllocs(state, before);
}
BENCHMARK(BM_HoldingValueAt)->Threads(1)->Threads(8);

void BM_ForHolding(benchmark::State& state) {
  const HoldingRules<double>& h = spreadByTenor();
  const Holding holding{.ID = "B1", .Kind = "bonds", .Rating = "R17"};
  const uint64_t before = heapAllocs;
  for (auto _ : state) {
    base::Result<Resolved<double>> r = h.ForHolding(holding);
    benchmark::DoNotOptimize(r);
  }
  countAllocs(state, before);
}
BENCHMARK(BM_ForHolding)->Threads(1)->Threads(8);

const Varying<std::string>& textTable() {
  static const Varying<std::string> v = [] {
    std::string csv = "code,value\n";
    for (int i = 0; i < 10000; ++i) csv += base::Sprintf("c%d,mode%d\n", i, i % 5);
    return loaded<std::string>(writeTable("text.csv", csv));
  }();
  return v;
}

constexpr int64_t millionRecords = 1000000;

// The million records; 10,000 distinct attribute sets, shared.
const std::vector<Policy>& millionRecordsOfTenThousandCodes() {
  static const std::vector<Policy> records = [] {
    std::vector<Policy> codes;
    codes.reserve(10000);
    for (int i = 0; i < 10000; ++i) codes.push_back(policy(40, base::Sprintf("c%d", i)));
    std::vector<Policy> out;
    out.reserve(millionRecords);
    for (int64_t i = 0; i < millionRecords; ++i) out.push_back(codes[static_cast<size_t>((i * 7919) % 10000)]);
    return out;
  }();
  return records;
}

void BM_TextTableMillion(benchmark::State& state) {
  const Varying<std::string>& v = textTable();
  const std::vector<Policy>& records = millionRecordsOfTenThousandCodes();
  const int64_t n = millionRecords / state.threads();
  const int64_t from = n * state.thread_index();
  int64_t done = 0;
  for (auto _ : state) {
    for (int64_t i = from; i < from + n; ++i) {
      base::Result<Resolved<std::string>> r = v.For(records[static_cast<size_t>(i)]);
      if (!r) state.SkipWithError(r.error().Message().c_str());
      benchmark::DoNotOptimize(r);
    }
    done += n;
  }
  // A rate counter is summed over the threads and divided by their summed
  // time: counting each thread's share once per thread gives records per
  // second of wall time.
  state.counters["resolutions/s"] =
      benchmark::Counter(static_cast<double>(done * state.threads()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextTableMillion)
    ->Threads(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK(BM_LoadMillionRows)->Unit(benchmark::kMillisecond)->Iterations(2);

void removeBenchDir() {
  for (const char* name : {"thousand.csv", "byage.csv", "grid.csv", "big.csv", "spreads.csv", "text.csv"})
    std::remove((benchDir() + "/" + name).c_str());
  rmdir(benchDir().c_str());
}

}  // namespace

// ---- lists by policy year for a million policies ----------------------------------------

// A list by policy year from a table of 1,000 key combinations (ten years
// each), and the attained-age list, resolved for 1,000,000 policies in all
// (each thread its share), the policies cycling through every combination.
const Varying<std::vector<double>>& thousandLists() {
  static const Varying<std::vector<double>> v = [] {
    std::string csv = "code,policy_year,rate\n";
    for (int i = 0; i < 1000; ++i)
      for (int y = 1; y <= 10; ++y) csv += base::Sprintf("c%d,%d,%v\n", i, y, 0.0001 * (i % 100 + y));
    return loaded<std::vector<double>>(writeTable("thousand_lists.csv", csv));
  }();
  return v;
}

const std::vector<Policy>& thousandPolicies() {
  static const std::vector<Policy> ps = [] {
    std::vector<Policy> out;
    out.reserve(1000);
    for (int i = 0; i < 1000; ++i) out.push_back(policy(20 + i % 50, base::Sprintf("c%d", i)));
    return out;
  }();
  return ps;
}

void resolveMillion(benchmark::State& state, const Varying<std::vector<double>>& v) {
  const std::vector<Policy>& ps = thousandPolicies();
  size_t at = static_cast<size_t>(state.thread_index()) * 125;
  const uint64_t before = heapAllocs;
  for (auto _ : state) {
    base::Result<Resolved<std::vector<double>>> r = v.ForFrom(ps[at], 0);
    benchmark::DoNotOptimize(r);
    at = at + 1 == ps.size() ? 0 : at + 1;
  }
  state.counters["allocs/resolution"] = benchmark::Counter(
      static_cast<double>(heapAllocs - before) / static_cast<double>(std::max<int64_t>(1, state.iterations())),
      benchmark::Counter::kAvgThreads);
  state.counters["resolutions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MillionListsFromTable(benchmark::State& state) { resolveMillion(state, thousandLists()); }
BENCHMARK(BM_MillionListsFromTable)->Threads(8)->Iterations(125000)->UseRealTime();

void BM_MillionAgeLists(benchmark::State& state) { resolveMillion(state, byAge()); }
BENCHMARK(BM_MillionAgeLists)->Threads(8)->Iterations(125000)->UseRealTime();

// ---- floored rates and rates by policy year for a million records ---------------------

struct benchDividends {
  std::optional<Varying<flooredRateFile>> AccumulationRate;
  template <class V>
  void visitFields(V&& v) {
    v("accumulation_rate", AccumulationRate);
  }
};

const Varying<FlooredRate>& flooredWithTwoLeaves() {
  static const Varying<FlooredRate> v = [] {
    benchDividends b;
    if (yamlx::Decode("accumulation_rate: {tenor: 10y, spread: {from_inforce: s, default: 0.01}, "
                      "floor: {from_inforce: fl, default: 0.02}}\n",
                      b))
      std::abort();
    std::vector<base::Error> errs;
    Varying<FlooredRate> built =
        buildFlooredRate("dividends", &*b.AccumulationRate, "accumulation_rate", true, yamlx::AboveMinusOne, errs);
    if (!errs.empty()) std::abort();
    return built;
  }();
  return v;
}

const Varying<YearRates>& yearRateGrid() {
  static const Varying<YearRates> v = [] {
    std::string csv = "issue_age,calendar_year,rate\n";
    for (int a = 20; a <= 70; ++a)
      for (int y = 2020; y <= 2060; ++y) csv += base::Sprintf("%d,%d,%v\n", a, y, 0.0001 * (a + y - 2000));
    Varying<yearRatesFile> written = loaded<yearRatesFile>(writeTable("year_grid.csv", csv));
    auto [built, err] = buildYearRates("strategies[0].declared_rate_by_policy_year", true, written);
    if (err) std::abort();
    return built;
  }();
  return v;
}

// A thousand records with their own spread and floor, cycled through.
const std::vector<Policy>& leafPolicies() {
  static const std::vector<Policy> ps = [] {
    std::vector<Policy> out;
    out.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
      Policy p = policy(20 + i % 50, "c0");
      p.Attrs = MakeAttrs({{"s", base::Sprintf("%v", 0.0001 * i)}, {"fl", base::Sprintf("%v", 0.00001 * i)}});
      out.push_back(std::move(p));
    }
    return out;
  }();
  return ps;
}

template <class T>
void resolveMillionRecords(benchmark::State& state, const Varying<T>& v) {
  const std::vector<Policy>& ps = leafPolicies();
  size_t at = static_cast<size_t>(state.thread_index()) * 125;
  const uint64_t before = heapAllocs;
  for (auto _ : state) {
    base::Result<Resolved<T>> r = v.ForFrom(ps[at], 0);
    if (!r) std::abort();
    benchmark::DoNotOptimize(r);
    at = at + 1 == ps.size() ? 0 : at + 1;
  }
  state.counters["allocs/record"] = benchmark::Counter(
      static_cast<double>(heapAllocs - before) / static_cast<double>(std::max<int64_t>(1, state.iterations())),
      benchmark::Counter::kAvgThreads);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

int benchCores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void BM_MillionFlooredRates(benchmark::State& state) { resolveMillionRecords(state, flooredWithTwoLeaves()); }
BENCHMARK(BM_MillionFlooredRates)->Threads(benchCores())->Iterations(1000000 / benchCores())->UseRealTime();

void BM_MillionYearRateGrid(benchmark::State& state) { resolveMillionRecords(state, yearRateGrid()); }
BENCHMARK(BM_MillionYearRateGrid)->Threads(benchCores())->Iterations(1000000 / benchCores())->UseRealTime();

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
