// The dry run of a run file: everything a run would load and prepare is
// loaded and prepared, and every problem found is returned together, one a
// line. Nothing is projected or written.
//
//   base::Error problems = Check(options);   // none: the run would start
#pragma once

#include <memory>

#include "base/error.h"
#include "runner/line_prep.h"
#include "runner/runfile.h"
#include "runner/shared.h"

namespace quorvelin::runner {

// Every problem of the run, joined in the order found; a failed load ends
// the check with the problems found before it.
base::Error Check(Options o);

// The line prepared with its in-force reader set up over its file.
base::Result<std::unique_ptr<preparedLine>> checkLine(const projection::Line& line, const shared& sh);

}  // namespace quorvelin::runner
