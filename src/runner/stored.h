// The road of a line projection through the line-result store. This
// version opens no store (a run file that names one is refused when the run
// loads), so every call projects the line; the streamed files a stored
// result would carry are named here for the writers that replay them.
//
//   QV_ASSIGN_OR_RETURN(lineResult r, throughStore<lineResult>(sh, [&] { return pl.projectLogged(...); }));
//   streamedFiles(o, false)   // {"rejected_records.csv", "model_point_groups.csv"}
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "runner/runfile.h"
#include "runner/shared.h"

namespace quorvelin::runner {

// The files a line writes while its records stream through the engine:
// none for a line from a sales plan; otherwise rejected_records.csv and,
// unless the run is seriatim, model_point_groups.csv; policy_summary.csv
// whenever the run writes policy summaries.
std::vector<std::string> streamedFiles(const Options& o, bool fromPlan);

// Whether a line streams files: the run writes policy summaries or detail,
// or, for a line not from a sales plan, it rejects rows or is not seriatim.
bool lineStreams(const Options& o, bool fromPlan);

// A line's result through the store: without a store (always, in this
// version) the line is projected.
template <class R>
base::Result<R> throughStore(const shared& sh, const std::function<base::Result<R>()>& project) {
  (void)sh;  // the run's store would be asked here
  return project();
}

}  // namespace quorvelin::runner
