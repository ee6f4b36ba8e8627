// The cash-flow file of one record asked for in detail: one row per
// projection month with the record's own figures, the payout-annuity,
// rated-age and participating detail, a block per treaty and the feature
// columns.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "engine/project.h"
#include "runner/columns.h"

namespace quorvelin::runner {

// The names of a treaty's block, before the treaty's name is put in front;
// with `riders`, ceded_rider_claims follows ceded_annuitizations.
std::vector<std::string> cededDetailColumns(bool riders);

// Writes the file of the record's projection at `path`; a month count of 0
// leaves the header alone.
[[nodiscard]] base::Error writeCashFlows(const std::string& path, const engine::Result& r);

}  // namespace quorvelin::runner
