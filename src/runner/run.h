// The run of one projection, from its options to its outputs, and the
// marker it leaves in its output folder until it finishes.
//
//   runner::Options o = rf.Options(path);
//   o.Log = &buffer;                               // none: the log is discarded
//   base::Error err = Run(stop, o);                // the caller writes run_log.txt
//
// The marker RUN_INCOMPLETE.txt is written once, when projecting begins
// (a run that fails while loading leaves an older marker as it was), and
// removed on success; after a failure it holds the failure's first line, or
// "stopped by the user". A failure that escapes as an exception is caught
// here and reported as "internal error: ", so the marker keeps its reason.
#pragma once

#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/walltime.h"
#include "runner/company.h"
#include "runner/runfile.h"
#include "runner/shared.h"

namespace quorvelin::runner {

// The reason a run's RUN_INCOMPLETE.txt gives: the trimmed text after
// "if this file is still here, the run did not finish: " when the phrase
// occurs, else the whole text trimmed.
std::string IncompleteReason(std::string_view text);

// Runs the projection the options describe; nothing on success.
[[nodiscard]] base::Error Run(std::stop_token stop, Options o);

// Creates `out` (0755) and writes the marker with the still-running reason.
// The finisher takes the run's outcome and gives the error Run reports.
using markFinisher = std::function<base::Error(const base::Error& outcome)>;
base::Result<markFinisher> markIncomplete(const std::string& out, base::Time began);

// The text of the marker for a run begun at `began` (local time) with `reason`.
std::string markerText(base::Time began, std::string_view reason);

// A duration as the closing line shows it: rounded to the millisecond, in
// hours, minutes and seconds ("2.5s", "1m4.25s").
std::string fmtRunTime(base::Duration d);

// The projection stages of Run, also called by the scenario sets.
[[nodiscard]] base::Error projectRun(std::stop_token stop, Options& o, const shared& sh,
                                     const std::vector<projection::Line>& lines, base::Time began);
base::Result<scenarioResults> runSingle(std::stop_token stop, const Options& o, const shared& sh,
                                        const std::vector<projection::Line>& lines,
                                        const std::map<std::string, projection::Line>& project,
                                        const scenarioResults* reuse, base::Time began);

}  // namespace quorvelin::runner
