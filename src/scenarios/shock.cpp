#include "scenarios/shock.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/format.h"
#include "base/strings.h"
#include "scenarios/curve.h"
#include "scenarios/interest_rates.h"
#include "scenarios/snapshot.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"
#include "yamlx/errors.h"
#include "yamlx/limits.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::scenarios {

namespace {

// The text of a scalar that reads as text (plain or quoted), else nothing.
std::optional<std::string> shockText(const yamlx::Node* n) {
  if (n == nullptr || n->Kind != yamlx::ScalarNode || n->Tag() != yamlx::ScalarTag::Str) return std::nullopt;
  return n->ScalarText();
}

// The value of a scalar written as a number (an integer or a decimal, not
// quoted), else nothing.
std::optional<double> shockNumber(const yamlx::Node* n) {
  if (n == nullptr || n->Kind != yamlx::ScalarNode) return std::nullopt;
  const yamlx::ScalarTag tag = n->Tag();
  if (tag != yamlx::ScalarTag::Int && tag != yamlx::ScalarTag::Float) return std::nullopt;
  yamlx::Decoder dec;
  double v = 0;
  if (dec.decode(*n, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Takes a parameter out of `left`, keeping the order of the others; null
// when absent.
yamlx::NodePtr takeParam(std::vector<ShockParam>& left, std::string_view key) {
  for (auto it = left.begin(); it != left.end(); ++it) {
    if (it->Key == key) {
      yamlx::NodePtr v = it->Value;
      left.erase(it);
      return v;
    }
  }
  return nullptr;
}

// Reads a required number parameter into `out`.
void takeNumber(std::vector<ShockParam>& left, std::string_view key, double& out, std::vector<base::Error>& errs) {
  yamlx::NodePtr v = takeParam(left, key);
  if (v == nullptr) {
    errs.push_back(yamlx::Missing(key));
    return;
  }
  std::optional<double> x = shockNumber(v.get());
  if (!x) {
    errs.push_back(base::Errorf("%s must be a number", key));
    return;
  }
  out = *x;
}

void readFloor(std::vector<ShockParam>& left, shockSpec& spec, std::vector<base::Error>& errs) {
  yamlx::NodePtr floor = takeParam(left, "floor");
  if (floor == nullptr) return;
  if (floor->Kind != yamlx::MapNode) {
    errs.push_back(base::Errorf("floor must be {absolute: …, share_of_initial: …}"));
    return;
  }
  for (size_t i = 0; i < floor->Keys.size(); ++i) {
    const std::string& key = floor->Keys[i];
    std::optional<double> x = shockNumber(floor->Values[i].get());
    if (!x) {
      errs.push_back(base::Errorf("floor.%s must be a number", key));
    } else if (key == "absolute") {
      spec.absoluteFloor = *x;
    } else if (key == "share_of_initial") {
      if (base::Error err = yamlx::NonNegative("floor.share_of_initial", *x)) errs.push_back(err);
      else spec.shareFloor = *x;
    } else {
      errs.push_back(base::Errorf("floor.%s is not a key (absolute, share_of_initial)", key));
    }
  }
}

void readShifts(std::vector<ShockParam>& left, shockSpec& spec, std::vector<base::Error>& errs) {
  yamlx::NodePtr shifts = takeParam(left, "shifts");
  if (shifts == nullptr || shifts->Kind != yamlx::MapNode || shifts->Keys.empty()) {
    errs.push_back(base::Errorf("shifts must be tenor: shift, for example {1y: 0.01, 10y: 0.005}"));
    return;
  }
  std::vector<std::pair<Tenor, double>> kept;
  for (size_t i = 0; i < shifts->Keys.size(); ++i) {
    const std::string& label = shifts->Keys[i];
    base::Result<Tenor> tenor = ParseTenor(label);
    if (!tenor) {
      errs.push_back(base::Errorf("shifts: %w", tenor.error()));
      continue;
    }
    std::optional<double> x = shockNumber(shifts->Values[i].get());
    if (!x) {
      errs.push_back(base::Errorf("shifts.%s must be a number", label));
      continue;
    }
    const bool repeated =
        std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.first.Months == tenor->Months; });
    if (repeated) {
      errs.push_back(base::Errorf("shifts: tenor %s is given twice", label));
      continue;
    }
    kept.emplace_back(std::move(*tenor), *x);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first.Months < b.first.Months; });
  for (auto& [tenor, shift] : kept) {
    spec.tenors.push_back(std::move(tenor));
    spec.shifts.push_back(shift);
  }
}

void readPivot(std::vector<ShockParam>& left, shockSpec& spec, std::vector<base::Error>& errs) {
  yamlx::NodePtr pivot = takeParam(left, "pivot");
  std::optional<std::string> text = shockText(pivot.get());
  if (!text) {
    errs.push_back(yamlx::Missing("pivot", "a tenor such as 10y"));
    return;
  }
  base::Result<Tenor> tenor = ParseTenor(*text);
  if (!tenor) {
    errs.push_back(base::Errorf("pivot: %w", tenor.error()));
    return;
  }
  spec.pivotMonths = tenor->Months;
}

}  // namespace

const yamlx::Node* ShockDef::Param(std::string_view key) const {
  for (const ShockParam& p : Params) {
    if (p.Key == key) return p.Value.get();
  }
  return nullptr;
}

// ---- The shift rule ----

double shockSpec::shiftAt(int64_t month) const {
  switch (rule) {
    case Rule::Parallel: return shift;
    case Rule::ByTenor: return Interpolate(tenors, shifts, month);
    case Rule::Twist:
      if (month >= pivotMonths) return longShift;
      return shortShift + (longShift - shortShift) * static_cast<double>(month) / static_cast<double>(pivotMonths);
  }
  return 0;
}

std::vector<double> shockSpec::apply(std::span<const double> spots) const {
  std::vector<double> out(spots.size());
  for (size_t m = 0; m < spots.size(); ++m) {
    const double s = spots[m];
    double r = s + shiftAt(std::max<int64_t>(static_cast<int64_t>(m), 1));
    if (absoluteFloor || shareFloor) {
      double floor = absoluteFloor ? *absoluteFloor : -HUGE_VAL;
      if (shareFloor && *shareFloor * s > floor) floor = *shareFloor * s;
      if (r < floor) r = floor;
    }
    out[m] = r;
  }
  return out;
}

base::Result<shockSpec> parseShock(const ShockDef& def) {
  shockSpec spec;
  if (def.Kind == "parallel") spec.rule = shockSpec::Rule::Parallel;
  else if (def.Kind == "by_tenor") spec.rule = shockSpec::Rule::ByTenor;
  else if (def.Kind == "twist") spec.rule = shockSpec::Rule::Twist;
  else return yamlx::ChoiceError("kind", def.Kind, ShockKinds);

  std::vector<ShockParam> left = def.Params;
  std::vector<base::Error> errs;
  readFloor(left, spec, errs);
  switch (spec.rule) {
    case shockSpec::Rule::Parallel: takeNumber(left, "shift", spec.shift, errs); break;
    case shockSpec::Rule::ByTenor: readShifts(left, spec, errs); break;
    case shockSpec::Rule::Twist:
      takeNumber(left, "short", spec.shortShift, errs);
      takeNumber(left, "long", spec.longShift, errs);
      readPivot(left, spec, errs);
      break;
  }
  for (const ShockParam& p : left) errs.push_back(base::Errorf("%s is not a key of a %s shock", p.Key, def.Kind));
  if (!errs.empty()) return base::Join(std::move(errs));
  return spec;
}

base::Result<std::vector<double>> Snapshot::shocked(const ShockDef& def, int64_t months, bool tail) const {
  if (months > yamlx::MaxMonths)
    return yamlx::OverLimit("months", months, yamlx::MaxMonths, "a curve runs at most 150 years");
  QV_ASSIGN_OR_RETURN(const NamedCurve* curve, Curve(def.Base));
  base::Result<shockSpec> spec = parseShock(def);
  if (!spec) return base::Errorf("shock %s: %w", def.Name, spec.error());
  const shockSpec& rule = *spec;
  return curve->build([&rule](std::span<const double> spots) { return rule.apply(spots); }, months, tail);
}

// ---- Shock sets ----

std::vector<std::string> ShockSet::Scenarios() const {
  std::vector<std::string> names;
  names.reserve(Shocks.size() + 1);
  if (Base) names.push_back(Curve);
  names.insert(names.end(), Shocks.begin(), Shocks.end());
  return names;
}

std::string GOESScenarioName(std::string_view set, int number) {
  for (size_t i = 0; i < std::size(GOESSets); ++i) {
    if (GOESSets[i] != set) continue;
    std::string label(GOESSetLabels[i]);
    label = base::ToLower(label.substr(0, 1)) + label.substr(1);
    if (set == "scenario_12") return "GOES " + label;
    if (!label.starts_with("the ")) label = "the " + label;
    return base::Sprintf("GOES scenario %d of %s", number, label);
  }
  throw base::InternalError(base::Sprintf("GOESScenarioName: %q is not a GOES set", set));
}

// ---- Reading ----

base::Error ShockEntry::decodeYAML(const yamlx::Node& node, yamlx::Decoder& d) {
  if (node.Kind == yamlx::NullNode) {
    Map = nullptr;
    return {};
  }
  if (node.Kind != yamlx::MapNode) return d.kindError(node, yamlx::ExpectedKind::Map);
  Map = node.clone();
  return {};
}

namespace {

// Reads one of name, base and kind of a shock entry: the text, or "" after
// reporting why there is none.
std::string shockNameKey(const yamlx::Node* entry, std::string_view key, const std::string& place,
                         std::vector<base::Error>& problems) {
  const yamlx::Node* v = entry != nullptr ? entry->Get(key) : nullptr;
  if (v == nullptr) {
    problems.push_back(base::Errorf("%s: %w", place, yamlx::Missing(key)));
    return "";
  }
  std::optional<std::string> text = shockText(v);
  if (!text || text->empty()) {
    problems.push_back(base::Errorf("%s: %s must be a name", place, key));
    return "";
  }
  return *text;
}

}  // namespace

void readShocks(std::span<const ShockEntry> entries, Snapshot& snap, std::vector<base::Error>& problems) {
  std::unordered_set<std::string> seen;
  snap.Shocks.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const yamlx::Node* entry = entries[i].Map.get();
    std::string place = base::Sprintf("shocks[%d]", i);
    ShockDef def;
    def.Name = shockNameKey(entry, "name", place, problems);
    if (!def.Name.empty()) {
      place = base::Sprintf("shocks[%d] %s", i, def.Name);
      if (!seen.insert(def.Name).second)
        problems.push_back(base::Errorf("%s: shock name %q is used twice", place, def.Name));
    }
    def.Base = shockNameKey(entry, "base", place, problems);
    def.Kind = shockNameKey(entry, "kind", place, problems);
    if (!def.Base.empty()) {
      if (base::Result<const NamedCurve*> c = snap.Curve(def.Base); !c)
        problems.push_back(base::Errorf("%s: base: %w", place, c.error()));
    }
    const bool knownKind = std::find(std::begin(ShockKinds), std::end(ShockKinds), def.Kind) != std::end(ShockKinds);
    if (!def.Kind.empty() && !knownKind)
      problems.push_back(base::Errorf("%s: %w", place, yamlx::ChoiceError("kind", def.Kind, ShockKinds)));
    if (entry != nullptr) {
      for (size_t k = 0; k < entry->Keys.size(); ++k) {
        const std::string& key = entry->Keys[k];
        if (key == "name" || key == "base" || key == "kind") continue;
        def.Params.push_back({key, entry->Values[k]});
      }
    }
    if (knownKind) {
      if (base::Result<shockSpec> spec = parseShock(def); !spec)
        problems.push_back(base::Errorf("%s: %w", place, spec.error()));
    }
    snap.Shocks.push_back(std::move(def));
  }
}

namespace {

std::string_view reservedSetOf(std::string_view name) {
  for (const ReservedSet& r : GOESReservedSets) {
    if (r.Name == name) return r.Set;
  }
  return {};
}

bool oneOf(std::span<const std::string_view> words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

}  // namespace

void readShockSets(const std::map<std::string, ShockSetBlock>& sets, std::string_view path, Snapshot& snap,
                   std::vector<base::Error>& problems, int maxScenarios) {
  for (const auto& [name, b] : sets) {
    // The set's name is text in its messages, never a format.
    auto report = [&, &name = name](const base::Error& err) {
      problems.push_back(base::Errorf("shock_sets.%s: %w", name, err));
    };
    if (name.empty()) report(base::Errorf("a shock set needs a name"));
    if (name == "shocks")
      report(base::Errorf("%q is reserved: a plan's <step>.shocks names the snapshot step's shocks: set (or every "
                          "shock); give the set another name",
                          name));
    if (snap.curveNamed(name) != nullptr) report(base::Errorf("the name %q is also a curve's: give the set another name", name));
    if (snap.shockNamed(name) != nullptr) report(base::Errorf("the name %q is also a shock's: give the set another name", name));

    ShockSet set;
    set.Name = name;
    const std::string_view reserved = reservedSetOf(name);
    auto reservedError = [&, &name = name] {
      report(base::Errorf("%q is kept for the GOES %s set: give goes: {file: <the published file>} (its set is %s)",
                          name, reserved, reserved));
    };

    if (b.File) {
      if (b.Goes || b.Shocks || b.Deterministic || b.Definition || b.Base || b.Curve)
        report(base::Errorf("give file alone: a scenario file's scenarios are read as given, with no curve, shocks, "
                            "deterministic set or GOES file beside it"));
      if (!reserved.empty()) reservedError();
      if (b.File->empty()) continue;
      set.File = yamlx::Rel(path, *b.File);
      set.Base = false;
      snap.addFile(set.File);
      if (base::Result<std::string> data = InterestDataFile(set.File)) snap.addFile(*data);
      snap.ShockSets.push_back(std::move(set));
      continue;
    }

    if (b.Goes || (!reserved.empty() && !b.Shocks && !b.Deterministic)) {
      const GOESBlock goes = b.Goes.value_or(GOESBlock{});
      const std::string given = goes.Set.value_or("");
      if (!reserved.empty() && !given.empty() && given != reserved) reservedError();
      set.GOES = true;
      if (b.Shocks || b.Deterministic || b.Definition || b.Base)
        report(base::Errorf("give goes alone: a GOES set is the published file's scenarios, not shocks or a "
                            "deterministic set"));
      if (b.Curve) report(base::Errorf("curve is not for a GOES set: it starts on the file's own curve; remove it"));
      if (goes.File && !goes.File->empty()) {
        set.GOESFile = yamlx::Rel(path, *goes.File);
        snap.addFile(set.GOESFile);
      }
      set.GOESSet = reserved.empty() ? std::string(GOESSets[0]) : std::string(reserved);
      if (!given.empty()) {
        if (!oneOf(GOESSets, given)) report(base::Errorf("goes: %w", yamlx::ChoiceError("set", given, GOESSets)));
        else set.GOESSet = given;
      }
      if (goes.StartDate && !goes.StartDate->empty()) {
        if (base::Result<base::Date> d = yamlx::ParseDate(*goes.StartDate)) set.GOESStart = *d;
        else report(base::Errorf("goes: start_date %q must be a date YYYY-MM-DD", *goes.StartDate));
      }
      set.Base = false;
      snap.ShockSets.push_back(std::move(set));
      continue;
    }

    if (!reserved.empty()) reservedError();
    if (!b.Curve || b.Curve->empty()) {
      report(yamlx::Missing("curve", "the curve the set starts from"));
    } else {
      set.Curve = *b.Curve;
      if (base::Result<const NamedCurve*> c = snap.Curve(set.Curve); !c)
        report(base::Errorf("curve: %w", c.error()));
    }
    if (!b.Shocks && !b.Deterministic) {
      report(yamlx::Missing("shocks",
                            "the snapshot's shocks on the curve, deterministic: ny7, bma_sba or a definition file, "
                            "goes: a published GOES file, or file: a scenario file"));
    } else if (b.Shocks && b.Deterministic) {
      report(base::Errorf("give either shocks or deterministic, not both"));
    } else if (b.Deterministic) {
      if (b.Base)
        report(base::Errorf("base is for a set of shocks; a deterministic set's definition says its scenarios"));
      const std::string& det = *b.Deterministic;
      if (det.empty()) {
        report(base::Errorf("deterministic: give ny7, bma_sba or a definition file"));
      } else if (oneOf(DeterministicAliases, det)) {
        set.Deterministic = det;
        if (b.Definition) {
          if (b.Definition->empty()) report(base::Errorf("definition: give a definition file"));
          else set.Definition = yamlx::Rel(path, *b.Definition);
        }
      } else {
        set.Deterministic = yamlx::Rel(path, det);
        if (b.Definition)
          report(base::Errorf(
              "definition is for deterministic: ny7 or bma_sba; deterministic: %s is already a definition file", det));
      }
      if (!set.Definition.empty()) snap.addFile(set.Definition);
      if (!set.Deterministic.empty() && !oneOf(DeterministicAliases, det)) snap.addFile(set.Deterministic);
    } else {
      const std::vector<std::string>& shocks = *b.Shocks;
      if (shocks.empty()) report(base::Errorf("shocks: name at least one of the snapshot's shocks"));
      if (b.Base) set.Base = *b.Base;
      if (b.Definition) report(base::Errorf("definition is for deterministic: ny7 or bma_sba, not a set of shocks"));
      std::unordered_set<std::string_view> listed;
      for (const std::string& s : shocks) {
        if (!listed.insert(s).second) {
          report(base::Errorf("shocks: %s is listed twice", s));
          continue;
        }
        base::Result<const ShockDef*> def = snap.shock(s);
        if (!def) {
          report(base::Errorf("shocks: %w", def.error()));
          continue;
        }
        if (!set.Curve.empty() && (*def)->Base != set.Curve)
          report(base::Errorf("shocks: %s shocks curve %s, not the set's curve %s", s, (*def)->Base, set.Curve));
      }
      set.Shocks = shocks;
      const size_t scenarios = shocks.size() + (set.Base ? 1 : 0);
      if (scenarios > static_cast<size_t>(maxScenarios))
        report(yamlx::OverLimit("scenarios", scenarios, maxScenarios, "name fewer shocks"));
    }
    snap.ShockSets.push_back(std::move(set));
  }
}

}  // namespace quorvelin::scenarios
