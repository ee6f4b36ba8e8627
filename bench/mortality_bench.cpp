// Table lookups on the projection's innermost path: Qx of a keyed select
// table bound to one policy, and the rate of a standard grid bound to one
// policy, over issue ages and policy years. Items per second are lookups.
// The mortality schedule runs 100,000 policies × 360 months per iteration;
// items per second are policy-months.
#include <benchmark/benchmark.h>

#include <string>

#include "assumptions/mortality/decrement_files.h"
#include "assumptions/mortality/experience_mortality.h"
#include "assumptions/mortality/improvement.h"
#include "assumptions/mortality/rated_ages.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/standard_files.h"
#include "base/format.h"

namespace {

using namespace quorvelin::assumptions;

// A select table by sex and smoker status, issue ages 0 to 85 by policy
// years 1 to 25 (the 25th the ultimate column).
const SelectUltimateTable& keyedSelect() {
  static const SelectUltimateTable t = [] {
    std::string csv = "sex,smoker,issue_age,policy_year,rate\n";
    for (const char* sex : {"M", "F"})
      for (const char* smoker : {"NS", "S"})
        for (int a = 0; a <= 85; a++)
          for (int y = 1; y <= 25; y++)
            csv += quorvelin::base::Sprintf("%s,%s,%d,%d,%v\n", sex, smoker, a, y, (a + y) / 2000.0);
    return readSelectUltimate("bench.csv", csv, "", "rate", 1, "", "", "").value();
  }();
  return t;
}

// A dividend scale by issue ages 0 to 80 (every 5) and policy years 1 to 30.
std::shared_ptr<const stdGrid> dividendGrid() {
  std::string csv = "issue_age,policy_year,rate\n";
  for (int a = 0; a <= 80; a += 5)
    for (int y = 1; y <= 30; y++) csv += quorvelin::base::Sprintf("%d,%d,%v\n", a, y, a + y / 100.0);
  stdTable t = parseStandardBetween("div.csv", csv, stdSpecs().scale, "interpolate", "", "hold").value();
  return t.grids.at(0);
}

void BM_QxBoundKeyedSelect(benchmark::State& state) {
  Policy p;
  p.Sex = Sex::Female;
  p.Smoker = "nonsmoker";
  p.IssueAge = 45;
  const SelectUltimateTable block = keyedSelect().ForPolicy("mortality", p).value();
  int64_t x = 20, t = 1;
  double sum = 0;
  for (auto _ : state) {
    sum += block.Qx(x, t);
    if (++t > 60) {
      t = 1;
      if (++x > 70) x = 20;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QxBoundKeyedSelect);

void BM_StdAnnualRate(benchmark::State& state) {
  Policy p;
  p.IssueAge = 42;
  const stdAnnual a = bindAnnual(dividendGrid(), 0, p);
  int64_t y = 1;
  double sum = 0;
  for (auto _ : state) {
    sum += a.rate("dividend scale", y).value();
    if (++y > 30) y = 1;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StdAnnualRate);

// An improvement scale by attained ages 0 to 120 and calendar years 2015 to 2040.
std::shared_ptr<const ImprovementScale> benchScale() {
  std::string csv = "attained_age,calendar_year,rate\n";
  for (int a = 0; a <= 120; a++)
    for (int y = 2015; y <= 2040; y++) csv += quorvelin::base::Sprintf("%d,%d,%v\n", a, y, (a % 7 + y % 5) / 1000.0);
  stdTable t = parseStandardBetween("mp.csv", csv, stdSpecs().improvement, "", "", "").value();
  return improvementScaleOf("mp.csv", t);
}

// 100,000 policies × 360 months of one schedule each: the keyed select
// table bound to the policy, the generational scale, and the monthly method
// and rating of the argument (0 exponential, 1 udd, 2 udd with 5 rated years
// grading off from 70 to 80).
void BM_MortalitySchedule(benchmark::State& state) {
  const int variant = static_cast<int>(state.range(0));
  Policy p;
  p.Sex = Sex::Male;
  p.Smoker = "nonsmoker";
  ExperienceMortality m;
  m.Table = keyedSelect().ForPolicy("mortality", p).value();
  m.Scalar = 0.9;
  m.Additive = 0.0001;
  m.Improvement = MortalityImprovement{.Scale = benchScale(), .BaseYear = 2015};
  m.Monthly = variant == 0 ? MonthlyMethod::Exponential : MonthlyMethod::UDD;
  if (variant == 2) m.RatedAgeGradeOff = RatedAgeGradeOff{70, 80};
  constexpr int policies = 100000, months = 360;
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < policies; i++) {
      const int64_t issueAge = 20 + i % 51, duration = i % 120, startMonth = i % 12;
      MortalitySchedule s = variant == 2 ? m.RatedSchedule(issueAge, 5, 2025) : m.Schedule(issueAge, 2025);
      for (int64_t k = 0; k < months; k++) {
        const MonthlyMortality r = s.Month(duration + k, 2025 + (startMonth + k) / 12);
        sum += r.Monthly;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * policies * months);
}
BENCHMARK(BM_MortalitySchedule)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
