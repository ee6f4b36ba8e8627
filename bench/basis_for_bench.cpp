// Resolving one basis for a million policies, and shifting its scenarios.
//
// BM_BasisForMillion resolves a basis (Basis::For) for 1,000,000 generated
// policies on 1 and on 8 threads, each thread taking an equal share of the
// policies. The basis's inputs vary by class the way a priced product's do:
// the lapse list, lapse scalar, expense, commission trail and mortality
// scalar each have 20 rules keyed by plan, sex, smoker status and
// underwriting class, so a policy matches anywhere from the first rule to the
// last. items_per_second is policies resolved per second; allocs_per_policy
// counts the heap allocations of one resolution (counted on the first
// thread). The second argument adds the cash values and the death benefit:
// 0 leaves them out; 1 gives each 20 fixed rules the same way (a policy is
// handed its rule's own spec, so they add no allocation); 2 gives each one
// rule that reads a leaf per policy from the in-force record (the shares of
// face, the growth cap), which builds each policy its own spec; 3 gives
// the limited death benefit 20 rules (every fifth `none`, the others paying
// accidental deaths the full face), the accidental-death share 20 rules of
// two bands, and an endowment block with a survival schedule by plan: the
// benefit and share are the rules' own, the policy's endowment one new
// record sharing its rule's schedule.
//
// BM_ShiftScenarios shifts a basis whose universal life and policy-loans
// blocks read one set of 1,000 interest scenarios, at 120 and at 1,800
// monthly rows; the shift shares the rows, so both horizons should take the
// same time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assumptions/basis/basis.h"
#include "assumptions/blocks/cash_value.h"
#include "assumptions/blocks/death_benefit.h"
#include "assumptions/blocks/endowment.h"
#include "assumptions/blocks/limited_death_benefit.h"
#include "base/format.h"
#include "testkit/heap_allocs.h"
#include "scenarios/interest_rates.h"
#include "yamlx/decode.h"

namespace {

using namespace quorvelin;
using namespace quorvelin::assumptions;

const std::vector<std::string> kPlans = {"TERM10", "TERM20", "WL", "UL", "END"};
const std::vector<std::string> kClasses = {"preferred", "standard"};
const std::vector<std::string> kSmoker = {"nonsmoker", "smoker"};

// 20 rules over plan, sex, smoker and class: the first 19 each for one
// combination, the last for everybody else.
template <class T, class F>
Varying<T> classRules(std::string path, F&& valueOf) {
  std::vector<rule<T>> rules;
  for (int i = 0; i < 19; ++i) {
    rule<T> r;
    r.when.plans = {kPlans[static_cast<size_t>(i) % kPlans.size()]};
    r.when.sex = i % 2 == 0 ? Sex::Male : Sex::Female;
    r.when.smoker = kSmoker[static_cast<size_t>(i / 2) % 2];
    r.when.classes = {kClasses[static_cast<size_t>(i / 4) % 2]};
    r.value = valueOf(i);
    rules.push_back(std::move(r));
  }
  rule<T> last;
  last.value = valueOf(19);
  rules.push_back(std::move(last));
  Varying<T> v;
  v.path = std::move(path);
  v.rules = std::make_shared<const std::vector<rule<T>>>(std::move(rules));
  return v;
}

template <class T>
Varying<T> one(std::string path, T value) {
  rule<T> r;
  r.value = std::move(value);
  Varying<T> v;
  v.path = std::move(path);
  v.rules = std::make_shared<const std::vector<rule<T>>>(std::vector<rule<T>>{std::move(r)});
  return v;
}

// The two benefit inputs as a liability file writes them.
struct benefitsFile {
  std::optional<Varying<cashValueFile>> cash_values;
  std::optional<Varying<deathBenefitFile>> death_benefit;
  template <class V>
  void visitFields(V&& v) {
    v("cash_values", cash_values);
    v("death_benefit", death_benefit);
  }
};

// The basis with its benefit inputs: none (0), fixed rules (1) or a rule
// that reads leaves per policy (2).
const Basis& benefitsBasis(int64_t mode);

const Basis& benchBasis() {
  static const Basis b = [] {
    Basis out;
    out.MortalityTable = one("mortality.table", std::make_shared<const SelectUltimateTable>(SelectUltimateTable::fromRates(
                                                    "q.csv", 0, 0, {}, std::vector<double>(121, 0.01), false)));
    out.MortalityScalar = classRules<double>("mortality.scalar", [](int i) { return 0.8 + i / 100.0; });
    out.LapseByPolicyYear = classRules<std::vector<double>>("lapse.rates_by_policy_year", [](int i) {
      return std::vector<double>{0.1 + i / 1000.0, 0.08, 0.06, 0.05, 0.04};
    });
    out.LapseScalar = classRules<double>("lapse.scalar", [](int i) { return 1 + i / 100.0; });
    out.ExpensePerPolicyPA = classRules<double>("expenses.per_policy_annual", [](int i) { return 50.0 + i; });
    out.CommissionUpfront = one("commissions.upfront_pct_of_premium", 0.9);
    out.CommissionTrail = classRules<std::vector<double>>("commissions.trail_pct_of_premium_by_policy_year",
                                                          [](int i) { return std::vector<double>{0.05, 0.02 + i / 1e4}; });
    out.MaturityAge = one("maturity_age", 100.0);
    Chargebacks cb;
    cb.Base = one("commissions.chargebacks.base", ChargebackBase{"upfront"});
    cb.Death = one("commissions.chargebacks.death_by_policy_year", std::vector<double>{0.5, 0.25});
    out.Chargebacks = cb;
    return out;
  }();
  return b;
}

Basis withBenefits(int64_t mode) {
  Basis out = benchBasis();
  if (mode == 3) {
    out.LimitedDeathBenefit = classRules<LimitedDeathBenefit>("limited_death_benefit", [](int i) {
      if (i % 5 == 0) return LimitedDeathBenefit{};
      return LimitedDeathBenefit{.AccidentalFullFace = true,
                                 .Periods = {{.ToMonth = 12, .FaceShare = 0.3}, {.ToMonth = 24 + i, .FaceShare = 0.6}}};
    });
    out.AccidentalDeathShare = classRules<AccidentalDeathShare>("accidental_death_share", [](int i) {
      return AccidentalDeathShare{{.ToAge = 64, .Share = 0.1 + i / 1000.0}, {.ToAge = -1, .Share = 0.04}};
    });
    endowmentFile e;
    base::Error err = yamlx::Decode(
        "maturity_pct_of_face: 1\n"
        "survival_benefits:\n"
        "- {plan: END, value: [{policy_year: 5, pct_of_face: 0.1}, {policy_year: 10, pct_of_face: 0.1}]}\n"
        "- {value: []}\n",
        e);
    base::Outcome<Endowment> built = e.build(nullptr);
    if (err || built.error()) {
      std::fprintf(stderr, "%s\n", base::Join({err, built.error()}).Message().c_str());
      std::abort();
    }
    out.Endowment = std::make_shared<const Endowment>(std::move(*built));
    return out;
  }
  if (mode == 1) {
    out.CashValues = classRules<CashValueSpec>("cash_values", [](int i) {
      return CashValueSpec{.Kind = "pct_of_face", .ByPolicyYear = {0, 0.01 * i, 0.5}};
    });
    out.DeathBenefit = classRules<DeathBenefitSpec>("death_benefit", [](int i) {
      return DeathBenefitSpec{.Annual = i % 2 == 0, .ToPolicyYear = i};
    });
    return out;
  }
  benefitsFile f;
  base::Error err = yamlx::Decode(
      "cash_values: {pct_of_face: {by_policy_year: {from_inforce: cv_share, default: 0.3}}}\n"
      "death_benefit: {face_growth: {max_multiple: {from_inforce: face_cap, default: 2}}}\n",
      f);
  auto [cv, cvErr] = buildCashValues(*f.cash_values);
  auto [db, dbErr] = buildDeathBenefits(*f.death_benefit);
  if (err || cvErr || dbErr) {
    std::fprintf(stderr, "%s\n", base::Join({err, cvErr, dbErr}).Message().c_str());
    std::abort();
  }
  out.CashValues = std::move(cv);
  out.DeathBenefit = std::move(db);
  return out;
}

const Basis& benefitsBasis(int64_t mode) {
  static const Basis fixed = withBenefits(1);
  static const Basis leaves = withBenefits(2);
  static const Basis limited = withBenefits(3);
  return mode == 0 ? benchBasis() : mode == 1 ? fixed : mode == 2 ? leaves : limited;
}

const std::vector<Policy>& benchPolicies() {
  static const std::vector<Policy> ps = [] {
    std::vector<Policy> out(1'000'000);
    auto attrs = MakeAttrs({{"region", "west"}, {"channel", "bank"}, {"cv_share", "0.25"}, {"face_cap", "3"}});
    for (size_t i = 0; i < out.size(); ++i) {
      Policy& p = out[i];
      p.Sex = i % 2 == 0 ? Sex::Male : Sex::Female;
      p.IssueAge = static_cast<int>(20 + i % 50);
      p.PlanCode = kPlans[(i / 2) % kPlans.size()];
      p.Smoker = kSmoker[(i / 7) % 2];
      p.UWClass = kClasses[(i / 11) % 2];
      p.Attrs = attrs;
    }
    return out;
  }();
  return ps;
}

void BM_BasisForMillion(benchmark::State& state) {
  const Basis& b = benefitsBasis(state.range(1));
  const std::vector<Policy>& ps = benchPolicies();
  const size_t threads = static_cast<size_t>(state.range(0));
  uint64_t allocs = 0, counted = 0;
  for (auto _ : state) {
    std::vector<size_t> failed(threads);
    {
      std::vector<std::jthread> workers;
      for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
          const size_t lo = ps.size() * t / threads, hi = ps.size() * (t + 1) / threads;
          const uint64_t before = heapAllocs;
          for (size_t i = lo; i < hi; ++i) {
            base::Result<PolicyBasis> pb = b.For(ps[i]);
            if (!pb) failed[t]++;
            benchmark::DoNotOptimize(pb);
          }
          if (t == 0) {
            allocs += heapAllocs - before;
            counted += hi - lo;
          }
        });
      }
    }
    for (size_t f : failed)
      if (f != 0) state.SkipWithError("a policy failed to resolve");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(ps.size()));
  state.counters["allocs_per_policy"] = counted == 0 ? 0 : static_cast<double>(allocs) / static_cast<double>(counted);
}
BENCHMARK(BM_BasisForMillion)->ArgsProduct({{1, 8}, {0, 1, 2, 3}})->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A set of 1,000 scenarios of `months` months, written as each scenario's
// first and last month (the months between repeat the first).
scenarios::InterestRatesPtr scenarioSet(int64_t months) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / base::Sprintf("qv_basis_bench_%d", months);
  std::filesystem::create_directories(dir);
  {
    std::ofstream data(dir / "r.csv");
    data << "scenario,time,r1y,r10y\n";
    for (int s = 1; s <= 1000; ++s) data << s << ",0,0.01,0.02\n" << s << "," << months - 1 << ",0.03,0.04\n";
    std::ofstream layout(dir / "r.yaml");
    layout << "file: {path: r.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
              "tenors:\n  - {tenor: 1y, column: r1y}\n  - {tenor: 10y, column: r10y}\n";
  }
  base::Result<scenarios::InterestRatesPtr> r = scenarios::LoadInterestRates((dir / "r.yaml").string());
  std::filesystem::remove_all(dir);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().Message().c_str());
    std::abort();
  }
  return *r;
}

void BM_ShiftScenarios(benchmark::State& state) {
  scenarios::InterestRatesPtr set = scenarioSet(state.range(0));
  auto b = std::make_shared<Basis>(benchBasis());
  b->UniversalLife = UniversalLife{.InterestRates = set, .Scenario = 1};
  b->PolicyLoans = PolicyLoans{.InterestRates = set, .Scenario = 1};
  std::shared_ptr<const Basis> shared = b;
  for (auto _ : state) {
    std::shared_ptr<const Basis> late = ShiftScenarios(shared, 60);
    benchmark::DoNotOptimize(late);
  }
}
BENCHMARK(BM_ShiftScenarios)->Arg(120)->Arg(1800)->Unit(benchmark::kMicrosecond);

}  // namespace
