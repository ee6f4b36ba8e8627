// Run files and the lines of a projection as the pages read them.
//
//   auto [rf, err] = loadRunFileOrDefault("/m/config/run.yaml");  // missing: defaultRunFile(), no error
//   auto [lines, err] = projectionLines(files, "/m/config/projection.yaml");
//   treatyPaths(line.Reinsurance)   // {"reinsurance/quota.yaml"}
//
// Line readers are lenient: keys a line form does not know are passed over,
// and new-sales lines come back with what they take from their in-force line.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "gui/files.h"
#include "runner/runfile.h"
#include "yamlx/any_value.h"

namespace quorvelin::gui {

// One line of business as the pages see it.
struct lineForm {
  bool AllowDuplicateIDs = false;
  std::string Name;
  std::string Product;
  std::string Inforce;
  std::string InforceLayout;
  std::string Assumptions;
  std::string Reserves;
  std::string Nonforfeiture;
  std::string Ledger;
  std::optional<yamlx::AnyValue> Reinsurance;  // a text or a list of texts and {file: ...} maps
  std::string NewBusiness;
  std::string NewSalesOf;
  std::optional<yamlx::AnyValue> KeepRecords;
  std::string FundByDepositYear;
  template <class V>
  void visitFields(V&& v) {
    v("allow_duplicate_ids", AllowDuplicateIDs, {.omitempty = true});
    v("name", Name);
    v("product", Product);
    v("inforce", Inforce);
    v("inforce_layout", InforceLayout);
    v("assumptions", Assumptions);
    v("reserves", Reserves, {.omitempty = true});
    v("nonforfeiture", Nonforfeiture, {.omitempty = true});
    v("ledger", Ledger, {.omitempty = true});
    v("reinsurance", Reinsurance, {.omitempty = true});
    v("new_business", NewBusiness, {.omitempty = true});
    v("new_sales_of", NewSalesOf, {.omitempty = true});
    v("keep_records", KeepRecords, {.omitempty = true});
    v("fund_by_deposit_year", FundByDepositYear, {.omitempty = true});
  }
};

// The part of a projection file the run-file page shows.
struct projectionForm {
  std::string ValuationDate;
  int64_t HorizonYears = 0;
  std::string TimeStep;
  std::optional<double> CashFlowTiming;
  std::vector<lineForm> Lines;
  template <class V>
  void visitFields(V&& v) {
    v("valuation_date", ValuationDate);
    v("horizon_years", HorizonYears);
    v("time_step", TimeStep);
    v("cash_flow_timing", CashFlowTiming);
    v("lines_of_business", Lines);
  }
};

// The form of the projection file at `path`, and the read or decode error
// (with what decoded beside a decode error). Other keys are passed over.
std::pair<projectionForm, base::Error> readProjection(const std::string& path);

// The lines as JSON, as the pages read them (a line's reinsurance and
// keep_records in the form they were written).
base::Result<std::string> linesJSON(const std::vector<lineForm>& lines);

class Server;

// The answer of the run-file routes for the run file at `path` (empty: the
// current one), showing `projection` in place of its own when not empty:
// the run file or the default, the form of its model file, the model's
// layouts and basis files. A run file that exists but does not load is the
// error.
base::Result<std::string> runFileFor(Server& srv, const std::string& path, const std::string& projection);

// The run file used wherever none exists yet.
runner::RunFile defaultRunFile();
// The run file at `path`; the default run file and no error when it does
// not exist; the empty run file and the loader's error on any other failure.
std::pair<runner::RunFile, base::Error> loadRunFileOrDefault(const std::string& path);

// The treaty files a line's `reinsurance` value names: a text (not blank,
// not "none"), or a list of texts and maps whose `file` is one, in order.
std::vector<std::string> treatyPaths(const yamlx::Node* value);
std::vector<std::string> treatyPaths(const std::optional<yamlx::AnyValue>& value);

// The lines with what each linked new-sales line takes from its in-force
// line filled in; complaints about parents are left to the run.
std::vector<lineForm> inheritLines(const std::vector<lineForm>& lines);
// The lines of a projection file's bytes and the decode error (the lines
// decoded despite it); a text that does not parse gives no lines.
std::pair<std::vector<lineForm>, base::Error> linesOf(std::string_view bytes);
std::pair<std::vector<lineForm>, base::Error> linesOfTree(const yamlx::Node& top);
// The lines of a projection with its extends chain merged and its paths
// rebased; none when any of that fails.
std::vector<lineForm> mergedLines(const std::string& projection);
// linesOf the file's bytes; a read failure gives no lines.
std::pair<std::vector<lineForm>, base::Error> projectionLines(Files& fs, const std::string& path);

}  // namespace quorvelin::gui
