// The four statement CSV files of an output folder, with every group's
// statement at full precision: "income_statement_monthly.csv",
// "income_statement_annual.csv", "balance_sheet_monthly.csv" and
// "balance_sheet_annual.csv", written in that order.
//
//   QV_TRY(writeStatements(folder, stmts, settings));
//
// The optional columns are chosen once over the whole list, so every group
// has the same columns; a group without an asset projection leaves the
// portfolio balance cells empty. The first file that fails ends the call:
// the files before it stay, the ones after it are not written.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "financials/statement.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// Which optional column groups a folder's statement files carry.
struct statementCols {
  bool par = false, portfolio = false, riders = false, loans = false, chargebacks = false, recaptures = false,
       inception = false, tax = false, hedge = false;

  // The income columns after the leading ones.
  std::vector<std::string> incomeHead() const;
  // The balance columns after the leading ones.
  std::vector<std::string> balanceHead() const;
  // `lead` followed by the income amounts of `y`.
  std::vector<std::string> incomeRow(std::vector<std::string> lead, const financials::Year& y) const;
  // `lead` followed by the balances of `y`; the portfolio cells are empty
  // when the row's statement has no asset projection (`hasPortfolio`).
  std::vector<std::string> balanceRow(std::vector<std::string> lead, bool hasPortfolio,
                                      const financials::Year& y) const;
};

// Each switch is set when some statement of the list has the feature.
statementCols newStatementCols(const std::vector<financials::Statement>& stmts);

// Writes the four files into `dir`. Reads only `ValuationDate` of `set`.
base::Error writeStatements(const std::string& dir, const std::vector<financials::Statement>& stmts,
                            const projection::Settings& set);

}  // namespace quorvelin::runner
