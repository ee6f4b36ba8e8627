// The account of what a run's asset pool read: run-log lines (printPool)
// and the files asset_load_report.csv and asset_rejected_records.csv.
//
//   printPool(log, cfg->Assets.get(), selectionNotes);
//   QV_TRY(writeAssetLoadReport(companyDir, cfg.get()));
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "base/error.h"
#include "financials/financials.h"

namespace quorvelin::runner {

// ", 3 structured (cmbs 1, abs 2)", or "" when nothing is structured.
std::string structuredCount(const std::map<std::string, int64_t>& byKind);

void printPool(std::ostream& log, const assets::Config* a, const std::vector<std::string>& notes);

// Writes nothing unless the financials carry assets with a load report.
base::Error writeAssetLoadReport(const std::string& folder, const financials::Config* cfg);

}  // namespace quorvelin::runner
