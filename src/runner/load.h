// Loading a run: everything its options name is read and checked, in a
// fixed order, into the run-wide state, before any line is projected. The
// first failure stops the load with its own words.
//
//   QV_ASSIGN_OR_RETURN(loadedRun run, load(options));
//   run.s.labels, run.s.ledgers, run.lines ...
//
// The reserve, nonforfeiture and treaty files and the asset side are read
// through the calls the state carries (NoBasisLoading, NoAssetLoading in
// this version, which refuse such files by name).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "financials/financials.h"
#include "runner/bases.h"
#include "runner/runfile.h"
#include "runner/shared.h"
#include "settings/settings.h"

namespace quorvelin::runner {

struct loadedRun {
  runner::shared s;
  std::vector<projection::Line> lines;
};

// `inputs` is the run's input record (absent: nothing is recorded).
base::Result<loadedRun> load(const Options& o, runInputs inputs = {}, const BasisLoading& bases = NoBasisLoading(),
                             const financials::AssetLoading& assets = financials::NoAssetLoading());

// The scope's lines that load (a line the options name is taken untested),
// and a note for each one left out.
std::pair<std::vector<projection::Line>, std::vector<std::string>> loadable(const shared& s, const Options& o,
                                                                            const std::vector<projection::Line>& lines);

// No error when the line's own files load; else the first failure.
base::Error lineLoads(const shared& s, const Options& o, const projection::Line& line);

// What a run needs of parts this version does not have yet: a result store,
// a scenario set, a sensitivities file. One refusal each, naming the key or
// file.
base::Error refuseLaterParts(const Options& o, const shared& s);

}  // namespace quorvelin::runner
