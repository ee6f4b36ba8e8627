// A rate_per_1000 premium block resolved for 1,000,000 policies, on 1 and 8
// threads sharing one built block: a table keyed by underwriting class (3
// blocks of issue ages 0 to 120 by policy years 1 to 30), and a table by
// attained age (151 years per policy). Policies per second and heap
// allocations per policy.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assumptions/blocks/premium.h"
#include "assumptions/varying/policy.h"
#include "base/format.h"
#include "testkit/heap_allocs.h"
#include "yamlx/decode.h"

namespace {

using namespace quorvelin::assumptions;
namespace base = quorvelin::base;

// The tables' folder, removed when the program ends.
struct benchDir {
  std::string path;
  benchDir() {
    char tmpl[] = "/tmp/qv-premium-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) std::abort();
    path = tmpl;
  }
  ~benchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const std::string& benchFolder() {
  static const benchDir dir;
  return dir.path;
}

Premium builtFrom(const std::string& file, const std::string& csv) {
  const std::string path = benchFolder() + "/" + file;
  std::ofstream(path) << csv;
  premiumFile f;
  if (base::Error e = quorvelin::yamlx::Decode(
          base::Sprintf("type: rate_per_1000\nrate_table: %s\npolicy_fee_annual: 60\n"
                        "modal_factors: {annual: 1, monthly: 0.0875}\n",
                        path),
          f)) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    std::abort();
  }
  base::Outcome<Premium> p = f.build(benchFolder() + "/liability.yaml");
  if (p.error()) {
    std::fprintf(stderr, "%s\n", p.error().Message().c_str());
    std::abort();
  }
  return std::move(*p);
}

const Premium& keyedBlock() {
  static const Premium p = [] {
    std::string csv = "uw_class,issue_age,policy_year,rate\n";
    for (const char* c : {"preferred", "standard", "substandard"})
      for (int a = 0; a <= 120; ++a)
        for (int y = 1; y <= 30; ++y) csv += base::Sprintf("%s,%d,%d,%v\n", c, a, y, 1 + a / 10.0 + y / 100.0);
    return builtFrom("keyed.csv", csv);
  }();
  return p;
}

const Premium& attainedAgeBlock() {
  static const Premium p = [] {
    std::string csv = "attained_age,rate\n";
    for (int a = 0; a <= 120; ++a) csv += base::Sprintf("%d,%v\n", a, 1 + a / 10.0);
    return builtFrom("attained.csv", csv);
  }();
  return p;
}

std::vector<Policy> benchPolicies() {
  std::vector<Policy> out(4096);
  const char* classes[] = {"preferred", "standard", "substandard"};
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].IssueAge = static_cast<int>(i % 121);
    out[i].UWClass = classes[i % 3];
    out[i].PlanCode = "T";
  }
  return out;
}

void resolveAll(benchmark::State& state, const Premium& premium) {
  const std::vector<Policy> policies = benchPolicies();
  double sum = 0;
  uint64_t allocs = 0, counted = 0;
  size_t i = static_cast<size_t>(state.thread_index()) * 97;
  for (auto _ : state) {
    const Policy& p = policies[i++ % policies.size()];
    const uint64_t before = heapAllocs;
    base::Result<PolicyPremium> got = premium.For(p);
    allocs += heapAllocs - before;
    ++counted;
    if (got) sum += got->RatePer1000.At(1) + got->PolicyFee;
    else state.SkipWithError(got.error().Message().c_str());
  }
  benchmark::DoNotOptimize(sum);
  state.counters["policies_per_s"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kIsRate);
  state.counters["allocs_per_policy"] = benchmark::Counter(
      counted == 0 ? 0 : static_cast<double>(allocs) / static_cast<double>(counted), benchmark::Counter::kAvgThreads);
}

void BM_PremiumForKeyedTable(benchmark::State& state) { resolveAll(state, keyedBlock()); }
void BM_PremiumForAttainedAgeTable(benchmark::State& state) { resolveAll(state, attainedAgeBlock()); }

// 1,000,000 policies in all, split between the threads.
BENCHMARK(BM_PremiumForKeyedTable)->Threads(1)->Iterations(1000000)->UseRealTime();
BENCHMARK(BM_PremiumForKeyedTable)->Threads(8)->Iterations(125000)->UseRealTime();
BENCHMARK(BM_PremiumForAttainedAgeTable)->Threads(1)->Iterations(1000000)->UseRealTime();
BENCHMARK(BM_PremiumForAttainedAgeTable)->Threads(8)->Iterations(125000)->UseRealTime();

}  // namespace
