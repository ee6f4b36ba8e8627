#include "scenarios/snapshot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

#include "base/format.h"
#include "base/strconv.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/errors.h"
#include "yamlx/extends.h"

namespace quorvelin::scenarios {

namespace {

// A curve entry of the snapshot file.
struct SnapshotCurveBlock {
  std::optional<std::string> Name{};
  std::optional<std::string> Source{};
  std::optional<std::string> Published{};
  std::optional<RatesBlock> Rates{};
  std::optional<TenorRates> Values{};
  std::optional<std::string> File{};
  std::optional<ExtrapolationBlock> Extrapolation{};

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("source", Source);
    v("published", Published);
    v("rates", Rates);
    v("values", Values, {.blank = "0", .blankclass = "rate"});
    v("file", File);
    v("extrapolation", Extrapolation);
  }
};

// A parameter entry of the snapshot file.
struct SnapshotParameterBlock {
  std::optional<std::string> Name{};
  std::optional<double> Value{};
  std::optional<std::string> Unit{};
  std::optional<std::string> Source{};

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("value", Value, {.blank = "0", .blankclass = "feature"});
    v("unit", Unit);
    v("source", Source);
  }
};

struct SnapshotFile {
  std::optional<std::string> ValuationDate{};
  std::vector<SnapshotCurveBlock> Curves{};
  std::vector<SnapshotParameterBlock> Parameters{};
  std::vector<ShockEntry> Shocks{};
  std::map<std::string, ShockSetBlock> ShockSets{};

  template <class V>
  void visitFields(V&& v) {
    v("valuation_date", ValuationDate);
    v("curves", Curves);
    v("parameters", Parameters);
    v("shocks", Shocks);
    v("shock_sets", ShockSets);
  }
};

std::vector<std::string> namesOf(const auto& list) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& item : list) names.push_back(item.Name);
  return names;
}

// The position of `name` in `list` through the index when it is current,
// else by a search in order.
template <class List>
std::optional<size_t> findNamed(const List& list, const std::shared_ptr<const std::unordered_map<std::string, size_t>>& idx,
                                std::string_view name) {
  if (idx != nullptr && idx->size() == list.size()) {
    auto it = idx->find(std::string(name));
    if (it == idx->end()) return std::nullopt;
    if (it->second < list.size() && list[it->second].Name == name) return it->second;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].Name == name) return i;
  }
  return std::nullopt;
}

void readValuationDate(const std::optional<std::string>& text, Snapshot& snap, std::vector<base::Error>& problems) {
  if (!text || text->empty()) {
    problems.push_back(yamlx::Missing("valuation_date", "YYYY-MM-DD, a month-end"));
    return;
  }
  base::Result<base::Date> d = yamlx::ParseDate(*text);
  if (!d) {
    problems.push_back(base::Errorf("valuation_date: %w", d.error()));
    return;
  }
  if (base::Error err = yamlx::MonthEnd("valuation_date", *d)) problems.push_back(err);
  snap.ValuationDate = *d;
}

void readCurves(const std::vector<SnapshotCurveBlock>& blocks, const std::string& path, Snapshot& snap,
                std::vector<base::Error>& problems) {
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const SnapshotCurveBlock& b = blocks[i];
    std::string place = base::Sprintf("curves[%d]", i);
    const std::string name = b.Name.value_or("");
    bool keep = false;
    if (name.empty()) {
      problems.push_back(base::Errorf("%s: %w", place, yamlx::Missing("name")));
    } else {
      place = base::Sprintf("curves[%d] %s", i, name);
      if (!seen.insert(name).second) problems.push_back(base::Errorf("%s: curve name %q is used twice", place, name));
      else keep = true;
    }
    NamedCurve curve;
    curve.Name = name;
    curve.Source = b.Source.value_or("");
    if (b.Published && !b.Published->empty()) {
      base::Result<base::Date> d = yamlx::ParseDate(*b.Published);
      if (d) curve.Published = *d;
      else problems.push_back(base::Errorf("%s: published: %w", place, d.error()));
    }
    base::Result<StartingCurve> starting = ReadStartingCurve(b.Values, b.File.value_or(""), b.Rates, path);
    if (!starting) {
      problems.push_back(base::Errorf("%s: %w", place, starting.error()));
    } else {
      static_cast<StartingCurve&>(curve) = std::move(*starting);
      if (b.Extrapolation) {
        base::Result<Extrapolation> e = readExtrapolation(*b.Extrapolation, curve);
        if (e) curve.Extrapolation = std::move(*e);
        else problems.push_back(base::Errorf("%s: extrapolation: %w", place, e.error()));
      }
    }
    // A curve that is named once stays findable, so that shocks on it are
    // not reported again for a problem of the curve itself.
    if (keep) snap.Curves.push_back(std::move(curve));
  }
}

void readParameters(const std::vector<SnapshotParameterBlock>& blocks, Snapshot& snap,
                    std::vector<base::Error>& problems) {
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const SnapshotParameterBlock& b = blocks[i];
    std::string place = base::Sprintf("parameters[%d]", i);
    Parameter p;
    p.Name = b.Name.value_or("");
    if (p.Name.empty()) {
      problems.push_back(base::Errorf("%s: %w", place, yamlx::Missing("name")));
    } else {
      place = base::Sprintf("parameters[%d] %s", i, p.Name);
      if (!seen.insert(p.Name).second)
        problems.push_back(base::Errorf("%s: parameter name %q is used twice", place, p.Name));
    }
    if (!b.Value) {
      problems.push_back(base::Errorf("%s: %w", place, yamlx::Missing("value")));
    } else if (!std::isfinite(*b.Value)) {
      problems.push_back(base::Errorf("%s: value is not a finite number", place));
    } else {
      p.Value = *b.Value;
    }
    if (b.Unit && !b.Unit->empty()) {
      const auto& units = ParameterUnits;
      if (std::find(std::begin(units), std::end(units), *b.Unit) == std::end(units))
        problems.push_back(base::Errorf("%s: %w", place, yamlx::ChoiceError("unit", *b.Unit, units)));
      else p.Unit = *b.Unit;
    }
    p.Source = b.Source.value_or("");
    snap.Parameters.push_back(std::move(p));
  }
}

}  // namespace

void AppendFileNumber(std::string& dst, double x) {
  if (x == 0) x = 0;  // a negative zero is written 0
  base::AppendFloat(dst, x, 'g', -1);
}

std::string FileNumber(double x) {
  std::string s;
  AppendFileNumber(s, x);
  return s;
}

const NamedCurve* Snapshot::curveNamed(std::string_view name) const {
  std::optional<size_t> i = findNamed(Curves, curveIndex_, name);
  return i ? &Curves.at(*i) : nullptr;
}

const ShockDef* Snapshot::shockNamed(std::string_view name) const {
  std::optional<size_t> i = findNamed(Shocks, shockIndex_, name);
  return i ? &Shocks.at(*i) : nullptr;
}

base::Result<const NamedCurve*> Snapshot::Curve(std::string_view name) const {
  if (const NamedCurve* c = curveNamed(name)) return c;
  return base::Errorf("no curve %q in the snapshot (curves: %s)", name, yamlx::OrList(namesOf(Curves)));
}

base::Result<const ShockDef*> Snapshot::shock(std::string_view name) const {
  if (const ShockDef* s = shockNamed(name)) return s;
  return base::Errorf("no shock %q in the snapshot (shocks: %s)", name, yamlx::OrList(namesOf(Shocks)));
}

void Snapshot::addFile(const std::string& path) {
  if (std::find(Files.begin(), Files.end(), path) == Files.end()) Files.push_back(path);
}

void Snapshot::index() {
  auto build = [](const auto& list) {
    auto idx = std::make_shared<nameIndex>();
    for (size_t i = 0; i < list.size(); ++i) idx->emplace(list[i].Name, i);  // the first of a name wins
    return std::shared_ptr<const nameIndex>(std::move(idx));
  };
  curveIndex_ = build(Curves);
  shockIndex_ = build(Shocks);
}

base::Result<Snapshot> LoadSnapshot(const std::string& path, int maxScenarios) {
  SnapshotFile file;
  yamlx::Options opts{.PathKeys = MarketPathKeys, .Moves = {}, .Layers = {}, .Dependents = {}, .Operators = false};
  base::Outcome<yamlx::Loaded> loaded = yamlx::LoadWith(path, opts, file);
  if (!loaded.ok()) return loaded.error();

  Snapshot snap;
  snap.SHA256 = loaded->File.SHA256;
  for (const std::string& source : loaded->Sources) snap.addFile(source);

  std::vector<base::Error> problems;
  readValuationDate(file.ValuationDate, snap, problems);
  readCurves(file.Curves, path, snap, problems);
  for (const yamlx::PathValue& p : loaded->Paths) {
    if (p.Key == "curves[].file") snap.addFile(p.Path);
  }
  readParameters(file.Parameters, snap, problems);
  snap.index();
  readShocks(file.Shocks, snap, problems);
  snap.index();
  readShockSets(file.ShockSets, path, snap, problems, maxScenarios);
  if (!problems.empty()) return base::Errorf("%s: %w", path, base::Join(std::move(problems)));
  snap.index();
  return snap;
}

}  // namespace quorvelin::scenarios
