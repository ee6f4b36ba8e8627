// The class coverage check: before a run projects anything, records whose
// sex, smoker status or underwriting class no block of a class-keyed table
// of their line covers refuse the run. A line's in-force file is read only
// when some table does not cover every class, and then only counted.
//
//   QV_TRY(checkClasses(options, s, lines));
//   // "line term: mortality.table tables/q.csv has no rates for 2 records: ..."
#pragma once

#include <vector>

#include "base/error.h"
#include "runner/runfile.h"
#include "runner/shared.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// Every line's gaps, "line %s: %w" each, joined in line order.
base::Error checkClasses(const Options& o, const shared& s, const std::vector<projection::Line>& lines);

// One line's gaps; nothing when its basis, layout or file cannot be read
// (the run's own steps report those).
base::Error checkLineClasses(const projection::Line& line, const shared& s);

}  // namespace quorvelin::runner
