// The model's projection file: what a projection covers (valuation date,
// horizon, timing, lines of business, asset portfolios and strategies,
// scenario files, valuations, company structure).
//
//   QV_ASSIGN_OR_RETURN(Settings s, LoadSettings("model/projection.yaml"));
//   Config c = s.Config(s.Lines[0]);   // the engine configuration of a line
//
//   base::Outcome<Settings> page = InspectSettings(path);   // a page showing a bad file
//   if (!page.ok()) show(page.error());   // every problem of the file, one per line
//   page.value().Reporting ...            // what could be read
//
// Every problem of the file is reported together, in the order the sections
// are read (valuations, scenarios, lines, assets, structure), as one error
// led by the file's path. Every path in the file is resolved against the
// projection file's folder; an `extends` chain is merged first, each base's
// paths rebased to that folder (SettingsPathKeys).
//
// Names that may become part of a path (lines, segments, valuations,
// structure names) are checked by IsSafeName; build paths only from a
// Settings that read cleanly (InspectSettings keeps refused names).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "modelpoint/products.h"
#include "settings/engine_config.h"
#include "settings/keep.h"
#include "settings/settings_assets.h"
#include "settings/settings_scenarios.h"
#include "settings/structure.h"
#include "settings/treatyfiles.h"

namespace quorvelin::base {
struct FieldTable;
}  // namespace quorvelin::base
namespace quorvelin::scenarios {
class InterestRates;
class IndexLevels;
}  // namespace quorvelin::scenarios

namespace quorvelin::projection {

// The keys whose values are file paths, rebased along an `extends` chain. A
// built-in layout name (builtin:...) written where a layout may stand is not
// a path and is never rebased.
extern const std::vector<std::string> SettingsPathKeys;

// Whether `name` is one safe path element of letters, digits, _ and - (the
// rule of every name a user gives a line, portfolio, strategy, valuation or
// structure item). Every builder of a path from such a name checks it.
bool IsSafeName(std::string_view name);

// A valuation that reports on this model.
struct Valuation {
  std::string Name;
  std::string File;  // the valuation file, resolved
  friend bool operator==(const Valuation&, const Valuation&) = default;
};

// One line of business. A line is of one of three kinds, decided by the
// keys it writes: a linked new-sales line (new_sales_of: the new sales of an
// in-force line, whose product, layout and treaties it takes), a
// new-sales-only line (new_business without inforce), or an in-force line.
struct Line {
  bool AllowDuplicateIDs = false;
  bool SecondaryGuarantees = false;  // never read from the file
  std::string Name;                  // trimmed
  std::vector<std::string> Tags;     // as written
  std::string Product;               // one of ProductTypes
  std::string Inforce;
  std::string InforceLayout;  // resolved, or a built-in layout name "builtin:..."
  std::string Assumptions;
  std::string Reserves;       // resolved, or "none"
  std::string Nonforfeiture;  // resolved, or "none"
  std::string Ledger;
  std::string FundByDepositYear;
  std::vector<TreatyFile> Reinsurance;  // in file order
  std::string NewBusiness;
  std::string NewSalesOf;  // trimmed
  std::vector<KeepRule> KeepRecords;
};

// Whether the line projects only new sales (no in-force file, a sales
// plan): after reading, new-sales-only and linked new-sales lines alike.
bool SalesOnly(const Line& line);

// A copy of the lines in which each linked new-sales line takes its in-force
// parent's Product, InforceLayout and Reinsurance, and its Reserves,
// Nonforfeiture and Assumptions where its own are empty. A parent that is
// missing (names compare exactly), linked itself or new-sales-only is one
// problem each, one per line; the copy comes back also then.
base::Outcome<std::vector<Line>> InheritFromParents(const std::vector<Line>& lines);

// ---- the document as the file writes it -------------------------------------------
// A key that is written counts as present even when its text is empty, so
// text keys are optional; a null value reads as absent.

struct ValuationDoc {
  std::optional<std::string> Name;
  std::optional<std::string> File;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("file", File);
  }
};

struct LineDoc {
  std::optional<std::string> Name;
  std::optional<std::string> Product;
  std::optional<bool> AllowDuplicateIDs;
  std::vector<std::string> Tags;
  std::optional<std::string> Inforce;
  std::optional<std::string> InforceLayout;
  std::optional<std::string> Assumptions;
  std::optional<std::string> Reserves;
  std::optional<std::string> Nonforfeiture;
  std::optional<std::string> Ledger;
  std::optional<ReinsuranceKey> Reinsurance;
  std::optional<std::string> NewBusiness;
  std::optional<std::string> NewSalesOf;
  std::optional<std::vector<keepRuleFile>> KeepRecords;
  std::optional<std::string> FundByDepositYear;
  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("product", Product);
    v("allow_duplicate_ids", AllowDuplicateIDs);
    v("tags", Tags);
    v("inforce", Inforce);
    v("inforce_layout", InforceLayout);
    v("assumptions", Assumptions);
    v("reserves", Reserves);
    v("nonforfeiture", Nonforfeiture);
    v("ledger", Ledger);
    v("reinsurance", Reinsurance);
    v("new_business", NewBusiness);
    v("new_sales_of", NewSalesOf);
    v("keep_records", KeepRecords);
    v("fund_by_deposit_year", FundByDepositYear);
  }
};

struct SettingsDoc {
  std::optional<std::string> ValuationDate;
  std::optional<int64_t> HorizonYears;
  std::optional<std::string> TimeStep;
  std::optional<double> CashFlowTiming;
  std::vector<ValuationDoc> Valuations;
  std::optional<ScenariosDoc> Scenarios;
  std::vector<LineDoc> Lines;
  std::vector<PortfolioDoc> Portfolios;
  std::vector<StrategyDoc> Strategies;
  std::optional<StructureDoc> Structure;
  std::string CreatedWith;
  template <class V>
  void visitFields(V&& v) {
    v("valuation_date", ValuationDate);
    v("horizon_years", HorizonYears, {.blank = "0", .blankclass = "feature", .blankhelp = "no horizon"});
    v("time_step", TimeStep);
    v("cash_flow_timing", CashFlowTiming, {.blank = "0.5", .blankclass = "feature"});
    v("valuations", Valuations);
    v("scenarios", Scenarios);
    v("lines_of_business", Lines);
    v("asset_portfolios", Portfolios);
    v("asset_strategies", Strategies);
    v("structure", Structure);
    v("created_with", CreatedWith);
  }
};

// The fields of the document the pages edit, over a SettingsDoc: every
// top-level key in order but `valuations` (edited on the valuation pages),
// with `asset_portfolios` a list of portfolios without their retired
// `holdings` and `cashflows`. Keys and blank declarations as in SettingsDoc.
const base::FieldTable& SettingsFileShape();

// ---- the loaded file --------------------------------------------------------------

struct Settings {
  std::optional<base::Date> ValuationDate;  // none when the file gives none
  int64_t HorizonYears = 0;                 // 0: no horizon
  std::string TimeStep;                     // "monthly"
  double CashFlowTiming = 0.5;
  std::vector<Line> Lines;
  std::vector<AssetPortfolio> Portfolios;
  std::vector<AssetStrategy> Strategies;
  std::shared_ptr<const scenarios::InterestRates> InterestRates;  // null: none
  std::shared_ptr<const scenarios::IndexLevels> IndexLevels;      // null: none
  std::string ScenarioRun;                    // empty: no scenarios block
  std::vector<int64_t> ScenarioNums;
  std::vector<Valuation> Reporting;
  projection::Structure Structure;
  std::string SourceFile;
  std::string CreatedWith;
  std::vector<std::string> SourceFiles;  // the file, then its bases
  std::string SourceSHA256;

  // Whether the file lists a valuation.
  bool ReportingOn() const { return !Reporting.empty(); }
  // Whether the file has a scenarios block (also one that failed to read).
  bool HasScenarios() const { return !ScenarioRun.empty(); }
  // The scenarios of the interest-rate set, else of the index set, else 0.
  int64_t ScenarioCount() const;
  // The layout file of the interest-rate set, else of the index set, else "".
  std::string ScenarioFile() const;

  // The engine configuration of a line, and of the run as a whole (no
  // product). The timing is always given.
  projection::Config Config(const Line& line) const;
  projection::Config RunConfig() const;

  // Reads the company structure into Structure (replaced also when there
  // are problems) from the file's `structure` block (none: the default
  // structure); needs Lines, Portfolios and Strategies read. Every problem,
  // in order; empty when the structure is sound.
  std::vector<base::Error> loadStructure(const std::optional<StructureDoc>& doc, std::string_view dir);
};

// Reads the projection file; on any problem an error (and no settings).
base::Result<Settings> LoadSettings(const std::string& path);

// The same reading, but the settings come back beside the error with what
// could be read: the date, timing, valuations, scenario sets, lines,
// portfolios, strategies and source fields. HorizonYears, TimeStep and
// CreatedWith are set only when the whole file reads cleanly.
base::Outcome<Settings> InspectSettings(const std::string& path);

// Fills `s` (a fresh Settings) from the file; every problem in one error.
base::Error inspectSettings(const std::string& path, Settings& s);

// ---- rules every section shares ---------------------------------------------------

// The names seen in one list.
using NameSet = std::unordered_set<std::string>;
// The reason a name is reserved for its kind (appended to the message), or
// "" when it is not.
using ReservedTest = std::string (*)(std::string_view name);

// The name rule: trimmed, a safe name, not reserved, not yet in `seen`
// (exact case). The trimmed name is added to `seen` and returned, with the
// first refusal:
//   "%s: %s name %q may use only letters, digits, _ and -"
//   "%s: %s name %q is reserved%s"
//   "%s: %s name %q is used twice"
std::string checkName(std::string_view prefix, std::string_view kind, std::string_view name, NameSet& seen,
                      ReservedTest reserved, std::vector<base::Error>& errs);

// One error per tag (as written) that is not a safe name:
// "%s: tag %q may use only letters, digits, _ and -".
void checkTags(std::string_view prefix, const std::vector<std::string>& tags, std::vector<base::Error>& errs);

// The value trimmed and resolved against `dir`; a blank value is
// "%s.%s: give a file" (prefix, key).
base::Result<std::string> pathKey(std::string_view dir, std::string_view prefix, std::string_view key,
                                  std::string_view value);
// A built-in layout name (trimmed, beginning "builtin:") as written; any
// other value by pathKey.
base::Result<std::string> layoutKey(std::string_view dir, std::string_view prefix, std::string_view key,
                                    std::string_view value);

}  // namespace quorvelin::projection
