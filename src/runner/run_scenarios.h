// The scenarios a run projects: the run's scenarios text turned into the
// list of scenario numbers, which prepared lines read scenarios at all (a
// line that reads none gives the same results in every scenario), and the
// refusal of a run whose lines and asset portfolio would read different
// scenario files under the same scenario number.
//
//   QV_ASSIGN_OR_RETURN(std::vector<int64_t> nums, scenarioList("1-3,7", lines, *sh.settings, sh.treaties));
//   QV_TRY(checkAssetScenarios(*sh.finCfg, byName));
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "financials/financials.h"
#include "runner/line_prep.h"
#include "runner/shared.h"
#include "scenarios/scenario_list.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// The scenarios text parsed: all, or the numbers; a refusal is prefixed
// "scenarios: ".
base::Result<scenarios::ScenarioList> parseScenarios(std::string_view spec);

// Whether the line's results depend on the scenario number. `treaties` are
// the line's (none: it cedes nothing); a modco treaty whose rate follows a
// scenario tenor makes a line read scenarios.
bool readsScenarios(const preparedLine& line, const reinsurance::Treaties* treaties);

// The scenario numbers the run projects, in order. With a scenario run in
// the projection the text is resolved against the projection's own set and
// no line is examined; otherwise against the lines that read scenarios (in
// run order; `treaties` holds each line's, and may be null).
base::Result<std::vector<int64_t>> scenarioList(std::string_view spec, const std::vector<const preparedLine*>& lines,
                                                const projection::Settings& settings,
                                                const lineMap<TreatySetPtr>& treaties);

// Every line, in line-name order, that reads interest-rate scenarios other
// than the asset portfolio's, one a line; none when the financials do not
// earn on a portfolio that reads scenarios.
base::Error checkAssetScenarios(const financials::Config& fin,
                                const std::map<std::string, const preparedLine*>& lines);

}  // namespace quorvelin::runner
