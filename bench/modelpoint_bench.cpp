// A record's face and premium in every projected month: Faces over 1,200
// months and PremiumAt month by month, for 100,000 records of mixed premium
// modes, premium patterns and face patterns. Reports seconds per record-month and
// the heap allocations of the timed loop (allocs, expected 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "modelpoint/benefits.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/premium_schedule.h"

#include "testkit/heap_allocs.h"

namespace {

using namespace quorvelin::projection;

constexpr int64_t kRecords = 100000;
constexpr int64_t kMonths = 1200;

const std::vector<ModelPoint>& records() {
  static const std::vector<ModelPoint> all = [] {
    const char* modes[] = {"annual", "semiannual", "quarterly", "monthly", "single"};
    const std::shared_ptr<const FacePattern> faces[] = {
        nullptr,
        nullptr,
        std::make_shared<const FacePattern>(FacePattern{.Annual = true}),
        std::make_shared<const FacePattern>(FacePattern{.ToPolicyYear = 10, .MaxMultiple = 2}),
        std::make_shared<const FacePattern>(FacePattern{.ByPolicyYear = {1, 1.5, 2}}),
        std::make_shared<const FacePattern>(FacePattern{.Simple = true}),
    };
    const std::shared_ptr<const PremiumPattern> premiums[] = {
        nullptr,
        std::make_shared<const PremiumPattern>(PremiumPattern{.Persistency = {1, 0.95, 0.9}}),
        std::make_shared<const PremiumPattern>(
            PremiumPattern{.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.02, 0.025}}),
        std::make_shared<const PremiumPattern>(PremiumPattern{.StopAge = 90, .ScaleByPolicyYear = {1, 1.1}}),
    };
    std::vector<ModelPoint> out;
    out.reserve(kRecords);
    for (int64_t i = 0; i < kRecords; i++) {
      ModelPoint mp;
      mp.ID = "P" + std::to_string(i);
      mp.IssueAge = 30 + i % 40;
      mp.Face = 100000 + static_cast<double>(i % 1000);
      mp.FaceGrowth = (i % 3 == 0) ? 0 : 0.03;
      mp.PremiumMode = modes[i % 5];
      mp.PayYears = mp.PremiumMode == "single" ? 1 : 20 + i % 30;
      mp.ModalPremium = 100 + static_cast<double>(i % 50);
      mp.DurationMonths = i % 240;
      mp.PaidMonths = mp.DurationMonths + 1;
      mp.Traditional.FacePattern = faces[i % 6];
      mp.Premium = premiums[(i / 5) % 4];
      if (i % 7 == 0) mp.PremiumByPolicyYear = {mp.ModalPremium, mp.ModalPremium * 1.1};
      out.push_back(std::move(mp));
    }
    return out;
  }();
  return all;
}

void BM_Faces(benchmark::State& state) {
  const std::vector<ModelPoint>& all = records();
  std::vector<double> buf(kMonths);
  uint64_t allocs = 0;
  for (auto _ : state) {
    const uint64_t before = heapAllocs;
    for (const ModelPoint& mp : all) {
      mp.Faces(mp.DurationMonths, buf);
      benchmark::DoNotOptimize(buf.data());
    }
    allocs += heapAllocs - before;
  }
  const double recordMonths = static_cast<double>(state.iterations()) * kRecords * kMonths;
  state.counters["s/record-month"] =
      benchmark::Counter(recordMonths, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_Faces)->Unit(benchmark::kMillisecond);

void BM_PremiumAt(benchmark::State& state) {
  const std::vector<ModelPoint>& all = records();
  uint64_t allocs = 0;
  for (auto _ : state) {
    const uint64_t before = heapAllocs;
    double sum = 0;
    for (const ModelPoint& mp : all) {
      for (int64_t m = mp.DurationMonths; m < mp.DurationMonths + kMonths; m++) sum += mp.PremiumAt(m, 1000);
    }
    benchmark::DoNotOptimize(sum);
    allocs += heapAllocs - before;
  }
  const double recordMonths = static_cast<double>(state.iterations()) * kRecords * kMonths;
  state.counters["s/record-month"] =
      benchmark::Counter(recordMonths, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs"] = static_cast<double>(allocs);
}
BENCHMARK(BM_PremiumAt)->Unit(benchmark::kMillisecond);

}  // namespace
