// The payout annuity loop over a generated book: 100,000 spia records
// (single and joint lives, periods certain, increases, cash and installment
// refunds, a sixth of them on the refund ledger) projected over 360 months
// through the engine's parallel run on 1 and 8 workers; and what a record
// allocates, through the engine's dispatch and in the loop alone.
//
//   cmake --preset release && cmake --build --preset release --target qv_bench_annuity
//   build/release/bench/qv_bench_annuity
//
// "policy_months" is the rate of policy-months projected; "allocs_per_record"
// counts heap allocations per record.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "engine/aggregate.h"
#include "engine/engine.h"
#include "engine/project.h"
#include "engine/run.h"
#include "inforce/source.h"
#include "testkit/heap_allocs.h"

namespace quorvelin::engine {
namespace {

constexpr int64_t bookRecords = 100'000;
constexpr int64_t horizon = 360;

constexpr const char* liability = R"(discount_rate: 0.04
mortality:
  table: 0.02
expenses:
  per_policy_annual: 60
)";

Engine bookEngine() {
  char path[] = "/tmp/qv_annuity_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) throw base::InternalError("annuity bench: no temporary file");
  const std::string text = liability;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw base::InternalError("annuity bench: short write");
  }
  close(fd);
  base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(path, {});
  unlink(path);
  if (!b) throw base::InternalError(b.error().Message());
  base::Result<Engine> e =
      NewEngine(std::make_shared<const assumptions::Basis>(std::move(*b)),
                Config{.HorizonMonths = horizon, .ValuationDate = std::nullopt, .Product = "spia", .CashFlowTiming = 0.5});
  if (!e) throw base::InternalError(e.error().Message());
  return std::move(*e);
}

// Record i of the book, six kinds in turn.
ModelPoint bookRecord(int64_t i) {
  ModelPoint mp;
  mp.ID = "A" + std::to_string(i);
  mp.IssueAge = 60 + i % 20;
  mp.DurationMonths = i % 120;
  mp.PolicyCount = 1 + static_cast<double>(i % 3);
  mp.PremiumMode = "single";
  mp.PayYears = 1;
  mp.ModalPremium = 150000;
  projection::AnnuityTerms& a = mp.Annuity;
  a.Form = "life";
  a.Frequency = "monthly";
  a.Payment = 500 + static_cast<double>(i % 1000);
  switch (i % 6) {
    case 0:
      break;
    case 1:
      a.CertainYears = 10 + i % 11;
      break;
    case 2:
      a.Refund = "cash_refund";
      a.COLARate = 0.03;
      break;
    case 3:
      a.Refund = "installment_refund";
      a.Frequency = "quarterly";
      a.Payment *= 3;
      break;
    case 4:
      a.Joint = true;
      a.JointIssueAge = mp.IssueAge - 3;
      a.JointSex = assumptions::Sex::Female;
      a.SurvivorPct = 1;
      a.COLARate = 0.02;
      break;
    default:  // the refund ledger
      a.Joint = true;
      a.JointIssueAge = mp.IssueAge - 3;
      a.JointSex = assumptions::Sex::Female;
      a.SurvivorPct = 0.5;
      a.Refund = i % 12 == 5 ? "cash_refund" : "installment_refund";
      break;
  }
  return mp;
}

// The records of the book, one at a time.
class bookSource final : public projection::Source {
 public:
  explicit bookSource(const std::vector<ModelPoint>& book) : book_(book) {}
  base::Result<ModelPoint> Next() override {
    if (next_ >= book_.size()) return std::unexpected(base::ErrEOF());
    return book_[next_++];
  }

 private:
  const std::vector<ModelPoint>& book_;
  size_t next_ = 0;
};

// The whole book through the engine's parallel run, into the total.
void BM_AnnuityRun(benchmark::State& state) {
  const Engine e = bookEngine();
  std::vector<ModelPoint> book;
  book.reserve(static_cast<size_t>(bookRecords));
  for (int64_t i = 0; i < bookRecords; i++) book.push_back(bookRecord(i));
  for (auto _ : state) {
    bookSource src(book);
    base::Result<RunResult> r = e.Run(std::stop_token{}, src, RunOptions{.Workers = state.range(0)});
    if (!r) {
      state.SkipWithError(r.error().Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(r->Groups.size());
  }
  const double records = static_cast<double>(bookRecords) * static_cast<double>(state.iterations());
  state.counters["policy_months"] = benchmark::Counter(records * horizon, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnnuityRun)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One worker's records through the engine's dispatch into one buffer: what
// a record allocates, the resolution of its basis included.
void BM_AnnuityDispatch(benchmark::State& state) {
  const Engine e = bookEngine();
  constexpr int64_t records = 6'000;
  std::vector<ModelPoint> book;
  for (int64_t i = 0; i < records; i++) book.push_back(bookRecord(i));
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  Aggregate g = Aggregate::New(horizon);
  uint64_t allocs = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < records; i++) {
      const uint64_t before = heapAllocs;
      base::Result<Summary> s = e.ProjectInto(*cf, book[static_cast<size_t>(i)]);
      if (!s) {
        state.SkipWithError(s.error().Message().c_str());
        return;
      }
      g.AddPolicy(*cf, *s);
      if (i >= 6) allocs += heapAllocs - before;  // once every kind has sized the scratch
    }
  }
  state.counters["allocs_per_record"] =
      static_cast<double>(allocs) / static_cast<double>((records - 6) * state.iterations());
}
BENCHMARK(BM_AnnuityDispatch)->Unit(benchmark::kMillisecond)->Iterations(1);

// The loop alone on one worker, each record's basis resolved before the
// count: what the payout annuity loop itself allocates per record.
void BM_AnnuityLoop(benchmark::State& state) {
  const Engine e = bookEngine();
  constexpr int64_t records = 6'000;
  std::vector<ModelPoint> book;
  std::vector<assumptions::PolicyBasis> bases;
  for (int64_t i = 0; i < records; i++) {
    book.push_back(bookRecord(i));
    bases.push_back(e.GetBasis().For(e.policyOf(book.back())).value());
  }
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  uint64_t allocs = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < records; i++) {
      const auto k = static_cast<size_t>(i);
      const uint64_t before = heapAllocs;
      base::Result<Summary> s = e.projectAnnuity(book[k], bases[k], *cf);
      if (i >= 6) allocs += heapAllocs - before;  // once every kind has sized the scratch
      if (!s) state.SkipWithError("a record failed");
    }
  }
  state.counters["allocs_per_record"] =
      static_cast<double>(allocs) / static_cast<double>((records - 6) * state.iterations());
}
BENCHMARK(BM_AnnuityLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quorvelin::engine
