#include "scenarios/index_levels.h"

#include <algorithm>

#include "base/format.h"
#include "yamlx/checks.h"
#include "yamlx/errors.h"
#include "yamlx/path_resolve.h"
#include "yamlx/strict_load.h"
#include "yamlx/wording.h"

namespace quorvelin::scenarios {
namespace {

// ^[A-Za-z0-9_]+$
bool indexNameOK(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

struct ParsedIndexLayout {
  detail::TableLayout table;
  std::string sha256;
};

base::Result<ParsedIndexLayout> parseIndexLayout(const std::string& path, std::string_view raw) {
  QV_TRY(detail::checkLayoutBytes(path, raw, ""));
  detail::IndexLayoutFile f;
  base::Outcome<yamlx::File> loaded = yamlx::Parse(raw, path, f);
  if (!loaded.ok()) return yamlx::Brief(loaded.error());

  ParsedIndexLayout out;
  out.table.path = path;
  out.sha256 = loaded->SHA256;
  std::vector<base::Error> errs;
  detail::buildTable(f.Table, "the index levels CSV, relative to this file", out.table, errs);
  if (f.Indices.empty()) errs.push_back(yamlx::Missing("indices", "at least one"));
  for (size_t i = 0; i < f.Indices.size(); ++i) {
    const detail::IndexEntry& e = f.Indices[i];
    const std::string key = base::Sprintf("indices[%d]", i);
    if (!e.Index) {
      errs.push_back(base::Errorf("%s: missing index (its name, such as SP500)", key));
      continue;
    }
    const std::string& name = *e.Index;
    if (!indexNameOK(name)) {
      errs.push_back(base::Errorf("%s: index %q must be letters, digits and _ only", key, name));
      continue;
    }
    if (std::find(out.table.labels.begin(), out.table.labels.end(), name) != out.table.labels.end()) {
      errs.push_back(base::Errorf("%s: index %s is listed twice", key, name));
      continue;
    }
    const double scale = e.Scale.value_or(1);
    if (e.Scale) {
      if (base::Error err = yamlx::Positive("scale", scale)) errs.push_back(base::Errorf("%s: %w", key, err));
    }
    out.table.labels.push_back(name);
    detail::addColumn(e.Column, key, out.table, errs);
    out.table.scales.push_back(scale);
  }
  QV_TRY(detail::layoutErrors(path, std::move(errs)));
  return out;
}

}  // namespace

base::Result<int> IndexLevels::IndexColumn(std::string_view name) const {
  for (size_t i = 0; i < Indices.size(); ++i) {
    if (Indices[i] == name) return static_cast<int>(i);
  }
  return base::Errorf("index %s is not in %s (it has %v)", name, LayoutFile, Indices);
}

base::Result<double> IndexLevels::TermReturn(int64_t scenario, int64_t start, int64_t term, int k) const {
  if (scenario < 1 || scenario > static_cast<int64_t>(Scenarios.size())) {
    return base::Errorf("scenario %d is not in %s (it has %d)", scenario, LayoutFile, Scenarios.size());
  }
  if (k < 0 || static_cast<size_t>(k) >= Indices.size()) {
    return base::Errorf("index column %d is not in %s", k, LayoutFile);
  }
  if (start < 0 || term < 0) {
    return base::Errorf("term from month %d for %d months: neither may be negative", start, term);
  }
  const IndexScenario& s = Scenarios[static_cast<size_t>(scenario - 1)];
  const int64_t last = s.LastMonth();
  // start + term may pass any month a scenario has: compare without adding.
  const int64_t end = start >= last || term >= last - start ? last : start + term;
  return s.Level(end, k) / s.Level(std::min(start, last), k) - 1;
}

base::Result<std::vector<double>> IndexLevels::TermLevels(int64_t scenario, int64_t start, int64_t term,
                                                          int k) const {
  QV_TRY(TermReturn(scenario, start, term, k));
  const IndexScenario& s = Scenarios[static_cast<size_t>(scenario - 1)];
  const int64_t last = s.LastMonth();
  std::vector<double> levels(static_cast<size_t>(term) + 1);
  for (int64_t i = 0; i <= term; ++i) {
    const int64_t month = start >= last || i >= last - start ? last : start + i;
    levels[static_cast<size_t>(i)] = s.Level(month, k);
  }
  return levels;
}

base::Result<IndexLevelsPtr> ParseIndexLevels(const std::string& path, std::string_view raw) {
  QV_ASSIGN_OR_RETURN(ParsedIndexLayout lay, parseIndexLayout(path, raw));
  const std::string dataPath = yamlx::Rel(path, lay.table.dataPath);
  QV_ASSIGN_OR_RETURN(detail::TableData data, detail::readTable(dataPath, "level", yamlx::Positive, lay.table));
  auto set = std::make_shared<IndexLevels>();
  set->Indices = lay.table.labels;
  set->store_ = std::move(data.store);
  const size_t n = set->store_->starts.size() - 1;
  set->Scenarios.reserve(n);
  for (size_t i = 0; i < n; ++i) set->Scenarios.emplace_back(*set->store_, i);
  set->LayoutFile = path;
  set->LayoutSHA256 = std::move(lay.sha256);
  set->DataFile = dataPath;
  set->DataSHA256 = std::move(data.sha256);
  return IndexLevelsPtr(std::move(set));
}

base::Result<IndexLevelsPtr> LoadIndexLevels(const std::string& path) {
  QV_TRY(detail::checkLayoutPath(path, ""));
  QV_ASSIGN_OR_RETURN(std::string raw, yamlx::ReadYAML(path));
  return ParseIndexLevels(path, raw);
}

std::string PairedIndexLayout(std::string_view interestLayout) {
  const size_t slash = interestLayout.rfind('/');
  const size_t dot = interestLayout.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return std::string(interestLayout) + ".index";
  }
  return std::string(interestLayout.substr(0, dot)) + ".index" + std::string(interestLayout.substr(dot));
}

IndexLevelsPtr Shift(const IndexLevelsPtr& set, int64_t months) {
  if (!set || months <= 0) return set;
  auto shifted = std::make_shared<IndexLevels>(*set);
  for (IndexScenario& s : shifted->Scenarios) s = s.Shifted(months);
  return shifted;
}

}  // namespace quorvelin::scenarios
