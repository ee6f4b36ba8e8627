// Post-level mode factors resolved for one policy after another, the
// monthly factor read from an in-force attribute (the rule itself never
// changes): resolutions per second and heap allocations per resolution, on
// 1 and 8 threads sharing one built value.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assumptions/blocks/post_level_term.h"
#include "testkit/heap_allocs.h"
#include "yamlx/decode.h"

namespace {

using namespace quorvelin::assumptions;

const PostLevelTerm& built() {
  static const PostLevelTerm plt = [] {
    pltFile f;
    if (quorvelin::base::Error e = quorvelin::yamlx::Decode(
            "art_modal_factors: {annual: 1, monthly: {from_inforce: mfac, default: 0.09}}\n", f)) {
      std::fprintf(stderr, "%s\n", e.Message().c_str());
      std::abort();
    }
    auto [out, err] = build(f);
    if (!out || err) std::abort();
    return *out;
  }();
  return plt;
}

void BM_ModalFactorsPerPolicy(benchmark::State& state) {
  const Varying<ModalFactors>& v = built().ARTModalFactors;
  std::vector<Policy> policies(64);
  for (size_t i = 0; i < policies.size(); ++i) {
    policies[i].IssueAge = 30 + static_cast<int>(i % 30);
    policies[i].PlanCode = "A";
    policies[i].Attrs = MakeAttrs({{"mfac", i % 4 == 0 ? std::string() : "0.08" + std::to_string(i % 10)}});
  }
  double sum = 0;
  uint64_t allocs = 0, counted = 0;
  size_t i = 0;
  for (auto _ : state) {
    const Policy& p = policies[i++ % policies.size()];
    const uint64_t before = heapAllocs;
    auto got = v.ForFrom(p, 0);
    allocs += heapAllocs - before;
    ++counted;
    if (got) sum += (**got).Monthly;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["resolutions_per_s"] = benchmark::Counter(static_cast<double>(counted), benchmark::Counter::kIsRate);
  state.counters["allocs_per_resolution"] = counted == 0 ? 0 : static_cast<double>(allocs) / static_cast<double>(counted);
}
BENCHMARK(BM_ModalFactorsPerPolicy)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
