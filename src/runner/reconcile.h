// The opening reconciliation: a line with a ledger writes
// opening_reconciliation.csv, its groups' projected opening values beside
// the booked ones with their differences, the anchoring factor and the
// anchored reserve; the company's file of the same name has one row per
// line with a ledger.
//
//   std::vector<reconRow> rows = lineReconciliation(res, info);
//   QV_TRY(writeReconciliation(dir + "/opening_reconciliation.csv", "group", rows, info.ledger->Has));
//   // group,policies_projected,policies_ledger,...,reserve_diff,reserve_diff_pct,...
//   // T10,120.000000,118.000000,...,20.000000,0.25000000,...
//
// A company line row's ledger measure is the ledger's "ALL" row when that
// row gives the measure, else the sum of the group rows: adding both would
// count the line twice.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/aggregate.h"
#include "runner/anchoring.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// One row of the file; measures in the ledger's order (policies, face,
// reserve, cash value).
struct reconRow {
  std::string key;  // group key or line name; the total key on the last row
  std::array<std::optional<double>, 4> projected;
  std::array<std::optional<double>, 4> ledger;
  std::optional<double> factor;
  std::optional<double> anchored;
  std::string note;
};

// The rows of a line's file: one per group of the result, then each ledger
// group the projection lacks, then the total.
std::vector<reconRow> lineReconciliation(const engine::RunResult& res, const lineInfo& info);

// The rows of the company's file, the total last; none when no line has a
// ledger.
std::vector<reconRow> companyReconciliation(const engine::RunResult& company,
                                            const std::vector<projection::Line>& lines,
                                            const std::map<std::string, lineInfo>& infos);

// Writes the file at `path`; `has` says for each measure whether the
// ledger has its column (the difference columns).
[[nodiscard]] base::Error writeReconciliation(const std::string& path, std::string_view keyCol,
                                              const std::vector<reconRow>& rows, const std::array<bool, 4>& has);

// Writes opening_reconciliation.csv into `dir` when some line has a ledger.
[[nodiscard]] base::Error writeCompanyReconciliation(const std::string& dir, const engine::RunResult& company,
                                                     const std::vector<projection::Line>& lines,
                                                     const std::map<std::string, lineInfo>& infos);

}  // namespace quorvelin::runner
