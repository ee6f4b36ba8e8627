// One line of business projected for one scenario: the record source with
// its observers, the engine run, the files written while records stream,
// the read-outs in the run log and the line result.
//
//   preparedLines prepared;                     // one per line name, for the whole run
//   QV_ASSIGN_OR_RETURN(lineRun r, runLine(stop, o, line, sh, nullptr, prepared));
//   r.result.res.Groups.at(engine::TotalKey);
//
// Nesting: runLine prepares the line once and projects it through
// projectLogged (the line's section of the log, then its group table),
// which calls project (projectLine, then the line's folder) which calls
// projectLine (the projection proper). Errors come back unwrapped; the
// driver puts the line in front (lineErr).
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "runner/line_prep.h"
#include "runner/line_result.h"
#include "runner/policy_summary.h"
#include "runner/runfile.h"
#include "runner/shared.h"

namespace quorvelin::runner {

using preparedLines = std::map<std::string, std::unique_ptr<preparedLine>>;

// What runLine gives for one line.
struct lineRun {
  projection::Line line;
  std::shared_ptr<const assumptions::Basis> basis;
  lineResult result;
  bool reads = false;  // the line's results depend on the scenario
  std::vector<base::Date> periodStarts;
};

// The line's output folder inside `out`: "" when `out` is empty. A line
// name that is not one safe path element is refused, naming it.
base::Result<std::string> lineDir(const std::string& out, const std::string& line);

// One line in one pass: prepared once (kept in `prepared`), then projected
// with the anchoring factors `base` of an earlier run (none: null).
base::Result<lineRun> runLine(std::stop_token stop, const Options& o, const projection::Line& line, const shared& sh,
                              const std::map<std::string, double>* base, preparedLines& prepared);

// A projection whose section header is written before its first log line,
// then the group table. `dir` empty: no files; `note` an extra header line.
base::Result<lineResult> projectLogged(preparedLine& pl, std::stop_token stop, const Options& o, const shared& sh,
                                       const std::string& dir, const std::string& note);

// projectLine, then the line's folder when `dir` is given: the result also
// when writing the folder failed, with that error.
base::Outcome<lineResult> project(preparedLine& pl, std::stop_token stop, const Options& o, const shared& sh,
                                  const std::string& dir, std::ostream& log);

// The switches of the line's policy summary: its product's and basis'
// optional features.
policySwitches policySwitchesOf(const preparedLine& pl);

// The projection proper; no result on any error.
base::Result<lineResult> projectLine(preparedLine& pl, std::stop_token stop, const Options& o, const shared& sh,
                                     const std::string& dir, std::ostream& log);

}  // namespace quorvelin::runner
