// Table lookups on the projection's innermost path: Qx of a keyed select
// table bound to one policy, and the rate of a standard grid bound to one
// policy, over issue ages and policy years. Items per second are lookups.
#include <benchmark/benchmark.h>

#include <string>

#include "assumptions/decrement_files.h"
#include "assumptions/policy.h"
#include "assumptions/standard_decl.h"
#include "assumptions/standard_files.h"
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

}  // namespace
