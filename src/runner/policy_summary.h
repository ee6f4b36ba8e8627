// "policy_summary.csv" of a line: one row per projected record, written as
// the engine merges its batches.
//
//   QV_ASSIGN_OR_RETURN(auto ps, newPolicySummaryWriter(dir + "/policy_summary.csv", sw, layoutAttrs));
//   ... for each finished record: QV_TRY(ps->Row(summary));
//   if (ok) QV_TRY(ps->close()); else ps->abort();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/project.h"
#include "runner/columns.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

// The switches the line's projection sets for its policy summary.
struct policySwitches {
  bool fia = false;    // the product takes the in-force field strategies
  bool sg = false;     // secondary guarantees are declared
  bool prem = false;   // premiums are modified or stepped, or given by policy year
  bool bonus = false;  // the dividend assumptions declare reversionary bonuses
  bool nb = false;     // the line has a sales plan
  bool cb = false;     // the basis has commission chargebacks
  bool mi = false;     // the minimum cash value has a Model 805 maturity income
};

// The 64 columns every policy summary starts with.
const std::vector<std::string>& policySummaryColumns();

// An open policy summary. Exactly one of close and abort takes effect; write
// errors surface at close, which then leaves no file behind.
class policySummary {
 public:
  policySummary(std::unique_ptr<csvOut> out, const policySwitches& sw, std::vector<std::string> attrs);
  policySummary(const policySummary&) = delete;
  policySummary& operator=(const policySummary&) = delete;

  // Writes the record's row.
  [[nodiscard]] base::Error Row(const engine::Summary& s);
  [[nodiscard]] base::Error close() { return out_->close(); }
  void abort() { out_->abort(); }

 private:
  std::unique_ptr<csvOut> out_;
  const engine::Summary* cur_ = nullptr;  // the summary being written, read by the column functions
  outCtx ctx_;
  fiaCSV w_;
  rowCells row_;
};

// Begins the output and writes the header: the 64 columns, then the
// payout-annuity and participating policy columns, the feature columns and
// one "attr_" column per attribute of the line's layout.
base::Result<std::unique_ptr<policySummary>> newPolicySummaryWriter(const std::string& path, const policySwitches& sw,
                                                                    std::vector<std::string> attrs);

// The policy-summary column groups the writer places itself.
colFunc annuityPolicyCols(const engine::Summary* const* cur);
colFunc parPolicyCols(bool bonus, const engine::Summary* const* cur);
colFunc attributeCols(std::vector<std::string> attrs, const engine::Summary* const* cur);

}  // namespace quorvelin::runner
