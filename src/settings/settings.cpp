#include "settings/settings.h"

#include <initializer_list>
#include <unordered_map>

#include "base/fields.h"
#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "settings/settings_read.h"
#include "yamlx/checks.h"
#include "yamlx/errors.h"
#include "yamlx/extends.h"
#include "yamlx/limits.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::projection {

// `builtin:standard` under inforce_layout is a built-in layout, as the two
// legacy asset layouts are: a base file in another folder must not turn it
// into a path relative to that folder.
const std::vector<std::string> SettingsPathKeys = {
    "valuations[].file",
    "scenarios.interest",
    "scenarios.index",
    "lines_of_business[].inforce",
    "lines_of_business[].inforce_layout:builtin:standard",
    "lines_of_business[].assumptions",
    "lines_of_business[].reserves:none",
    "lines_of_business[].nonforfeiture:none",
    "lines_of_business[].ledger",
    "lines_of_business[].fund_by_deposit_year",
    "lines_of_business[].reinsurance:none",
    "lines_of_business[].reinsurance[]",
    "lines_of_business[].reinsurance[].file",
    "lines_of_business[].new_business",
    "asset_portfolios[].classes[].file",
    "asset_portfolios[].classes[].layout:builtin:legacy_holdings",
    "asset_portfolios[].classes[].assumptions",
    "asset_portfolios[].classes[].companions[].file",
    "asset_portfolios[].classes[].companions[].layout",
    "asset_portfolios[].classes[].cashflows[].file",
    "asset_portfolios[].classes[].cashflows[].layout:builtin:legacy_external_cashflows",
    "asset_portfolios[].assumptions",
    "asset_strategies[].file",
    "structure.entities",
    "structure.blocks",
    "structure.segments",
};

bool IsSafeName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string checkName(std::string_view prefix, std::string_view kind, std::string_view name, NameSet& seen,
                      ReservedTest reserved, std::vector<base::Error>& errs) {
  std::string trimmed = base::TrimSpace(name);
  if (!IsSafeName(trimmed)) {
    errs.push_back(base::Errorf("%s: %s name %q may use only letters, digits, _ and -", prefix, kind, trimmed));
  } else if (std::string why = reserved != nullptr ? reserved(trimmed) : std::string(); !why.empty()) {
    errs.push_back(base::Errorf("%s: %s name %q is reserved%s", prefix, kind, trimmed, why));
  } else if (seen.contains(trimmed)) {
    errs.push_back(base::Errorf("%s: %s name %q is used twice", prefix, kind, trimmed));
  }
  seen.insert(trimmed);
  return trimmed;
}

void checkTags(std::string_view prefix, const std::vector<std::string>& tags, std::vector<base::Error>& errs) {
  for (const std::string& tag : tags)
    if (!IsSafeName(tag)) errs.push_back(base::Errorf("%s: tag %q may use only letters, digits, _ and -", prefix, tag));
}

base::Result<std::string> pathKey(std::string_view dir, std::string_view prefix, std::string_view key,
                                  std::string_view value) {
  std::string v = base::TrimSpace(value);
  if (v.empty()) return std::unexpected(base::Errorf("%s.%s: give a file", prefix, key));
  return yamlx::Resolve(dir, v);
}

base::Result<std::string> layoutKey(std::string_view dir, std::string_view prefix, std::string_view key,
                                    std::string_view value) {
  std::string v = base::TrimSpace(value);
  if (v.starts_with("builtin:")) return v;
  return pathKey(dir, prefix, key, value);
}

bool blankKey(const std::optional<std::string>& v) { return !v || base::TrimSpace(*v).empty(); }

namespace {

std::string lineReserved(std::string_view name) {
  return base::ToLower(name) == "all" ? " for the company total" : "";
}

// The valuations: each needs a name and a file.
void readValuations(const SettingsDoc& doc, std::string_view dir, Settings& s, std::vector<base::Error>& errs) {
  NameSet seen;
  for (size_t i = 0; i < doc.Valuations.size(); ++i) {
    const ValuationDoc& v = doc.Valuations[i];
    const std::string prefix = base::Sprintf("valuations[%d]", i);
    if (blankKey(v.Name)) {
      errs.push_back(yamlx::Missing(prefix + ".name"));
      continue;
    }
    std::string name = checkName(prefix, "valuation", *v.Name, seen, nullptr, errs);
    if (blankKey(v.File)) {
      errs.push_back(yamlx::Missing(prefix + ".file", "the valuation's file"));
      continue;
    }
    s.Reporting.push_back({std::move(name), yamlx::Resolve(dir, base::TrimSpace(*v.File))});
  }
}

// The kinds of line, decided by the keys a line writes.
enum class lineKind { inforce, salesOnly, linked };

lineKind kindOfLine(const LineDoc& d) {
  if (d.NewSalesOf) return lineKind::linked;
  if (!d.Inforce && d.NewBusiness) return lineKind::salesOnly;
  return lineKind::inforce;
}

// Every required key the line lacks, as missing-key errors.
std::vector<base::Error> missingLineKeys(const LineDoc& d, lineKind kind, const std::string& prefix) {
  struct required {
    std::string_view key;
    bool present;
  };
  std::vector<required> keys;
  switch (kind) {
    case lineKind::linked:
      keys = {{"name", d.Name.has_value()}, {"new_business", d.NewBusiness.has_value()}};
      break;
    case lineKind::salesOnly:
      keys = {{"name", d.Name.has_value()},
              {"product", d.Product.has_value()},
              {"assumptions", d.Assumptions.has_value()},
              {"new_business", d.NewBusiness.has_value()}};
      break;
    case lineKind::inforce:
      keys = {{"name", d.Name.has_value()},
              {"product", d.Product.has_value()},
              {"inforce", d.Inforce.has_value()},
              {"inforce_layout", d.InforceLayout.has_value()},
              {"assumptions", d.Assumptions.has_value()}};
      break;
  }
  std::vector<base::Error> missing;
  for (const required& r : keys) {
    if (r.present) continue;
    const std::string key = prefix + "." + std::string(r.key);
    if (r.key == "product") {
      std::string codes;
      for (std::string_view code : ProductTypes) codes += (codes.empty() ? "" : ", ") + std::string(code);
      missing.push_back(yamlx::Missing(key, "one of " + codes));
    } else if (r.key == "new_business") {
      missing.push_back(yamlx::Missing(key, "a sales plan YAML: a new-sales line projects one"));
    } else {
      missing.push_back(yamlx::Missing(key));
    }
  }
  return missing;
}

// A file key's resolved path, or "" with the problem appended.
std::string linePath(std::string_view dir, const std::string& prefix, std::string_view key, const std::string& value,
                     std::vector<base::Error>& errs) {
  base::Result<std::string> p = pathKey(dir, prefix, key, value);
  if (!p) {
    errs.push_back(p.error());
    return {};
  }
  return *p;
}

// reserves and nonforfeiture: the word none (exactly), else a file.
std::string basisPath(std::string_view dir, const std::string& prefix, std::string_view key, const std::string& value,
                      std::vector<base::Error>& errs) {
  if (base::TrimSpace(value) == "none") return "none";
  return linePath(dir, prefix, key, value, errs);
}

// One line of business; nothing is added when a required key is missing.
void readLine(const LineDoc& d, const std::string& prefix, std::string_view dir, NameSet& seen, Settings& s,
              std::vector<base::Error>& errs) {
  const lineKind kind = kindOfLine(d);
  const bool linked = kind == lineKind::linked;
  const bool salesOnly = kind == lineKind::salesOnly;
  if (std::vector<base::Error> missing = missingLineKeys(d, kind, prefix); !missing.empty()) {
    for (base::Error& e : missing) errs.push_back(std::move(e));
    return;
  }
  Line line;
  line.Name = checkName(prefix, "line", *d.Name, seen, lineReserved, errs);
  const std::string parent = base::TrimSpace(d.NewSalesOf.value_or(""));
  if (linked) {
    const std::pair<std::string_view, bool> fromParent[] = {
        {"product", d.Product.has_value()},       {"inforce", d.Inforce.has_value()},
        {"inforce_layout", d.InforceLayout.has_value()}, {"ledger", d.Ledger.has_value()},
        {"keep_records", d.KeepRecords.has_value()},    {"reinsurance", d.Reinsurance.has_value()}};
    for (const auto& [key, present] : fromParent)
      if (present)
        errs.push_back(base::Errorf(
            "%s (%s): %s is not allowed on a linked new-sales line: it comes from the parent, %s (new_sales_of)", prefix,
            line.Name, key, parent));
  }
  if (d.Product) {
    if (base::Result<std::string> p = yamlx::Choice(prefix + ": product", *d.Product, ProductTypes); p)
      line.Product = *p;
    else
      errs.push_back(p.error());
  }
  if (d.Ledger && !linked) {
    if (salesOnly)
      errs.push_back(base::Errorf(
          "%s (%s): ledger is not allowed on a new-sales-only line: nothing of it is in force at the valuation date",
          prefix, line.Name));
    else
      line.Ledger = linePath(dir, prefix, "ledger", *d.Ledger, errs);
  }
  if (!blankKey(d.FundByDepositYear) && kind == lineKind::inforce)
    line.FundByDepositYear = linePath(dir, prefix, "fund_by_deposit_year", *d.FundByDepositYear, errs);
  if (d.NewBusiness) line.NewBusiness = linePath(dir, prefix, "new_business", *d.NewBusiness, errs);
  line.NewSalesOf = parent;
  if (linked && parent.empty())
    errs.push_back(base::Errorf(
        "%s: new_sales_of is blank (give the name of the in-force line whose new sales this line is)", prefix));
  line.Tags = d.Tags;
  checkTags(prefix, d.Tags, errs);
  if (!linked) {
    if (d.KeepRecords) {
      parsedKeepRules parsed = parseKeepRules(prefix, *d.KeepRecords);
      line.KeepRecords = std::move(parsed.rules);
      for (base::Error& e : parsed.errs) errs.push_back(std::move(e));
      if (salesOnly)
        errs.push_back(base::Errorf(
            "%s: keep_records is not allowed on a new-sales-only line (it has no in-force file; its sales plan's "
            "cells are not filtered)",
            prefix));
      else if (d.NewBusiness)
        errs.push_back(base::Errorf(
            "%s: keep_records is not allowed on a line with new_business (its sales plan's cells are not filtered)",
            prefix));
    }
  }
  if (d.Reserves) line.Reserves = basisPath(dir, prefix, "reserves", *d.Reserves, errs);
  if (d.Nonforfeiture) line.Nonforfeiture = basisPath(dir, prefix, "nonforfeiture", *d.Nonforfeiture, errs);
  line.AllowDuplicateIDs = d.AllowDuplicateIDs.value_or(false);
  if (line.AllowDuplicateIDs && !(kind == lineKind::inforce && productOf(line.Product).repeatPolicyIDs))
    errs.push_back(base::Errorf("%s: allow_duplicate_ids is only supported on in-force payout annuity lines", prefix));
  if (!linked)
    line.Reinsurance = buildTreatyFiles(
        d.Reinsurance, [&](std::string_view file) { return yamlx::Resolve(dir, file); }, prefix, errs);
  if (d.Inforce && !linked) line.Inforce = linePath(dir, prefix, "inforce", *d.Inforce, errs);
  if (d.InforceLayout && !linked) {
    if (base::Result<std::string> p = layoutKey(dir, prefix, "inforce_layout", *d.InforceLayout); p)
      line.InforceLayout = *p;
    else
      errs.push_back(p.error());
  }
  if (d.Assumptions) line.Assumptions = linePath(dir, prefix, "assumptions", *d.Assumptions, errs);
  s.Lines.push_back(std::move(line));
}

// The lines of business, each by its kind's rules.
void readLines(const SettingsDoc& doc, std::string_view dir, Settings& s, std::vector<base::Error>& errs) {
  NameSet seen;
  for (size_t i = 0; i < doc.Lines.size(); ++i)
    readLine(doc.Lines[i], base::Sprintf("lines_of_business[%d]", i), dir, seen, s, errs);
}

}  // namespace

base::Error inspectSettings(const std::string& path, Settings& s) {
  SettingsDoc doc;
  base::Outcome<yamlx::ExtendedFile> loaded = yamlx::LoadExtends(path, SettingsPathKeys, doc);
  if (!loaded.ok()) return loaded.error();
  const std::string dir = base::filepath::Dir(path);
  std::vector<base::Error> errs;

  if (doc.ValuationDate && !doc.ValuationDate->empty()) {
    if (base::Result<base::Date> d = yamlx::ParseDate(*doc.ValuationDate); !d) {
      errs.push_back(base::Errorf("valuation_date: %w", d.error()));
    } else {
      s.ValuationDate = *d;
      if (base::Error e = yamlx::MonthEnd("valuation_date", *d); !e.ok()) errs.push_back(e);
    }
  }
  if (doc.HorizonYears) {
    if (base::Error e = yamlx::PositiveInt("horizon_years", *doc.HorizonYears); !e.ok())
      errs.push_back(e);
    else if (*doc.HorizonYears > yamlx::MaxHorizonYears)
      errs.push_back(yamlx::OverLimit("horizon_years", *doc.HorizonYears, yamlx::MaxHorizonYears,
                                      base::Sprintf("a projection runs at most %d years", yamlx::MaxHorizonYears)));
  }
  std::string timeStep = "monthly";
  if (doc.TimeStep) {
    if (base::Result<std::string> t = yamlx::Choice("time_step", *doc.TimeStep, {"monthly"}); t)
      timeStep = *t;
    else
      errs.push_back(t.error());
  }
  if (doc.CashFlowTiming) {
    s.CashFlowTiming = *doc.CashFlowTiming;
    if (base::Error e = yamlx::Unit("cash_flow_timing", *doc.CashFlowTiming); !e.ok()) errs.push_back(e);
  }
  readValuations(doc, dir, s, errs);
  if (doc.Scenarios) readScenarios(*doc.Scenarios, dir, s, errs);
  readLines(doc, dir, s, errs);
  if (errs.empty()) {
    base::Outcome<std::vector<Line>> inherited = InheritFromParents(s.Lines);
    s.Lines = std::move(inherited.value());
    if (!inherited.ok()) errs.push_back(inherited.error());
  }
  readAssets(doc, dir, s, errs);
  for (base::Error& e : s.loadStructure(doc.Structure, dir)) errs.push_back(std::move(e));

  s.SourceFile = path;
  s.SourceFiles = loaded.value().sources;
  s.SourceSHA256 = loaded.value().file.SHA256;
  if (!errs.empty()) return base::Errorf("%s: %w", path, base::Join(std::move(errs)));
  s.HorizonYears = doc.HorizonYears.value_or(0);
  s.TimeStep = std::move(timeStep);
  s.CreatedWith = doc.CreatedWith;
  return {};
}

base::Result<Settings> LoadSettings(const std::string& path) {
  Settings s;
  if (base::Error err = inspectSettings(path, s); !err.ok()) return std::unexpected(err);
  return s;
}

base::Outcome<Settings> InspectSettings(const std::string& path) {
  Settings s;
  base::Error err = inspectSettings(path, s);
  if (err.ok()) return s;
  return {std::move(s), std::move(err)};
}

bool SalesOnly(const Line& line) { return line.Inforce.empty() && !line.NewBusiness.empty(); }

base::Outcome<std::vector<Line>> InheritFromParents(const std::vector<Line>& lines) {
  std::unordered_map<std::string, const Line*> byName;
  for (const Line& l : lines) byName.emplace(l.Name, &l);
  std::vector<Line> out = lines;
  std::vector<base::Error> errs;
  for (Line& l : out) {
    if (l.NewSalesOf.empty()) continue;
    auto it = byName.find(l.NewSalesOf);
    if (it == byName.end()) {
      errs.push_back(base::Errorf("line %s: new_sales_of names %s, which is not a line of this projection", l.Name,
                                  l.NewSalesOf));
      continue;
    }
    const Line& parent = *it->second;
    if (!parent.NewSalesOf.empty()) {
      errs.push_back(base::Errorf(
          "line %s: new_sales_of names %s, which is itself a linked new-sales line (of %s): name the in-force line",
          l.Name, parent.Name, parent.NewSalesOf));
    } else if (!parent.Inforce.empty()) {
      l.Product = parent.Product;
      l.InforceLayout = parent.InforceLayout;
      l.Reinsurance = parent.Reinsurance;
      if (l.Reserves.empty()) l.Reserves = parent.Reserves;
      if (l.Nonforfeiture.empty()) l.Nonforfeiture = parent.Nonforfeiture;
      if (l.Assumptions.empty()) l.Assumptions = parent.Assumptions;
    } else {
      errs.push_back(base::Errorf(
          "line %s: new_sales_of names %s, which is a new-sales-only line: a linked line's parent is an in-force line",
          l.Name, parent.Name));
    }
  }
  if (errs.empty()) return out;
  return {std::move(out), base::Join(std::move(errs))};
}

projection::Config Settings::Config(const Line& line) const {
  projection::Config c = RunConfig();
  c.Product = line.Product;
  return c;
}

projection::Config Settings::RunConfig() const {
  return {.HorizonMonths = HorizonYears * 12,
          .ValuationDate = ValuationDate,
          .Product = {},
          .CashFlowTiming = CashFlowTiming};
}

// ---- the shape the pages edit -------------------------------------------------------

namespace {

// A record's fields without the named ones, the rest in order.
base::FieldTable withoutFields(const base::FieldTable& table, std::initializer_list<std::string_view> names) {
  base::FieldTable out;
  for (const base::FieldInfo& f : table.fields) {
    bool drop = false;
    for (std::string_view n : names) drop = drop || f.key == n;
    if (!drop) out.fields.push_back(f);
  }
  return out;
}

const base::FieldTable& portfolioShapeTable() {
  static const base::FieldTable table = withoutFields(base::fieldTable<PortfolioDoc>(), {"holdings", "cashflows"});
  return table;
}

// A PortfolioDoc seen through the table without its retired keys.
const base::TypeDesc& portfolioShapeDesc() {
  static const base::TypeDesc desc = [] {
    base::TypeDesc d = base::typeDesc<PortfolioDoc>();
    d.fields = &portfolioShapeTable;
    return d;
  }();
  return desc;
}

const base::TypeDesc& portfolioListShapeDesc() {
  static const base::TypeDesc desc = [] {
    base::TypeDesc d = base::typeDesc<std::vector<PortfolioDoc>>();
    d.elem = &portfolioShapeDesc();
    return d;
  }();
  return desc;
}

}  // namespace

const base::FieldTable& SettingsFileShape() {
  static const base::FieldTable table = [] {
    base::FieldTable t = withoutFields(base::fieldTable<SettingsDoc>(), {"valuations"});
    for (base::FieldInfo& f : t.fields)
      if (f.key == "asset_portfolios") f.type = &portfolioListShapeDesc();
    return t;
  }();
  return table;
}

}  // namespace quorvelin::projection
