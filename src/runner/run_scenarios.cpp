#include "runner/run_scenarios.h"

#include <algorithm>

#include "base/format.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"

namespace quorvelin::runner {

base::Result<scenarios::ScenarioList> parseScenarios(std::string_view spec) {
  base::Result<scenarios::ScenarioList> l = scenarios::ParseList(spec);
  if (!l) return base::Errorf("scenarios: %w", l.error());
  return l;
}

bool readsScenarios(const preparedLine& line, const reinsurance::Treaties* treaties) {
  const assumptions::Basis& basis = *line.basis;
  if (basis.IndexScenarios().first != nullptr) return true;
  const bool engineSet = line.engine->UsesScenarios();
  if (!basis.ScenariosFromProjection) return engineSet;
  if (!engineSet) return false;
  if (basis.ReadsScenario()) return true;
  if (treaties == nullptr) return false;
  return std::any_of(treaties->Treaties.begin(), treaties->Treaties.end(), [](const reinsurance::Treaty& t) {
    return t.Form == "modco" && t.ModcoRate.ReadsScenario();
  });
}

base::Result<std::vector<int64_t>> scenarioList(std::string_view spec, const std::vector<const preparedLine*>& lines,
                                                const projection::Settings& settings,
                                                const lineMap<TreatySetPtr>& treaties) {
  if (!settings.ScenarioRun.empty()) {
    int64_t count = 0;
    std::string file;
    if (settings.InterestRates) {
      count = static_cast<int64_t>(settings.InterestRates->Scenarios.size());
      file = settings.InterestRates->LayoutFile;
    } else if (settings.IndexLevels) {
      count = static_cast<int64_t>(settings.IndexLevels->Scenarios.size());
      file = settings.IndexLevels->LayoutFile;
    }
    base::Result<std::vector<int64_t>> nums = scenarios::ResolveList(spec, count, file);
    if (!nums) return base::Errorf("scenarios: %w", nums.error());
    return nums;
  }
  QV_ASSIGN_OR_RETURN(scenarios::ScenarioList list, parseScenarios(spec));
  std::vector<const preparedLine*> reading;
  for (const preparedLine* l : lines) {
    const reinsurance::Treaties* own = nullptr;
    if (treaties) {
      if (auto t = treaties->find(l->line.Name); t != treaties->end()) own = t->second.get();
    }
    if (readsScenarios(*l, own)) reading.push_back(l);
  }
  if (reading.empty())
    return base::New(
        "scenarios: no line in this run reads the interest rate scenarios, so every scenario would give the same "
        "results; leave scenarios blank");
  if (list.All) {
    const preparedLine& first = *reading.front();
    const int64_t count = first.engine->Scenarios();
    for (const preparedLine* l : reading) {
      if (const int64_t n = l->engine->Scenarios(); n != count)
        return base::Errorf(
            "scenarios: all is ambiguous: line %s has %d scenarios and line %s has %d; give the numbers to run",
            first.line.Name, count, l->line.Name, n);
    }
    std::vector<int64_t> all;
    for (int64_t k = 1; k <= count; ++k) all.push_back(k);
    return all;
  }
  const int64_t top = list.Numbers.empty() ? 0 : *std::max_element(list.Numbers.begin(), list.Numbers.end());
  std::vector<base::Error> missing;
  for (const preparedLine* l : reading) {
    if (const int64_t n = l->engine->Scenarios(); n < top)
      missing.push_back(base::Errorf("line %s: scenario %d is not in %s (it has %d)", l->line.Name, top,
                                     l->engine->ScenarioFile(), n));
  }
  if (!missing.empty()) return base::Join(std::move(missing));
  return list.Numbers;
}

base::Error checkAssetScenarios(const financials::Config& fin,
                                const std::map<std::string, const preparedLine*>& lines) {
  if (fin.InvestmentIncome != "asset_portfolio" || !fin.Assets || !fin.Assets->InterestRates) return {};
  const scenarios::InterestRates& pool = *fin.Assets->InterestRates;
  std::vector<base::Error> problems;
  for (const auto& [name, l] : lines) {
    const scenarios::InterestRatesPtr own = l->basis->InterestScenarios().first;
    if (own == nullptr) continue;
    if (own->LayoutSHA256 == pool.LayoutSHA256 && own->DataSHA256 == pool.DataSHA256) continue;
    problems.push_back(base::Errorf(
        "line %s reads the interest rate scenarios %s, but the asset portfolio (%s) reads %s: scenario n would be a "
        "different rate path on each side, so point both at the same scenario file",
        name, own->LayoutFile, fin.Assets->SourceFile, pool.LayoutFile));
  }
  return base::Join(std::move(problems));
}

}  // namespace quorvelin::runner
