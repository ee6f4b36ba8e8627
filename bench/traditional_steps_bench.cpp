// The traditional loop's optional steps at speed: 100,000 term records of
// 240 months projected on a resolved basis, plain, with post-level term
// (cohort deterioration), with extended-term elections and with three
// riders (term, accidental death and accelerated critical illness, added
// in the engine's order around the loop), on 1 and 8 threads (each thread
// its own buffer). Reports policy-months a second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "engine/buffer.h"
#include "engine/engine.h"
#include "engine/nonforfeiture.h"
#include "engine/project.h"
#include "products/traditional/reserve.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvelin;
using engine::Engine;
using projection::CashFlows;
using projection::ModelPoint;

constexpr int64_t months = 240;
constexpr int64_t records = 100000;

// Term cover of 1 at 0.0005 a month to month 240; an endowment at 0.3.
class benchETIValues final : public projection::ETIValues {
 public:
  int64_t End() const override { return 240; }
  double EndowmentNSP(int64_t k) const override { return k <= 240 ? 0.3 : 0; }
  double TermNSP(int64_t k, int64_t m) const override {
    if (m <= 0 || k >= 240) return 0;
    return 0.0005 * static_cast<double>(m < 240 - k ? m : 240 - k);
  }
};

// Cash values of 2 per 1,000 a policy month, with extended-term values.
class benchNonforfeiture final : public engine::NonforfeitureBasis {
 public:
  engine::ReserveLabel Label() const override { return {"term", "bench", "none"}; }
  base::Error PolicyValues(const ModelPoint& mp, projection::NonforfeitureSchedule& out) const override {
    for (size_t i = 0; i < out.CashValue.size(); i++)
      out.CashValue[i] = mp.Face * 0.002 * static_cast<double>(mp.DurationMonths + static_cast<int64_t>(i)) / 12;
    if (out.WantETI) out.ETI = values_;
    return {};
  }

 private:
  std::shared_ptr<const projection::ETIValues> values_ = std::make_shared<benchETIValues>();
};

enum class feature { plain, plt, eti, riders };

std::shared_ptr<const assumptions::Rider> benchRider(assumptions::Rider r, double rate, bool premium) {
  // One rule for every record: a flat table.
  assumptions::rule<assumptions::RiderRate> one;
  one.value = {.Table = std::make_shared<const assumptions::SelectUltimateTable>(assumptions::SelectUltimateTable::fromRates(
                   "r.csv", 0, 0, {}, std::vector<double>(121, rate), true)),
               .Scalar = 1,
               .Level = false,
               .Path = ""};
  assumptions::Varying<assumptions::RiderRate> v;
  v.rules = std::make_shared<const std::vector<assumptions::rule<assumptions::RiderRate>>>(
      std::vector<assumptions::rule<assumptions::RiderRate>>{std::move(one)});
  if (premium) r.Premium = v;
  else if (r.Kind == "accidental_death") r.ClaimRate = v;
  else r.Incidence = v;
  return std::make_shared<const assumptions::Rider>(std::move(r));
}

struct Line {
  std::shared_ptr<const Engine> engine;
  assumptions::PolicyBasis pb;
  std::vector<ModelPoint> records;
};

Line makeLine(feature f) {
  const fs::path dir = fs::temp_directory_path() / base::Sprintf("qv-steps-bench-%d", static_cast<int>(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream table(dir / "q.csv");
    table << "issue_age,policy_year,rate\n";
    for (int a = 20; a <= 70; ++a)
      for (int y = 1; y <= 45; ++y) {
        const double select = y <= 5 ? 0.6 + 0.08 * (y - 1) : 1.0;
        // Held at 1: the table's cells are probabilities.
        table << base::Sprintf("%d,%d,%v\n", a, y, std::min(1.0, select * 0.0004 * std::exp(0.085 * (a + y - 1 - 20))));
      }
  }
  std::ofstream(dir / "liability.yaml") << "discount_rate: 0.04\nmortality:\n  table: q.csv\n"
                                           "lapse:\n  rates_by_policy_year: [0.10, 0.08, 0.06, 0.05]\n"
                                           "expenses:\n  per_policy_annual: 60\n";
  base::Result<assumptions::Basis> b = assumptions::LoadBasisWith((dir / "liability.yaml").string(), {});
  fs::remove_all(dir);
  if (!b) throw std::runtime_error(b.error().Message());
  if (f == feature::riders) {
    b->Riders = {benchRider({.Name = "TERM", .Kind = "term", .TermYears = 10}, 1.5, true),
                 benchRider({.Name = "ADB", .Kind = "accidental_death"}, 0.0005, false),
                 benchRider({.Name = "CI", .Kind = "accelerated_ci"}, 0.002, false)};
  }
  base::Result<Engine> e = engine::NewEngine(
      std::make_shared<const assumptions::Basis>(std::move(*b)),
      projection::Config{.HorizonMonths = months, .ValuationDate = std::nullopt, .Product = "term", .CashFlowTiming = 0.5});
  if (!e) throw std::runtime_error(e.error().Message());
  if (f == feature::eti) e->SetNonforfeitureBasis(std::make_shared<benchNonforfeiture>());
  Line line{std::make_shared<const Engine>(std::move(*e)), {}, {}};
  const int64_t level = f == feature::plt ? 10 : 20;
  for (int64_t i = 0; i < records; ++i) {
    ModelPoint mp;
    mp.ID = base::Sprintf("T%d", i);
    mp.IssueAge = 20 + i % 31;
    mp.Face = 100000 + 25000.0 * static_cast<double>(i % 17);
    mp.PolicyCount = 1;
    mp.PremiumMode = "monthly";
    mp.PayYears = level;
    mp.ModalPremium = mp.Face * 0.00008;
    mp.Traditional.CoverageYears = level;
    if (f == feature::plt) mp.Traditional.PLTToAge = mp.IssueAge + 20;
    if (f == feature::riders) mp.Riders.Attached = {{"TERM", 50000}, {"ADB", mp.Face}, {"CI", 0.5}};
    line.records.push_back(std::move(mp));
  }
  base::Result<assumptions::PolicyBasis> pb = line.engine->GetBasis().For(line.engine->policyOf(line.records[0]));
  if (!pb) throw std::runtime_error(pb.error().Message());
  line.pb = std::move(*pb);
  line.pb.PaidUpLapse.ByPolicyYear = assumptions::RepeatingVector(std::vector<double>{0.02});
  if (f == feature::plt) {
    assumptions::PolicyPLT plt;
    plt.ART = {.StartAge = 20, .Rates = std::vector<double>(60, 12.0)};
    plt.Method = "cohort";
    plt.DeteriorationEffectiveness = 0.8;
    plt.JumpBasis = "gross_annual";
    plt.ExcessLapseReference = assumptions::RepeatingVector(std::vector<double>{0.05});
    line.pb.PLT = std::make_shared<const assumptions::PolicyPLT>(std::move(plt));
    line.pb.Lapse.Shock =
        std::make_shared<const assumptions::ShockLapse>(assumptions::ShockLapse{.PerJumpRatio = 0.3, .Max = 0.8});
  }
  if (f == feature::eti) {
    line.pb.ETIElection = 1;
    line.pb.ETIAmount = "face";
  }
  return line;
}

void project(benchmark::State& state, feature f) {
  static Line lines[4] = {makeLine(feature::plain), makeLine(feature::plt), makeLine(feature::eti),
                          makeLine(feature::riders)};
  const Line& line = lines[static_cast<int>(f)];
  const auto threads = static_cast<size_t>(state.range(0));
  std::atomic<int64_t> failed = 0;
  for (auto _ : state) {
    std::vector<std::jthread> workers;
    for (size_t w = 0; w < threads; w++) {
      workers.emplace_back([&line, &failed, w, threads] {
        std::unique_ptr<CashFlows> cf = line.engine->NewCashFlows();
        for (size_t i = w; i < line.records.size(); i += threads) {
          const ModelPoint& mp = line.records[i];
          if (mp.Riders.Attached.empty()) {
            if (!line.engine->projectTraditional(line.pb, mp, *cf)) failed++;
            continue;
          }
          // The engine's order around the loop for a record with riders.
          base::Result<std::shared_ptr<const projection::riderPolicy>> rp = line.engine->newRiderPolicy(mp, line.pb);
          if (!rp) {
            failed++;
            continue;
          }
          engine::newRiderFlows(cf->Riders, months, *rp);
          base::Result<engine::Summary> s = line.engine->projectTraditional(line.pb, mp, *cf);
          if (!s || line.engine->applyRiders(*cf, s->ModelPoint, line.pb)) failed++;
        }
      });
    }
  }
  if (failed > 0) state.SkipWithError("some records failed");
  state.SetItemsProcessed(state.iterations() * records * months);
}

void BM_Plain(benchmark::State& s) { project(s, feature::plain); }
void BM_PostLevelTermCohort(benchmark::State& s) { project(s, feature::plt); }
void BM_ExtendedTermElections(benchmark::State& s) { project(s, feature::eti); }
void BM_ThreeRiders(benchmark::State& s) { project(s, feature::riders); }

BENCHMARK(BM_Plain)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostLevelTermCohort)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtendedTermElections)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeRiders)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
