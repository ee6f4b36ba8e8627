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
    v("product", Product, {.omitempty = true});
    v("inforce", Inforce, {.omitempty = true});
    v("inforce_layout", InforceLayout, {.omitempty = true});
    v("assumptions", Assumptions, {.omitempty = true});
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
