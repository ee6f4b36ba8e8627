// CSV rate tables: the loaded table, its key columns and its rows grouped
// into key combinations.
//
// A rate table is a CSV file (after an optional comment header) whose first
// record is the header and every later record a data row. Each header cell
// takes one role: an index column (ages or years the table steps along,
// tableindex.h), the one value column, or a key column that a policy must
// match. tableCombos checks every cell and groups the rows by their key
// cells; each combination becomes one rule of the input that reads the
// table, and the first rule that matches wins, so the order of the
// combinations is part of the format:
//
//   rateTable t{.key = "lapse.rates", .file = "rates.csv", .unbounded = true};
//   // sex,issue_age,rate        ->  (sex F, issue_age 40) 0.02
//   // F,0,0.01                      (sex F, issue_age 0)  0.01
//   // F,40,0.02                     the largest band a policy reaches comes first
//   QV_ASSIGN_OR_RETURN(tableRecords r, t.readRows(bytes));
//   QV_ASSIGN_OR_RETURN(std::vector<tableCombo> combos, tableCombos(t, {}, r.records, r.lines));
//
// Problems are collected: a failing table gives one error whose message is
// every problem, one a line (at most 50, then "... and %d more").
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/holding.h"
#include "assumptions/varying/tableindex.h"
#include "base/error.h"
#include "yamlx/limits.h"
#include "yamlx/operators.h"

namespace quorvelin::assumptions {

struct stdSpec;  // a standard table's declaration (standard_decl.h)
struct stdGrid;  // one key block as a dense grid (standard_grid.h)
struct tableAxis;

// The records of a table: the header and then the data rows, each with the
// file line it begins on (the comment header counted).
struct tableRecords {
  std::vector<std::vector<std::string>> records{};
  std::vector<int> lines{};
};

// One key column of a table.
struct tableCol {
  std::string header{};   // the header cell as written, trimmed
  std::string name{};     // the in-force field or attribute it matches (after the columns map)
  bool number = false;  // a number column: its cells are lower bounds of bands
};

// An index position of which a one-value input reads only the first value.
struct TableFirstIndex {
  std::string Index{};  // the index column's name with "_" turned into blanks
  double Value = 0;   // the lowest index value on that column over all combinations

  template <class V>
  void visitFields(V&& v) {
    v("index", Index);
    v("value", Value);
  }
};

// One loaded CSV rate table, owned by the input that read it and shared by
// its copies. The settings are the input's; tableCombos writes `cols`,
// `indexed`, `index` and `index2`.
struct rateTable {
  std::string key{};               // the dotted key path of the input
  std::string file{};              // the CSV file as the reference wrote it
  std::vector<tableCol> cols{};    // the key columns, in header order
  std::vector<tableAxis> axes{};   // the index columns, in the order a combination's grid takes them
  bool scalar = false;           // one value per record, not a list
  bool unbounded = false;        // values may lie outside 0 to 1
  bool text = false;             // the values are texts
  bool indexed = false;          // the table has index columns
  bool allowFlat = false;        // a column headed value may be a list table's value column
  bool firstOnly = false;        // a one-value input reads the value at the lowest index values
  std::vector<TableFirstIndex> firstValue{};  // where such an input reads, for the table pages
  std::vector<std::string> indexes{};         // the index columns the input accepts (none: the default)
  std::string between{};           // "", "step" or "interpolate"
  std::string pastColumn{};        // "", "hold" or "continue_by_attained_age"
  std::string pastRow{};           // "" or "hold"
  std::string units{};             // the units the input expects: "rate", "multiple" or ""
  bool monthly = false;          // a list is read month by month, not at each anniversary
  bool holdings = false;         // a holdings table
  std::string index{};             // a holdings table's first holdings index
  std::string index2{};            // and its second
  bool interp = false;           // a holdings table interpolates between its index values
  std::string valueColumn{};       // the declared value column name (holdings tables)
  int64_t maxRows = yamlx::MaxRateTableRows;  // the data rows the table may hold
  std::vector<yamlx::Op> ops{};    // the apply operators, applied to every value in order
  std::vector<IndexSchedule> scheds{};  // a holdings table read by index: one per rule, in rule order
  // A standard table's declaration: each key combination is then laid out
  // as a grid (buildStd); with a decrement bound (above 0) blank smoker and
  // uw_class cells are allowed and every rate must lie from 0 to the bound.
  std::shared_ptr<const stdSpec> std{};

  // Reads a table file's bytes: its comment header, whose declared units
  // must agree with `units` ("the table declares units %q, but this input
  // expects %q") and whose between and past-the-end settings fill the ones
  // this table leaves empty; then its records (readTableBody).
  base::Result<tableRecords> readRows(std::string_view data);

  // The table in messages: key, a blank and file, trimmed.
  std::string label() const;
  // A combination in messages: each key column's header, a blank and its
  // cell, joined by ", ".
  std::string comboText(std::span<const std::string> cells) const;
};

// A label followed by " (", the combination text and ")"; the label alone
// for a table without key columns.
std::string comboName(const rateTable& t, std::string_view label, std::span<const std::string> cells);

// One row of a table read through index columns.
struct indexedRow {
  std::array<int, 2> at{};  // the row's values on the first and second index column
  double value = 0;         // the row's value after the operators
  int line = 0;
};

// The rows of one key combination, in row order unless said otherwise.
struct tableCombo {
  std::vector<std::string> cells{};  // the key cells: numbers in shortest form, texts trimmed
  std::vector<double> nums{};        // each number key cell's number (0 for text columns)
  std::vector<double> rates{};       // each row's value; a list by policy year in year order
  std::vector<std::string> texts{};  // each row's trimmed value (text tables)
  std::vector<int64_t> years{};      // each row's policy year (1 when the table has none)
  std::vector<int> lines{};          // each row's line
  std::vector<indexedRow> irows{};   // rows read through index columns (not a list by policy year)
  uint8_t tkind = 0;               // the index kind a list steps along (tableindex.h)
  int tfirst = 0;                  // the first year or age of such a list
  std::shared_ptr<const stdGrid> std{};  // a standard table's grid of the combination's rows
  // A holdings table's index values: each row's on its first and second
  // index; once ordered (sortIndex), the distinct values ascending, with
  // `rates` in that order (row by row on a grid of two indexes).
  std::vector<double> at{};
  std::vector<double> at2{};
};


// The in-force field each built-in rule key reads, in the order of
// builtinRuleKeys: sex, issue_age, plan_code, uw_class, smoker, cohort.
extern const std::vector<std::string_view> builtinFields;
// A built-in rule key as the in-force field it reads ("plan_code" for
// "plan"); any other name unchanged.
std::string_view builtinField(std::string_view name);

// A table's records with its comment header read and dropped.
base::Result<tableRecords> readTableRows(std::string_view data, int64_t maxRows = yamlx::MaxRateTableRows);

// The records of a table's body (what follows its comment header of
// `headerLines` lines): comment records are skipped until the header record,
// rows may have any number of cells, and a table holds the header and at
// most maxRows data rows, 1,000,000 in production ("rows = 1000001 is over
// the limit of 1000000 (split the table, or vary it by fewer columns)"). A
// CSV error ends the reading with that error.
base::Result<tableRecords> readTableBody(std::string_view body, int headerLines,
                                         int64_t maxRows = yamlx::MaxRateTableRows);

// The most problems a table reports; more end with "... and %d more".
inline constexpr int maxTableErrors = 50;

// `errs` unchanged when it holds at most 50 errors; otherwise the first 50
// followed by "... and %d more" (the number left out).
std::vector<base::Error> capErrors(std::vector<base::Error> errs);

// The name a table column reads: the `columns` entry whose key matches the
// header (Unicode case folding), marked as used in `mapped`, else the header
// lower-cased; and whether it came from `columns`.
struct mappedColumn {
  std::string name{};
  bool fromColumns = false;
};
mappedColumn mappedColumnName(std::string_view header, const std::map<std::string, std::string>& columns,
                              std::map<std::string, bool>& mapped);

// The column name of a key header of a product table, found through the
// reference's `columns` map (matched ignoring case; the entry used is marked
// in `mapped`) or else the lower-cased header; "plan_code" reads as "plan".
// A built-in rule key is accepted; another name must be lower snake case
// (a header that is not yields no name, ok false; a mapped name that is not
// is refused) and pass the attribute-name rules.
struct columnName {
  std::string name{};
  bool ok = false;
};
base::Result<columnName> tableColumnName(std::string_view header, const std::map<std::string, std::string>& columns,
                                         std::map<std::string, bool>& mapped);

// The parse error of a "sex", "smoker" or "uw_class" key cell; no error for
// any other column.
base::Error checkTextKey(std::string_view name, std::string_view cell);

// Checks the header and every row of a table and groups the rows into key
// combinations (see the head of this file). `records` holds the header and
// then the data rows, `lines` the file line of each record; `columns` maps
// headers to in-force fields or attributes (empty when the reference gives
// none). Sets `cols`, `indexed`, `index` and `index2` of `table`.
base::Result<std::vector<tableCombo>> tableCombos(rateTable& table, const std::map<std::string, std::string>& columns,
                                                  const std::vector<std::vector<std::string>>& records,
                                                  std::span<const int> lines);

}  // namespace quorvelin::assumptions
