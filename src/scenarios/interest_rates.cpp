#include "scenarios/interest_rates.h"

#include "base/format.h"
#include "base/strconv.h"
#include "yamlx/checks.h"
#include "yamlx/errors.h"
#include "yamlx/path_resolve.h"
#include "yamlx/strict_load.h"
#include "yamlx/wording.h"

namespace quorvelin::scenarios {
namespace {

struct ParsedInterestLayout {
  detail::TableLayout table;
  std::vector<Tenor> tenors;
  RateDefinition rates;
  std::string sha256;
};

// The layout checked whole: every problem of it together behind its path.
base::Result<ParsedInterestLayout> parseInterestLayout(const std::string& path, std::string_view raw) {
  QV_TRY(detail::checkLayoutBytes(path, raw, InterestLayoutExample));
  detail::InterestLayoutFile f;
  base::Outcome<yamlx::File> loaded = yamlx::Parse(raw, path, f);
  if (!loaded.ok()) return yamlx::Brief(loaded.error());

  ParsedInterestLayout out;
  out.table.path = path;
  out.sha256 = loaded->SHA256;
  std::vector<base::Error> errs;
  detail::buildTable(f.Table, "the rates CSV, relative to this file", out.table, errs);
  if (f.Tenors.empty()) errs.push_back(yamlx::Missing("tenors", "at least one"));
  base::Result<RateDefinition> def = Definition(f.Rates);
  if (def) out.rates = *def;
  else errs.push_back(def.error());

  for (size_t i = 0; i < f.Tenors.size(); ++i) {
    const detail::TenorEntry& e = f.Tenors[i];
    const std::string key = base::Sprintf("tenors[%d]", i);
    if (!e.Tenor) {
      errs.push_back(base::Errorf("%s: missing tenor (such as 3m or 10y)", key));
      continue;
    }
    base::Result<Tenor> t = ParseTenor(*e.Tenor);
    if (!t) {
      errs.push_back(base::Errorf("%s: %w", key, t.error()));
      continue;
    }
    if (!out.tenors.empty()) {
      const Tenor& last = out.tenors.back();
      if (t->Months == last.Months) {
        errs.push_back(base::Errorf("%s: %w", key, SameTerm(last, *t)));
      } else if (t->Months < last.Months) {
        errs.push_back(base::Errorf("%s: tenor %s must be longer than %s", key, t->Label, last.Label));
      }
    }
    const double scale = e.Scale.value_or(1);
    if (e.Scale) {
      if (base::Error err = yamlx::Positive("scale", scale)) errs.push_back(base::Errorf("%s: %w", key, err));
    }
    out.table.labels.push_back(t->Label);
    out.tenors.push_back(std::move(*t));
    detail::addColumn(e.Column, key, out.table, errs);
    out.table.scales.push_back(scale);
  }
  QV_TRY(detail::layoutErrors(path, std::move(errs)));
  return out;
}

// The tenor cache: "<months>m" for every tenor of more than 0 months, and
// "<years>y" too when the months are whole years; the first tenor of a key
// keeps it.
std::shared_ptr<const std::map<std::string, int, std::less<>>> tenorCache(const std::vector<Tenor>& tenors) {
  auto index = std::make_shared<std::map<std::string, int, std::less<>>>();
  for (size_t k = 0; k < tenors.size(); ++k) {
    const int64_t months = tenors[k].Months;
    if (months <= 0) continue;
    index->emplace(base::Itoa(months) + "m", static_cast<int>(k));
    if (months % 12 == 0) index->emplace(base::Itoa(months / 12) + "y", static_cast<int>(k));
  }
  return index;
}

}  // namespace

base::Result<int> InterestRates::TenorIndex(std::string_view label) const {
  if (index_) {
    if (auto it = index_->find(label); it != index_->end()) return it->second;
  }
  return scenarios::TenorIndex(Tenors, label);
}

void InterestRates::badScenario(int64_t scenario) const {
  throw base::InternalError(base::Sprintf("scenarios: scenario %d read from %s, which has %d", scenario,
                                          LayoutFile, Scenarios.size()));
}

base::Result<InterestRatesPtr> ParseInterestRates(const std::string& path, std::string_view raw) {
  QV_ASSIGN_OR_RETURN(ParsedInterestLayout lay, parseInterestLayout(path, raw));
  const std::string dataPath = yamlx::Rel(path, lay.table.dataPath);
  QV_ASSIGN_OR_RETURN(detail::TableData data,
                      detail::readTable(dataPath, "rate", yamlx::AboveMinusOne, lay.table));
  auto set = std::make_shared<InterestRates>();
  set->Tenors = std::move(lay.tenors);
  set->Rates = lay.rates;
  set->index_ = tenorCache(set->Tenors);
  set->store_ = std::move(data.store);
  const size_t n = set->store_->starts.size() - 1;
  set->Scenarios.reserve(n);
  for (size_t i = 0; i < n; ++i) set->Scenarios.emplace_back(*set->store_, i);
  set->LayoutFile = path;
  set->LayoutSHA256 = std::move(lay.sha256);
  set->DataFile = dataPath;
  set->DataSHA256 = std::move(data.sha256);
  return InterestRatesPtr(std::move(set));
}

base::Result<InterestRatesPtr> LoadInterestRates(const std::string& path) {
  QV_TRY(detail::checkLayoutPath(path, InterestLayoutExample));
  QV_ASSIGN_OR_RETURN(std::string raw, yamlx::ReadYAML(path));
  return ParseInterestRates(path, raw);
}

base::Result<std::string> InterestDataFile(const std::string& path) {
  QV_TRY(detail::checkLayoutPath(path, InterestLayoutExample));
  QV_ASSIGN_OR_RETURN(std::string raw, yamlx::ReadYAML(path));
  QV_ASSIGN_OR_RETURN(ParsedInterestLayout lay, parseInterestLayout(path, raw));
  return yamlx::Rel(path, lay.table.dataPath);
}

InterestRatesPtr Shift(const InterestRatesPtr& set, int64_t months) {
  if (!set || months <= 0) return set;
  auto shifted = std::make_shared<InterestRates>(*set);
  for (Scenario& s : shifted->Scenarios) s = s.Shifted(months);
  return shifted;
}

}  // namespace quorvelin::scenarios
