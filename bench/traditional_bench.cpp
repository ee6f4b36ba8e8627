// The traditional monthly loop at speed. Two lines:
//
//  - generated term records: issue ages 20 to 60, 20-year term, monthly
//    premiums, a select-and-ultimate table, lapses by policy year, expenses
//    and a first-year commission; 10,000 and 100,000 records of 240 months;
//  - the public term model of ../shared/benchmarks/term10k/ read as a model
//    folder (its mortality file as a select-and-ultimate table, its lapses by
//    policy year, expenses and commission; a premium given per record):
//    10,000 new policies over 241 months.
//
// The records go through the engine's parallel run (Engine::Run: batches,
// workers, each record's basis resolution, checks, loop, horizon and present
// values, groups merged in reading order) into the company total. Reports
// policy-months a second and, on one worker, the heap allocations per record
// of the loop alone (projectTraditional on a resolved basis into a buffer
// that has seen the horizon) and of the whole projection of one record.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "engine/aggregate.h"
#include "engine/engine.h"
#include "engine/project.h"
#include "engine/run.h"
#include "inforce/source.h"

#include "testkit/heap_allocs.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvelin;
using engine::Aggregate;
using engine::Engine;
using projection::CashFlows;
using projection::ModelPoint;

// A temporary model folder, removed at the end.
class Folder {
 public:
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "qv-trad-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

struct Line {
  std::shared_ptr<const Engine> engine;
  std::vector<ModelPoint> records;
};

Engine engineOf(const fs::path& liability, int64_t months) {
  base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(liability.string(), {});
  if (!b) throw std::runtime_error(b.error().Message());
  base::Result<Engine> e = engine::NewEngine(std::make_shared<const assumptions::Basis>(std::move(*b)),
                                             projection::Config{.HorizonMonths = months,
                                                                .ValuationDate = std::nullopt,
                                                                .Product = "term",
                                                                .CashFlowTiming = 0.5});
  if (!e) throw std::runtime_error(e.error().Message());
  return std::move(*e);
}

ModelPoint termRecord(int64_t i, int64_t age, int64_t years, double face, double premium) {
  ModelPoint mp;
  mp.ID = base::Sprintf("T%d", i);
  mp.IssueAge = age;
  mp.Face = face;
  mp.PolicyCount = 1;
  mp.PremiumMode = "monthly";
  mp.PayYears = years;
  mp.ModalPremium = premium;
  mp.Traditional.CoverageYears = years;
  return mp;
}

const char* generatedLiability =
    "discount_rate: 0.04\n"
    "mortality:\n  table: q.csv\n"
    "lapse:\n  rates_by_policy_year: [0.10, 0.08, 0.06, 0.05, 0.04, 0.03]\n"
    "expenses:\n  per_policy_annual: 60\n  inflation: 0.02\n  acquisition:\n    per_policy: 300\n"
    "commissions:\n  upfront_pct_of_premium: 0.8\n";

// Issue ages 20 to 60 and a select period of 5 years over 25 policy years.
Line generatedLine(const Folder& dir, int64_t records) {
  std::ofstream table(dir / "q.csv");
  table << "issue_age,policy_year,rate\n";
  for (int a = 20; a <= 60; ++a)
    for (int y = 1; y <= 25; ++y) {
      const double select = y <= 5 ? 0.6 + 0.08 * (y - 1) : 1.0;
      table << base::Sprintf("%d,%d,%v\n", a, y, select * 0.0004 * std::exp(0.085 * (a + y - 1 - 20)));
    }
  table.close();
  std::ofstream(dir / "liability.yaml") << generatedLiability;
  Line line{std::make_shared<const Engine>(engineOf(dir / "liability.yaml", 240)), {}};
  for (int64_t i = 0; i < records; ++i) {
    const int64_t age = 20 + i % 41;
    const double face = 100000 + 25000.0 * static_cast<double>(i % 17);
    line.records.push_back(termRecord(i, age, 20, face, face * (0.00004 + 0.000004 * static_cast<double>(age - 20))));
  }
  return line;
}

std::vector<std::vector<std::string>> readCSV(const fs::path& p) {
  std::ifstream in(p);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, ',')) cells.push_back(cell);
    rows.push_back(std::move(cells));
  }
  return rows;
}

// The public model: its mortality by attained age and duration (0 to 4
// select, 5 ultimate) as rates by issue age and policy year; lapses
// max(10% - 2% a year, 2%); 300 at issue and 60 a year inflated at 1%;
// commission all of the first year's premium. Its discount curve is a zero
// curve; a flat 2% stands in for it (the engine's discount rate is flat).
Line publicTermLine(const Folder& dir) {
  const fs::path model = fs::path(QV_SOURCE_DIR) / ".." / "shared" / "benchmarks" / "term10k";
  const auto mort = readCSV(model / "mort_table.csv");
  std::map<int, std::vector<double>> byAge;
  for (size_t r = 1; r < mort.size(); ++r) {
    std::vector<double> q;
    for (size_t c = 1; c < mort[r].size(); ++c) q.push_back(std::stod(mort[r][c]));
    byAge[std::stoi(mort[r][0])] = q;
  }
  std::ofstream table(dir / "q.csv");
  table << "issue_age,policy_year,rate\n";
  for (int a = 20; a <= 59; ++a)
    for (int y = 1; y <= 21; ++y) {
      const int x = a + y - 1;
      const int d = std::min(y - 1, 5);
      table << base::Sprintf("%d,%d,%v\n", a, y, byAge.at(x).at(static_cast<size_t>(d)));
    }
  table.close();
  std::ofstream(dir / "liability.yaml")
      << "discount_rate: 0.02\n"
         "mortality:\n  table: q.csv\n"
         "lapse:\n  rates_by_policy_year: [0.10, 0.08, 0.06, 0.04, 0.02]\n"
         "expenses:\n  per_policy_annual: 60\n  inflation: 0.01\n  acquisition:\n    per_policy: 300\n"
         "commissions:\n  upfront_pct_of_premium: 1\n";
  Line line{std::make_shared<const Engine>(engineOf(dir / "liability.yaml", 241)), {}};
  const auto points = readCSV(model / "model_point_table.csv");
  for (size_t r = 1; r < points.size(); ++r) {
    const auto& p = points[r];
    const double face = std::stod(p[5]);
    ModelPoint mp = termRecord(std::stoll(p[0]), std::stoll(p[1]), std::stoll(p[3]), face, face * 0.0001);
    mp.PolicyCount = std::stod(p[4]);
    line.records.push_back(std::move(mp));
  }
  return line;
}

// The line's records, handed over one after another: the run takes them
// from memory, as a caller that has read its model points beforehand does.
class recordSource final : public projection::Source {
 public:
  explicit recordSource(std::vector<ModelPoint> records) : records_(std::move(records)) {}
  base::Result<ModelPoint> Next() override {
    if (i_ >= records_.size()) return std::unexpected(base::ErrEOF());
    return std::move(records_[i_++]);
  }

 private:
  std::vector<ModelPoint> records_;
  size_t i_ = 0;
};

// Every record through the engine's parallel run on `workers` workers in
// batches of `batch` records, into the company total. The copy of the records
// the run consumes is made outside the timing.
Aggregate runLine(benchmark::State& state, const Line& line, int workers, int batch) {
  state.PauseTiming();
  recordSource src(line.records);
  state.ResumeTiming();
  const engine::RunOptions opts{.Workers = workers, .BatchSize = batch};
  base::Result<engine::RunResult> r = line.engine->Run({}, src, opts);
  if (!r) throw std::runtime_error(r.error().Message());
  return std::move(r->Groups.at(engine::TotalKey));
}

void report(benchmark::State& state, const Line& line) {
  const double policyMonths = static_cast<double>(line.records.size()) * static_cast<double>(line.engine->Months());
  state.counters["policy_months_per_s"] =
      benchmark::Counter(policyMonths * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Generated(benchmark::State& state) {
  const Folder dir;
  const Line line = generatedLine(dir, state.range(0));
  for (auto _ : state) {
    Aggregate g = runLine(state, line, static_cast<int>(state.range(1)), 1'000);
    benchmark::DoNotOptimize(g.PV.Premiums);
  }
  report(state, line);
}
BENCHMARK(BM_Generated)
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({100000, 1})
    ->Args({100000, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PublicTerm(benchmark::State& state) {
  const Folder dir;
  const Line line = publicTermLine(dir);
  for (auto _ : state) {
    Aggregate g = runLine(state, line, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    benchmark::DoNotOptimize(g.PV.Premiums);
  }
  report(state, line);
}
BENCHMARK(BM_PublicTerm)
    ->Args({1, 1'000})
    ->Args({8, 1'000})
    ->Args({8, 250})
    ->Args({8, 125})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop alone on one worker: projectTraditional on bases resolved
// beforehand, into a buffer that has seen the horizon; its speed and heap
// allocations per record beside those of the whole projection of a record.
void BM_LoopAlone(benchmark::State& state) {
  const Folder dir;
  const Line line = generatedLine(dir, 10000);
  const Engine& e = *line.engine;
  std::vector<assumptions::PolicyBasis> bases;
  for (const ModelPoint& mp : line.records) {
    ModelPoint copy = mp;
    if (base::Error err = e.prepare(copy)) throw std::runtime_error(err.Message());
    bases.push_back(*e.GetBasis().For(e.policyOf(copy)));
  }
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  cf->mayStop = true;
  for (size_t i = 0; i < 10; ++i) benchmark::DoNotOptimize(e.projectTraditional(bases[i], line.records[i], *cf));
  uint64_t allocs = 0;
  for (auto _ : state) {
    const uint64_t before = heapAllocs;
    for (size_t i = 0; i < line.records.size(); ++i) {
      base::Result<engine::Summary> s = e.projectTraditional(bases[i], line.records[i], *cf);
      benchmark::DoNotOptimize(s);
    }
    allocs += heapAllocs - before;
  }
  const double records = static_cast<double>(line.records.size()) * static_cast<double>(state.iterations());
  state.counters["allocs_per_record"] = static_cast<double>(allocs) / records;
  report(state, line);
  uint64_t before = heapAllocs;
  for (const ModelPoint& mp : line.records) benchmark::DoNotOptimize(e.ProjectInto(*cf, mp));
  state.counters["projection_allocs_per_record"] =
      static_cast<double>(heapAllocs - before) / static_cast<double>(line.records.size());
}
BENCHMARK(BM_LoopAlone)->Unit(benchmark::kMillisecond);

}  // namespace
