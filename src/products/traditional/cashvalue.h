// Cash values of a traditional contract (no account value): the line's
// cash-value rule tree evaluated at the month boundaries of a projection,
// or from issue, and cut to 0 once the cover has ended.
//
//   // 241 values from the valuation date; the first is the opening value
//   QV_ASSIGN_OR_RETURN(std::vector<double> cv, traditionalCashValuesN(mp, basis, nullptr, false, false, 241));
//   endOfCover(mp, cv);   // 0 from policy month CoverageMonths on
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "engine/cashvalue.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::engine {

// n values per policy at the policy months DurationMonths + i. A point on
// an anniversary belongs to the year just ended, unless `afterPremium` or
// `start` asks for the year it begins. `nf` is the record's nonforfeiture
// schedule, or null when the engine has no nonforfeiture basis.
base::Result<std::vector<double>> traditionalCashValuesN(const projection::ModelPoint& mp, const CashValueBasis& b,
                                                         const projection::NonforfeitureSchedule* nf,
                                                         bool afterPremium, bool start, int64_t n);

// The values with every point at or past the end of cover (CoverageMonths)
// set to 0; unchanged without a fixed term.
std::vector<double> endOfCover(const projection::ModelPoint& mp, std::vector<double> values);

}  // namespace quorvelin::engine
