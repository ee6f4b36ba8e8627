// "financial_statements.xlsx": a folder's total statement laid out as the
// workbook an actuary hands on. An income statement and a balance sheet by
// calendar year, whose subtotals and totals are formulas over the cells
// above them, each ending with footnotes; and a notes sheet that records
// how the figures were made.
//
//   workbookLabel label = st.workbookLabelFor(opts, "", 0, lines);
//   QV_TRY(writeStatementWorkbook(companyDir, stmts, settings, *cfg, label));
//
// The workbook is composed in memory and written through an output file, so
// a failure leaves the previous run's file as it was; the same statements,
// settings and label always give the same bytes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "financials/financials.h"
#include "financials/rows.h"
#include "financials/statement.h"
#include "settings/settings.h"
#include "xlsx/xlsx.h"

namespace quorvelin::runner {

// One line of business as the notes sheet describes it.
struct workbookLine {
  std::string name;
  std::string product;
  std::string reserves;  // the reserve basis label
  friend bool operator==(const workbookLine&, const workbookLine&) = default;
};

// What a workbook says about the run besides the statement.
struct workbookLabel {
  std::string line;         // empty for the company folder
  int64_t scenario = 0;     // 0 when the projection runs no scenarios
  std::string sensitivity;  // empty for the base run
  std::string version;      // empty: "dev"
  std::vector<workbookLine> lines;
};

// A heading over the value columns from .. to (0-based, `to` exclusive).
struct span {
  std::string text;
  int64_t from = 0, to = 0;
};

// One term of a formula: the 0-based sheet row it adds and its sign.
struct formulaTerm {
  int64_t row = 0;
  int sign = 1;
};

// Writes "financial_statements.xlsx" of the folder's total statement (the
// last with the total key). No total, or one without months: nothing is
// written and no error.
base::Error writeStatementWorkbook(const std::string& dir, const std::vector<financials::Statement>& stmts,
                                   const projection::Settings& set, const financials::Config& cfg,
                                   const workbookLabel& label);

// The income sheet, the balance sheet and the notes sheet of `s`.
xlsx::Workbook statementsWorkbook(const financials::Statement& s, const projection::Settings& set,
                                  const financials::Config& cfg, const workbookLabel& label);

// The company name (when there is one), title, subtitle, header note and an
// empty row, each text merged across `width` columns.
std::vector<std::vector<xlsx::Cell>> headerRows(const std::string& title, const projection::Settings& set,
                                                const financials::Config& cfg, const workbookLabel& label,
                                                int64_t width);

// One statement sheet: header, spans, column headings, the shown lines with
// formulas in their totals, then the footnotes.
xlsx::Sheet statementSheet(const std::string& name, const std::string& title, const financials::Statement& s,
                           const projection::Settings& set, const financials::Config& cfg,
                           const workbookLabel& label, const std::vector<financials::Row>& rows,
                           const std::vector<financials::Column>& cols,
                           const std::vector<std::vector<xlsx::Cell>>& footnoteRows,
                           const std::function<std::string(const financials::Column&)>& heading,
                           const std::vector<span>& spans);

// The label style and amount style of a shown line.
struct lineStyle {
  xlsx::StyleID label = xlsx::Item;
  xlsx::StyleID amount = xlsx::Amount;
};
lineStyle lineStyles(const financials::Line& l);

// The formula of a line's terms in one column: `rows` holds the sheet row of
// every shown line, `col` the column's letters. No leading "=".
std::string formula(const std::vector<financials::Term>& terms, const std::vector<int64_t>& rows,
                    const std::string& col);

// "One month" to "Eleven months" at indexes 1 to 11; index 0 is empty.
extern const std::string_view monthWords[12];

// The footnote rows: the partial years, the investment-income basis, the
// rounding note and the projection-output note with `version`.
std::vector<std::vector<xlsx::Cell>> footnotes(const financials::Statement& s, const financials::Config& cfg,
                                               const std::vector<financials::Year>& partial,
                                               const std::string& version);

// The sheet "Notes": the settings the figures were made with.
xlsx::Sheet notesSheet(const financials::Statement& s, const projection::Settings& set,
                       const financials::Config& cfg, const workbookLabel& label,
                       const std::vector<financials::Year>& years);

}  // namespace quorvelin::runner
