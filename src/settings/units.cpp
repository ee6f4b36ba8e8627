#include "settings/units.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/record_catalogue.h"
#include "platform/sha256.h"
#include "settings/settings.h"
#include "settings/structure.h"
#include "yamlx/decode.h"
#include "yamlx/extends.h"
#include "yamlx/numbers.h"

namespace quorvelin::projection {

const std::vector<std::string> UnitFields = {"plan_code", "issue_date", "issue_age", "sex",
                                             "uw_class",  "smoker",     "cohort",    "treaty"};
const std::vector<std::string> UnitBasisAttributes = {"secondary_guarantees"};

int FiscalYear(base::Date d, MonthDay yearEnd) {
  if (yearEnd.Month == 0) return d.Year();
  const bool onOrBefore = d.Month() < yearEnd.Month || (d.Month() == yearEnd.Month && d.Day() <= yearEnd.Day);
  return onOrBefore ? d.Year() : d.Year() + 1;
}

// ---- the document ---------------------------------------------------------------------
// Every key is optional so that a key written (even blank) can be told from
// one left out: the checks below word the two differently.

struct unitPartDoc;

struct unitMapDoc {
  std::optional<std::string> Field;
  std::optional<std::vector<unitPartDoc>> Of;
  WhereMap Values;  // a map of texts in file order, so "the first blank" is the file's first
  std::optional<std::string> Default;
  template <class V>
  void visitFields(V&& v) {
    v("field", Field);
    v("of", Of);
    v("values", Values);
    v("default", Default);
  }
};

struct unitBandsDoc {
  std::optional<std::string> Field;
  std::optional<std::vector<std::string>> Edges;
  std::optional<std::vector<std::string>> Labels;
  template <class V>
  void visitFields(V&& v) {
    v("field", Field);
    v("edges", Edges);
    v("labels", Labels);
  }
};

struct unitPartDoc {
  std::optional<std::string> Line;
  std::optional<std::string> IssueYear;
  std::optional<std::string> Field;
  std::optional<std::string> Attribute;
  std::optional<unitMapDoc> Map;
  std::optional<unitBandsDoc> Bands;
  std::optional<std::string> Result;
  std::optional<std::string> Basis;
  std::optional<std::string> From;
  std::optional<int64_t> Scenario;
  std::optional<std::vector<std::string>> Edges;
  std::optional<std::vector<std::string>> Labels;
  template <class V>
  void visitFields(V&& v) {
    v("line", Line);
    v("issue_year", IssueYear);
    v("field", Field);
    v("attribute", Attribute);
    v("map", Map);
    v("bands", Bands);
    v("result", Result);
    v("from", From);
    v("scenario", Scenario, {.blank = "0", .blankclass = "feature"});
    v("edges", Edges);
    v("labels", Labels);
    v("basis", Basis);
  }
};

struct unitsDoc {
  std::optional<std::string> Name;
  bool Sticky = false;
  std::vector<unitPartDoc> Key;
  std::optional<std::map<std::string, std::string>> Labels;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("sticky", Sticky);
    v("key", Key);
    v("labels", Labels);
  }
};

struct unitRulesDoc {
  std::optional<unitsDoc> Units;
  template <class V>
  void visitFields(V&& v) {
    v("units", Units);
  }
};

// ---- checking the parts ------------------------------------------------------------------

namespace {

// Whole days from 1970-01-01 (negative before), the scale date edges are on.
double unitDayNumber(base::Date d) { return static_cast<double>(base::DaysBetween(base::Date{}, d)); }

bool isUnitField(std::string_view s) { return std::find(UnitFields.begin(), UnitFields.end(), s) != UnitFields.end(); }

// The field of a map or bands part (`word`), trimmed and checked.
base::Result<std::string> unitPartField(std::string_view word, const std::optional<std::string>& field) {
  const std::string fields = base::Join(UnitFields, ", ");
  const std::string f = field ? base::TrimSpace(*field) : "";
  if (f.empty()) return base::Errorf("%s.field is required (one of %s)", word, fields);
  if (!isUnitField(f)) return base::Errorf("%s.field %q is not a field a rule can read (one of %s)", word, f, fields);
  return f;
}

// The labels of a banded part: one more than the edges, none blank. `subject`
// leads each message ("bands" or "result \"x\"").
base::Error checkUnitLabels(std::string_view subject, size_t edges, const std::vector<std::string>& labels) {
  if (labels.size() != edges + 1)
    return base::Errorf("%s: labels has %d labels: %d edges need %d", subject, labels.size(), edges, edges + 1);
  for (const std::string& l : labels)
    if (base::TrimSpace(l).empty()) return base::Errorf("%s: labels has a blank label", subject);
  return {};
}

base::Result<unitPart> checkUnitPart(const unitPartDoc& d);

base::Error checkResultPart(const unitPartDoc& d, unitPart& p) {
  p.kind = unitKind::Result;
  p.arg = base::TrimSpace(*d.Result);
  if (p.arg.empty()) return base::Errorf("result needs the name of a column");
  p.from = d.From ? base::TrimSpace(*d.From) : "";
  if (p.from.empty()) return base::Errorf("result %q needs from: the derived step that produces it", p.arg);
  p.scenario = d.Scenario.value_or(0);
  if (p.scenario < 0)
    return base::Errorf("result %q: scenario %d: a scenario number, from 1 (0 or blank: none named)", p.arg,
                        p.scenario);
  if (!d.Edges && !d.Labels) return {};
  if (!d.Edges || d.Edges->empty()) return base::Errorf("result %q: labels need edges", p.arg);
  const std::vector<std::string> labels = d.Labels.value_or(std::vector<std::string>{});
  QV_TRY(checkUnitLabels(base::Sprintf("result %q", p.arg), d.Edges->size(), labels));
  for (const std::string& e : *d.Edges) {
    base::Result<double> x = yamlx::ParseFinite(base::TrimSpace(e));
    if (!x) return base::Errorf("result %q: edges %q is not a number", p.arg, e);
    if (!p.edges.empty() && !(*x > p.edges.back()))
      return base::Errorf("result %q: edges must be increasing: %q is not above the one before", p.arg, e);
    p.edges.push_back(*x);
  }
  p.labels = labels;
  return {};
}

base::Error checkMapPart(const unitMapDoc& m, unitPart& p) {
  p.kind = unitKind::Map;
  if (m.Of) {
    if (m.Field) return base::Errorf("map has field or of, not both");
    if (m.Of->empty()) return base::Errorf("map.of lists the parts whose values are looked up");
    for (size_t i = 0; i < m.Of->size(); ++i) {
      base::Result<unitPart> sub = checkUnitPart((*m.Of)[i]);
      if (!sub) return base::Errorf("map.of[%d]: %w", i, sub.error());
      if (sub->kind == unitKind::Map || sub->kind == unitKind::Bands || sub->kind == unitKind::Result)
        return base::Errorf("map.of[%d]: a part of a map is a line, issue_year, field, attribute or basis part", i);
      p.of.push_back(std::move(*sub));
    }
  } else {
    QV_ASSIGN_OR_RETURN(p.arg, unitPartField("map", m.Field));
  }
  if (m.Values.empty()) return base::Errorf("map.values is required");
  for (const WhereEntry& kv : m.Values)
    if (base::TrimSpace(kv.Value).empty())
      return base::Errorf("map.values[%s] is blank: a unit part needs a value", kv.Column);
  for (const WhereEntry& kv : m.Values) p.values.emplace(kv.Column, kv.Value);
  if (m.Default) {
    if (base::TrimSpace(*m.Default).empty()) return base::Errorf("map.default is blank: write the value or remove it");
    p.def = *m.Default;
    p.hasDef = true;
  }
  return {};
}

base::Error checkBandsPart(const unitBandsDoc& b, unitPart& p) {
  p.kind = unitKind::Bands;
  QV_ASSIGN_OR_RETURN(p.arg, unitPartField("bands", b.Field));
  if (p.arg != "issue_date" && p.arg != "issue_age")
    return base::Errorf("bands.field %q must be issue_date or issue_age", p.arg);
  if (!b.Edges || b.Edges->empty()) return base::Errorf("bands.edges is required");
  const std::vector<std::string> labels = b.Labels.value_or(std::vector<std::string>{});
  if (labels.size() != b.Edges->size() + 1)
    return base::Errorf("bands.labels has %d labels: %d edges need %d", labels.size(), b.Edges->size(),
                        b.Edges->size() + 1);
  for (const std::string& l : labels)
    if (base::TrimSpace(l).empty()) return base::Errorf("bands.labels has a blank label");
  p.dateEdge = p.arg == "issue_date";
  for (const std::string& e : *b.Edges) {
    const std::string t = base::TrimSpace(e);
    double x = 0;
    if (p.dateEdge) {
      base::Result<base::Date> date = base::ParseISODate(t);
      if (!date) return base::Errorf("bands.edges %q is not a date (YYYY-MM-DD)", e);
      x = unitDayNumber(*date);
    } else {
      base::Result<double> n = yamlx::ParseFinite(t);
      if (!n) return base::Errorf("bands.edges %q is not a number", e);
      x = *n;
    }
    if (!p.edges.empty() && !(x > p.edges.back()))
      return base::Errorf("bands.edges must be increasing: %q is not above the one before", e);
    p.edges.push_back(x);
  }
  p.labels = labels;
  return {};
}

base::Result<unitPart> checkUnitPart(const unitPartDoc& d) {
  if (d.From && !d.Result) return base::Errorf("from goes with result");
  if (d.Scenario && !d.Result) return base::Errorf("scenario goes with result");
  if ((d.Edges || d.Labels) && !d.Result) return base::Errorf("edges and labels go with result (bands has its own)");
  const int kinds = int(d.Line.has_value()) + int(d.IssueYear.has_value()) + int(d.Field.has_value()) +
                    int(d.Attribute.has_value()) + int(d.Map.has_value()) + int(d.Bands.has_value()) +
                    int(d.Result.has_value()) + int(d.Basis.has_value());
  if (kinds != 1)
    return base::Errorf("a part has exactly one of line, issue_year, field, attribute, map, bands, result, basis");
  unitPart p;
  if (d.Basis) {
    p.kind = unitKind::Basis;
    p.arg = base::TrimSpace(*d.Basis);
    if (std::find(UnitBasisAttributes.begin(), UnitBasisAttributes.end(), p.arg) == UnitBasisAttributes.end())
      return base::Errorf("basis %q is not an attribute of a line's basis a rule can read (one of %s)", p.arg,
                          base::Join(UnitBasisAttributes, ", "));
  } else if (d.Result) {
    QV_TRY(checkResultPart(d, p));
  } else if (d.Line) {
    p.kind = unitKind::Line;
    p.arg = base::TrimSpace(*d.Line);
    if (p.arg != "name" && p.arg != "product") return base::Errorf("line %q must be name or product", p.arg);
  } else if (d.IssueYear) {
    p.kind = unitKind::IssueYear;
    p.arg = base::TrimSpace(*d.IssueYear);
    if (p.arg != "calendar" && p.arg != "fiscal")
      return base::Errorf("issue_year %q must be calendar or fiscal", p.arg);
  } else if (d.Field) {
    p.kind = unitKind::Field;
    p.arg = base::TrimSpace(*d.Field);
    if (!isUnitField(p.arg))
      return base::Errorf("field %q is not a field a rule can read (one of %s)", p.arg, base::Join(UnitFields, ", "));
  } else if (d.Attribute) {
    p.kind = unitKind::Attribute;
    p.arg = base::TrimSpace(*d.Attribute);
    if (p.arg.empty()) return base::Errorf("attribute needs the name of a layout attribute");
  } else if (d.Map) {
    QV_TRY(checkMapPart(*d.Map, p));
  } else {
    QV_TRY(checkBandsPart(*d.Bands, p));
  }
  return p;
}

bool unitFiscalPart(const unitPart& p) { return p.kind == unitKind::IssueYear && p.arg == "fiscal"; }

}  // namespace

base::Result<UnitRules> buildUnitRules(unitRulesDoc& doc) {
  if (!doc.Units) return base::Errorf("units is required");
  unitsDoc& units = *doc.Units;
  UnitRules u;
  u.Name = units.Name ? base::TrimSpace(*units.Name) : "";
  if (u.Name.empty()) return base::Errorf("units.name is required: it names the grouping in the output files");
  if (units.Key.empty()) return base::Errorf("units.key is required: list the parts of the unit label");
  u.sticky_ = units.Sticky;
  u.labels_ = units.Labels;
  for (size_t i = 0; i < units.Key.size(); ++i) {
    base::Result<unitPart> p = checkUnitPart(units.Key[i]);
    if (!p) return base::Errorf("units.key[%d]: %w", i, p.error());
    if (unitFiscalPart(*p) || std::any_of(p->of.begin(), p->of.end(), unitFiscalPart)) u.fiscal_ = true;
    u.parts_.push_back(std::move(*p));
  }
  return u;
}

base::Result<UnitRules> LoadUnitRules(const std::string& path) {
  unitRulesDoc doc;
  base::Outcome<yamlx::Loaded> loaded = yamlx::LoadWith(path, yamlx::Options{}, doc);
  if (!loaded.ok()) return loaded.error();
  base::Result<UnitRules> u = buildUnitRules(doc);
  if (!u) return base::Errorf("%s: %w", path, u.error());
  u->Path = path;
  u->SHA256 = loaded->File.SHA256;
  return u;
}

base::Result<UnitRules> ParseUnitRules(std::string_view bytes, const std::string& path) {
  unitRulesDoc doc;
  if (base::Error err = yamlx::Decode(bytes, doc)) return base::Errorf("%s: %w", path, err);
  base::Result<UnitRules> u = buildUnitRules(doc);
  if (!u) return base::Errorf("%s: %w", path, u.error());
  u->Path = path;
  u->SHA256 = platform::SHA256Hex(bytes);
  return u;
}

// ---- forming a unit ----------------------------------------------------------------------

namespace {

// The text of one of UnitFields for the record; empty when it has none.
std::string unitFieldText(const ModelPoint& mp, std::string_view field) {
  if (field == "plan_code") return mp.PlanCode;
  if (field == "issue_date") return mp.IssueDate ? mp.IssueDate->String() : std::string();
  if (field == "issue_age") return base::Itoa(mp.IssueAge);
  if (field == "sex") return mp.Sex == assumptions::Sex::Female ? "F" : "M";
  if (field == "uw_class") return mp.UWClass;
  if (field == "smoker") return mp.Smoker;
  if (field == "cohort") return mp.Cohort;
  if (field == "treaty") return mp.Treaty;
  return {};
}

std::string unitPartName(const unitPart& p);

// A map's source in messages: its field, or its parts' names.
std::string unitMapSource(const unitPart& p) {
  if (p.of.empty()) return p.arg;
  std::vector<std::string> names;
  for (const unitPart& o : p.of) names.push_back(unitPartName(o));
  return base::Join(names, " / ");
}

std::string unitPartName(const unitPart& p) {
  switch (p.kind) {
    case unitKind::Line: return "line: " + p.arg;
    case unitKind::IssueYear: return "issue_year: " + p.arg;
    case unitKind::Field: return "field: " + p.arg;
    case unitKind::Attribute: return "attribute: " + p.arg;
    case unitKind::Map: return "map: " + unitMapSource(p);
    case unitKind::Bands: return "bands: " + p.arg;
    case unitKind::Basis: return "basis: " + p.arg;
    case unitKind::Result: {
      std::string s = "result: " + p.arg + " from " + p.from;
      if (p.scenario > 0) s += " scenario " + base::Itoa(p.scenario);
      return s;
    }
  }
  return {};
}

// The label of the band x falls in: the number of edges at or below x (an x
// on an edge belongs to the band above it), or, `below` only, strictly below
// (on an edge: the band below it).
const std::string& unitBandLabel(const unitPart& p, double x, bool strictlyBelow) {
  auto at = strictlyBelow ? std::lower_bound(p.edges.begin(), p.edges.end(), x)
                          : std::upper_bound(p.edges.begin(), p.edges.end(), x);
  return p.labels.at(static_cast<size_t>(at - p.edges.begin()));
}

bool unitSGBasis(const unitPart& p, const Line* line) {
  return line != nullptr && p.arg == "secondary_guarantees" && line->SecondaryGuarantees;
}

// The record's text for a part inside a map's `of`: empty when it has none.
std::string unitOfText(const unitPart& p, const ModelPoint& mp, const Line* line, MonthDay yearEnd) {
  switch (p.kind) {
    case unitKind::Line:
      if (line == nullptr) return {};
      return p.arg == "product" ? line->Product : line->Name;
    case unitKind::IssueYear:
      if (!mp.IssueDate) return {};
      return base::Itoa(p.arg == "fiscal" ? FiscalYear(*mp.IssueDate, yearEnd) : mp.IssueDate->Year());
    case unitKind::Field: return unitFieldText(mp, p.arg);
    case unitKind::Attribute: {
      if (!mp.Attrs) return {};
      auto it = mp.Attrs->find(p.arg);
      return it == mp.Attrs->end() ? std::string() : base::TrimSpace(it->second);
    }
    case unitKind::Basis: return unitSGBasis(p, line) ? "yes" : "no";
    case unitKind::Map:
    case unitKind::Bands:
    case unitKind::Result: break;  // refused inside a map when the rules were built
  }
  return {};
}

base::Result<std::string> unitPartText(const unitPart& p, const ModelPoint& mp, const Line* line, MonthDay yearEnd,
                                       const UnitResults* results) {
  switch (p.kind) {
    case unitKind::Line: {
      std::string s = unitOfText(p, mp, line, yearEnd);
      if (s.empty()) return base::Errorf("no unit: the line's %s is blank", p.arg);
      return s;
    }
    case unitKind::IssueYear:
      if (!mp.IssueDate) return base::Errorf("no unit: the record has no issue date (issue_year %s)", p.arg);
      return unitOfText(p, mp, line, yearEnd);
    case unitKind::Field: {
      std::string s = unitFieldText(mp, p.arg);
      if (s.empty()) return base::Errorf("no unit: the record has no %s", p.arg);
      return s;
    }
    case unitKind::Attribute: {
      std::string s = unitOfText(p, mp, line, yearEnd);
      if (s.empty()) return base::Errorf("no unit: the record has no %s attribute", p.arg);
      return s;
    }
    case unitKind::Map: {
      std::string key;
      if (p.of.empty()) {
        key = unitFieldText(mp, p.arg);
        if (key.empty()) return base::Errorf("no unit: the record has no %s to map", p.arg);
      } else {
        for (size_t i = 0; i < p.of.size(); ++i) {
          std::string s = unitOfText(p.of[i], mp, line, yearEnd);
          if (s.empty()) return base::Errorf("no unit: the record has no value for %s to map", unitPartName(p.of[i]));
          if (i > 0) key += '/';
          key += s;
        }
      }
      auto it = p.values.find(key);
      if (it != p.values.end()) return it->second;
      if (p.hasDef) return p.def;
      return base::Errorf("no unit: %s %q is not in the map", unitMapSource(p), key);
    }
    case unitKind::Bands: {
      double x = 0;
      if (p.dateEdge) {
        if (!mp.IssueDate) return base::Errorf("no unit: the record has no issue date (bands)");
        x = unitDayNumber(*mp.IssueDate);
      } else {
        x = static_cast<double>(mp.IssueAge);
      }
      return unitBandLabel(p, x, false);
    }
    case unitKind::Result: {
      std::string text;
      if (results != nullptr) {
        auto ref = results->find(ResultRef{p.arg, p.from, p.scenario});
        if (ref != results->end()) {
          auto rec = ref->second.find(mp.ID);
          if (rec != ref->second.end()) text = base::TrimSpace(rec->second);
        }
      }
      if (text.empty()) return base::Errorf("no %s for record %s from %s", p.arg, mp.ID, p.from);
      if (p.edges.empty()) return text;
      base::Result<double> x = yamlx::ParseFinite(text);
      if (!x)
        return base::Errorf("no unit: %s %q of record %s from %s is not a finite number", p.arg, text, mp.ID, p.from);
      return unitBandLabel(p, *x, true);
    }
    case unitKind::Basis: return unitOfText(p, mp, line, yearEnd);
  }
  return std::string();
}

}  // namespace

base::Result<std::string> UnitRules::Label(const ModelPoint& mp, const Line* line, MonthDay yearEnd,
                                           const UnitResults* results) const {
  std::string unit;
  for (size_t i = 0; i < parts_.size(); ++i) {
    QV_ASSIGN_OR_RETURN(std::string text, unitPartText(parts_[i], mp, line, yearEnd, results));
    if (text.find('/') != std::string::npos)
      return base::Errorf(
          "no unit: part %d (%s) has the value %q, which contains \"/\" (the character that joins a unit's parts)",
          i + 1, unitPartName(parts_[i]), text);
    if (i > 0) unit += '/';
    unit += text;
  }
  return unit;
}

std::vector<ResultRef> UnitRules::Needs() const {
  std::vector<ResultRef> refs;
  for (const unitPart& p : parts_) {
    if (p.kind != unitKind::Result) continue;
    ResultRef r{p.arg, p.from, p.scenario};
    if (std::find(refs.begin(), refs.end(), r) == refs.end()) refs.push_back(std::move(r));
  }
  return refs;
}

std::string UnitRules::Basis() const {
  std::vector<std::string> steps;
  for (const ResultRef& r : Needs())
    if (std::find(steps.begin(), steps.end(), r.From) == steps.end()) steps.push_back(r.From);
  if (steps.empty()) return "fields";
  return "result:" + base::Join(steps, ",");
}

base::Error UnitRules::CheckStickyLine(const InforceLayout* layout, const Line& line) const {
  if (!sticky_) return {};
  if (layout != nullptr && layout->Layout().Maps("id")) return {};
  return base::Errorf("line %s has no policy number column: sticky groups need one", line.Name);
}

std::string Words(const UnitRules* u, std::string_view unit) {
  if (u != nullptr && u->labels_) {
    auto it = u->labels_->find(std::string(unit));
    if (it != u->labels_->end()) return it->second;
  }
  return base::ReplaceAll(unit, "_", " ");
}

std::optional<std::map<std::string, std::string>> Labels(const UnitRules* u) {
  if (u == nullptr) return std::nullopt;
  return u->labels_;
}

// ---- the engine's binding ------------------------------------------------------------------

struct unitBinding {
  std::shared_ptr<const UnitRules> rules;
  Line line;
  MonthDay yearEnd;
  std::shared_ptr<const UnitResults> results;  // null: none
};

std::shared_ptr<const unitBinding> BindUnitRules(std::shared_ptr<const UnitRules> rules, const Line& line,
                                                 MonthDay yearEnd, std::shared_ptr<const UnitResults> results) {
  if (!rules) return nullptr;
  return std::make_shared<const unitBinding>(unitBinding{std::move(rules), line, yearEnd, std::move(results)});
}

base::Result<std::string> UnitOf(const unitBinding* binding, const ModelPoint& mp) {
  if (binding == nullptr) return std::string();
  return binding->rules->Label(mp, &binding->line, binding->yearEnd, binding->results.get());
}

std::optional<UnitCheck> UnitCheckOf(std::shared_ptr<const unitBinding> binding) {
  if (!binding) return std::nullopt;
  return UnitCheck{std::string(UnitRulesConsumer), [b = std::move(binding)](const ModelPoint& mp) -> base::Error {
                     base::Result<std::string> unit = UnitOf(b.get(), mp);
                     return unit ? base::Error() : unit.error();
                   }};
}

}  // namespace quorvelin::projection
