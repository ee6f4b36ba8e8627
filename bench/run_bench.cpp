// The parallel run of a line over generated term records with a synthetic
// term loop (in force decays by deaths and lapses; premiums and claims
// follow the face), as its own process so that the peak resident set size
// belongs to that run alone:
//
//   qv_bench_run <records> <months> <threads>
//   qv_bench_run 1000000 240 8
//
// prints policy-months a second of the whole run, of the loop alone (one
// thread, the same records into one buffer), the engine's share (run less
// loop), the peak RSS and the bytes a record holds in flight; then
// Basis.For a second on the same threads, and Group over as many records.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "assumptions/varying/basis_test_inputs.h"
#include "testkit/heap_allocs.h"
#include "base/io.h"
#include "engine/buffer.h"
#include "engine/group.h"
#include "engine/run.h"

namespace {

using namespace quorvelin;
using engine::CashFlows;
using engine::Engine;
using projection::ModelPoint;

base::Result<engine::Summary> termLoop(const Engine& e, const assumptions::PolicyBasis&, CashFlows& cf,
                                       const ModelPoint& mp) {
  const int64_t n = e.Months();
  engine::reset(cf, n, projection::grpCore | projection::grpDecrements);
  const double q = 0.001 + 0.0001 * static_cast<double>(mp.IssueAge % 10);
  double inForce = mp.PolicyCount;
  for (size_t t = 0; t < static_cast<size_t>(n); ++t) {
    const double deaths = inForce * q;
    const double lapses = (inForce - deaths) * 0.005;
    cf.InForce[t] = inForce;
    cf.Deaths[t] = deaths;
    cf.Lapses[t] = lapses;
    cf.Premiums[t] = inForce * mp.Face * 0.0001;
    cf.DeathBenefits[t] = deaths * mp.Face;
    inForce = inForce - deaths - lapses;
  }
  engine::Summary s;
  s.EndInForce = inForce;
  return s;
}

ModelPoint recordOf(int64_t i, bool compressible = false) {
  ModelPoint mp;
  mp.ID = "P" + std::to_string(10'000'000 + i);
  mp.PlanCode = i % 2 ? "T10" : "T20";
  mp.Sex = i % 2 ? assumptions::Sex::Male : assumptions::Sex::Female;
  mp.IssueAge = 20 + i % 50;
  mp.Face = 50'000 + static_cast<double>(i % (compressible ? 10 : 950)) * 1000;
  mp.PolicyCount = 1;
  mp.DurationMonths = i % (compressible ? 12 : 120);
  mp.PremiumMode = "annual";
  mp.PayYears = 20;
  mp.ModalPremium = 300;
  mp.Traditional.CoverageYears = 30;
  return mp;
}

class generated final : public projection::Source {
 public:
  explicit generated(int64_t n, bool compressible = false) : n_(n), compressible_(compressible) {}
  base::Result<ModelPoint> Next() override {
    if (i_ >= n_) return std::unexpected(base::ErrEOF());
    return recordOf(i_++, compressible_);
  }

 private:
  int64_t n_;
  bool compressible_;
  int64_t i_ = 0;
};

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t records = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
  const int64_t months = argc > 2 ? std::atoll(argv[2]) : 240;
  const int64_t threads = argc > 3 ? std::atoll(argv[3]) : 8;

  assumptions::Basis b;
  b.MortalityTable = assumptions::basistest::fixedRules<std::shared_ptr<const assumptions::SelectUltimateTable>>(
      "mortality.table",
      {std::make_shared<const assumptions::SelectUltimateTable>(assumptions::SelectUltimateTable::fromRates(
          "q.csv", 0, 0, {}, std::vector<double>(121, 0.01), false))});
  auto basis = std::make_shared<const assumptions::Basis>(std::move(b));
  base::Result<Engine> built = engine::NewEngine(
      basis, projection::Config{.HorizonMonths = months,
                                .ValuationDate = base::Date::FromYMD(2024, 12, 31).value(),
                                .Product = "term",
                                .CashFlowTiming = std::nullopt});
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().Message().c_str());
    return 1;
  }
  Engine& e = *built;
  e.SetProductLoop(termLoop);

  // The loop alone, one thread, into one buffer.
  const int64_t loopRecords = std::min<int64_t>(records, 200'000);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  assumptions::PolicyBasis pb;
  auto start = std::chrono::steady_clock::now();
  double sink = 0;
  for (int64_t i = 0; i < loopRecords; ++i) {
    const ModelPoint mp = recordOf(i);
    sink += termLoop(e, pb, *cf, mp)->EndInForce;
  }
  const double loopSecs = seconds(start) * static_cast<double>(records) / static_cast<double>(loopRecords);

  // The loop alone on every thread at once: what the machine gives the
  // same work without sharing anything, the yardstick of the run's scaling.
  start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> pool;
    for (int64_t w = 0; w < threads; ++w) {
      pool.emplace_back([&e, loopRecords, w] {
        std::unique_ptr<CashFlows> own = e.NewCashFlows();
        assumptions::PolicyBasis none;
        double s = 0;
        for (int64_t i = 0; i < loopRecords / 4; ++i) s += termLoop(e, none, *own, recordOf(w + i))->EndInForce;
        if (s == 12345) std::abort();
      });
    }
  }
  const double loopAllSecs = seconds(start);
  const double loopAllRate = static_cast<double>(threads * (loopRecords / 4) * months) / loopAllSecs;

  // Heap allocations of one record's projection after warm-up, on this
  // thread: ProjectInto less the making of the record itself.
  uint64_t before = heapAllocs;
  for (int64_t i = 0; i < 1000; ++i) (void)recordOf(i);
  const uint64_t making = heapAllocs - before;
  for (int64_t i = 0; i < 100; ++i) (void)e.ProjectInto(*cf, recordOf(i));
  before = heapAllocs;
  for (int64_t i = 0; i < 1000; ++i) (void)e.ProjectInto(*cf, recordOf(i));
  const double allocsPerRecord = static_cast<double>(heapAllocs - before - making) / 1000.0;

  generated src(records);
  engine::RunOptions opts{.Workers = threads,
                          .BatchSize = 1'000,
                          .GroupBy = [](const ModelPoint& mp) { return mp.PlanCode; }};
  start = std::chrono::steady_clock::now();
  base::Result<engine::RunResult> r = e.Run({}, src, opts);
  const double runSecs = seconds(start);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().Message().c_str());
    return 1;
  }
  const double pm = static_cast<double>(records) * static_cast<double>(months);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const int64_t perRecord = engine::ModelPointBytes(recordOf(records / 2)) +
                            e.AggregateBytes() * 2 / opts.BatchSize;  // a record and its share of two groups
  std::printf("records %lld, months %lld, threads %lld\n", static_cast<long long>(records),
              static_cast<long long>(months), static_cast<long long>(threads));
  std::printf("run: %.3f s, %.1f million policy-months/s\n", runSecs, pm / runSecs / 1e6);
  std::printf("loop alone (1 thread): %.1f million policy-months/s; engine share of the run: %.3f s (run less loop / "
              "threads)\n",
              pm / loopSecs / 1e6, runSecs - loopSecs / static_cast<double>(threads));
  std::printf("loop alone on %lld threads at once: %.1f million policy-months/s\n", static_cast<long long>(threads),
              loopAllRate / 1e6);
  std::printf("heap allocations a record in ProjectInto after warm-up: %.1f\n", allocsPerRecord);
  std::printf("peak RSS %.1f MB; about %lld bytes a record in flight, %lld records in flight at most\n",
              static_cast<double>(ru.ru_maxrss) / 1024.0, static_cast<long long>(perRecord),
              static_cast<long long>(2 * threads * opts.BatchSize));

  // Basis.For on the same threads.
  const int64_t perThread = 200'000;
  std::atomic<int64_t> ok{0};
  start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> pool;
    for (int64_t w = 0; w < threads; ++w) {
      pool.emplace_back([&, w] {
        int64_t n = 0;
        for (int64_t i = 0; i < perThread; ++i) {
          ModelPoint mp = recordOf(w * perThread + i);
          if (basis->For(e.policyOf(mp))) ++n;
        }
        ok += n;
      });
    }
  }
  const double forSecs = seconds(start);
  std::printf("Basis.For: %.2f million policies/s on %lld threads (%lld resolved)\n",
              static_cast<double>(threads * perThread) / forSecs / 1e6, static_cast<long long>(threads),
              static_cast<long long>(ok.load()));

  // Grouping the same number of records, of 12,000 distinct keys.
  generated many(records, true);
  start = std::chrono::steady_clock::now();
  base::Result<engine::GroupedSource> g = e.Group(many, nullptr, nullptr);
  const double groupSecs = seconds(start);
  if (!g) {
    std::fprintf(stderr, "%s\n", g.error().Message().c_str());
    return 1;
  }
  std::printf("Group: %.2f million records/s into %lld model points\n",
              static_cast<double>(records) / groupSecs / 1e6, static_cast<long long>(g->Stats().ModelPoints));
  return sink == 12345 ? 2 : 0;
}
