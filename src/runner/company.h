// The company of one scenario: every line projected in the run's order and
// its total added under the line's name into the company result, whose own
// total (the key NUL "total", written "ALL") is the sum of the lines; then
// the company's files.
//
//   scenarioResults results;
//   QV_ASSIGN_OR_RETURN(companyBuild c, buildCompany(sh, 0, lines, results, nullptr, projector, printer, log));
//   QV_TRY(writeCompanyOutputs(sh, dir, c, months, bases, lines, results.info[0], labels, log));
//
// Lines are projected one after another, so the company total is summed in
// one fixed order whatever the number of workers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/date.h"
#include "base/error.h"
#include "engine/aggregate.h"
#include "financials/statement.h"
#include "runner/line_result.h"
#include "runner/shared.h"
#include "runner/workbook.h"

namespace quorvelin::runner {

// What a run keeps of its scenarios for the sensitivities and the scenario
// summaries.
struct scenarioResults {
  std::vector<int64_t> nums;
  std::vector<engine::Aggregate> totals;  // the company total of each scenario, in the order of nums
  std::map<int64_t, engine::RunResult> company;
  std::map<int64_t, std::map<std::string, double>> surplus;
  std::map<std::string, bool> reads;
  std::map<std::string, std::shared_ptr<const assumptions::Basis>> basisOf;
  std::vector<base::Date> periodStarts;
  std::map<int64_t, std::map<std::string, lineInfo>> info;
  std::map<std::string, std::map<std::string, double>> factors;
  std::map<int64_t, std::map<std::string, std::string>> keys;
};

// One line for the company: its result, or `projected` false when the line
// is taken from the base run.
struct projectedLine {
  lineResult result;
  bool projected = true;
};
using lineProjector = std::function<base::Result<projectedLine>(const projection::Line& line)>;
using companyPrinter = std::function<void(const engine::RunResult& company)>;

// The company result and, with financials, its statements (the company
// total's last).
struct companyBuild {
  engine::RunResult res;
  std::optional<std::vector<financials::Statement>> stmts;
};

// Projects every line and sums the company for `scenario` (0: a single
// scenario), then builds the statements when the run has financials. A
// failure ends the build.
base::Result<companyBuild> buildCompany(const shared& sh, int64_t scenario,
                                             const std::vector<projection::Line>& lines, scenarioResults& results,
                                             const scenarioResults* reuse, const lineProjector& projector,
                                             const companyPrinter& printer, std::ostream& log);

// Writes the company's files into `dir` (created by the caller); the first
// error ends it.
[[nodiscard]] base::Error writeCompanyOutputs(
    const shared& sh, const std::string& dir, const companyBuild& company, int64_t months,
    const std::map<std::string, std::shared_ptr<const assumptions::Basis>>& bases,
    const std::vector<projection::Line>& lines, const std::map<std::string, lineInfo>& infos,
    const workbookLabel& label, std::ostream& log);

}  // namespace quorvelin::runner
