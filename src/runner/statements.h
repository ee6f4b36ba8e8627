// The financial statements of an output folder and the run log's view of
// them. `buildStatements` makes one statement per group of a folder's
// result, in `GroupKeys` order with the total last; `printStatements`
// writes one statement's income statement and balance sheet as a fixed-width
// table into the run log.
//
//   QV_ASSIGN_OR_RETURN(auto stmts, buildStatements(res, periodStarts, cfg, surplus, tau, ""));
//   printStatements(*log, stmts.back(), settings);   // the company total
//
// In a line folder every group starts with no surplus and earns the line's
// own rate when it has one. At company level, when some group earns a rate
// of its own, the total's investment income is the sum of its groups' month
// by month; the initial surplus sits in the total only.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "engine/aggregate.h"
#include "financials/financials.h"
#include "financials/statement.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// The statements of a folder's groups in `GroupKeys` order, the total key
// last. `line` names the line of a line folder; empty for the company. The
// first error of the builder is returned unchanged. `cfg` must not be null.
base::Result<std::vector<financials::Statement>> buildStatements(const engine::RunResult& res,
                                                                 std::span<const base::Date> periodStarts,
                                                                 const std::shared_ptr<const financials::Config>& cfg,
                                                                 double initialSurplus, double tau,
                                                                 const std::string& line);

// One row of the run-log income statement or balance sheet.
struct consoleRow {
  std::string name;
  bool expense = false;  // subtracted in the totals
  std::function<double(const financials::Year&)> get;
};

// The income-statement rows shown for `s`, in print order.
std::vector<consoleRow> consoleRows(const financials::Statement& s);
// "Income tax" and "Net income" when `s` is taxed; none otherwise.
std::vector<consoleRow> consoleTaxRows(const financials::Statement& s);
// "Assets", "Reserves", "Dividend accumulations" (participating only) and
// "Capital and surplus".
std::vector<consoleRow> consoleBalanceRows(const financials::Statement& s);
// The part of the year's pre-tax income that `rows` do not explain.
double statementOther(const std::vector<consoleRow>& rows, const financials::Year& y);

// Writes the income statement and balance sheet of `s` for its first six
// calendar years. Reads only `ValuationDate` of `set`. Write failures lose
// text only.
void printStatements(std::ostream& w, const financials::Statement& s, const projection::Settings& set);

// The valuation date statements show: the projection's, or when it gives
// none, the day before the statement's first month.
base::Date statementValuation(const financials::Statement& s, const projection::Settings& set);

}  // namespace quorvelin::runner
