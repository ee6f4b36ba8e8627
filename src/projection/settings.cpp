#include "projection/settings.h"

#include <initializer_list>

#include "base/fields.h"
#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "projection/settings_read.h"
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

namespace {

std::string lineReserved(std::string_view name) {
  return base::ToLower(name) == "all" ? " for the company total" : "";
}

bool blankText(const std::optional<std::string>& v) { return !v || base::TrimSpace(*v).empty(); }

// The valuations: each needs a name and a file.
void readValuations(const SettingsDoc& doc, std::string_view dir, Settings& s, std::vector<base::Error>& errs) {
  NameSet seen;
  for (size_t i = 0; i < doc.Valuations.size(); ++i) {
    const ValuationDoc& v = doc.Valuations[i];
    const std::string prefix = base::Sprintf("valuations[%d]", i);
    if (blankText(v.Name)) {
      errs.push_back(yamlx::Missing(prefix + ".name"));
      continue;
    }
    std::string name = checkName(prefix, "valuation", *v.Name, seen, nullptr, errs);
    if (blankText(v.File)) {
      errs.push_back(yamlx::Missing(prefix + ".file", "the valuation's file"));
      continue;
    }
    s.Reporting.push_back({std::move(name), yamlx::Resolve(dir, base::TrimSpace(*v.File))});
  }
}

// The lines of business: their names and tags.
void readLines(const SettingsDoc& doc, Settings& s, std::vector<base::Error>& errs) {
  NameSet seen;
  for (size_t i = 0; i < doc.Lines.size(); ++i) {
    const LineDoc& d = doc.Lines[i];
    const std::string prefix = base::Sprintf("lines_of_business[%d]", i);
    Line line;
    line.Name = checkName(prefix, "line", d.Name.value_or(""), seen, lineReserved, errs);
    line.Tags = d.Tags;
    checkTags(prefix, d.Tags, errs);
    s.Lines.push_back(std::move(line));
  }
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
  readLines(doc, s, errs);
  readAssets(doc, dir, s, errs);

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
