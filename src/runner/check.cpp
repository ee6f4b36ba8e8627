#include "runner/check.h"

#include <vector>

#include "base/strings.h"
#include "runner/class_check.h"
#include "runner/load.h"
#include "runner/run_scenarios.h"
#include "yamlx/open.h"

namespace quorvelin::runner {

base::Result<std::unique_ptr<preparedLine>> checkLine(const projection::Line& line, const shared& sh) {
  QV_ASSIGN_OR_RETURN(std::unique_ptr<preparedLine> pl, prepareLine(line, sh));
  QV_ASSIGN_OR_RETURN(platform::File f, yamlx::Open(line.Inforce));
  auto file = std::make_shared<platform::File>(std::move(f));
  base::Result<std::unique_ptr<projection::InforceReader>> r =
      pl->inforceReader([file](std::span<char> buf) { return file->Read(buf); }, sh);
  (void)file->Close();
  if (!r) return r.error();
  return pl;
}

base::Error Check(Options o) {
  std::vector<base::Error> problems;
  if (!base::TrimSpace(o.Scenarios).empty()) {
    if (base::Result<scenarios::ScenarioList> l = parseScenarios(o.Scenarios); !l) problems.push_back(l.error());
  }
  base::Result<loadedRun> run = load(o);
  if (!run) {
    problems.push_back(run.error());
    return base::Join(std::move(problems));
  }
  o.Scenarios = effectiveScenarios(o, *run->s.settings);
  if (base::Error err = checkClasses(o, run->s, run->lines)) problems.push_back(err);
  std::vector<std::unique_ptr<preparedLine>> prepared;
  for (const projection::Line& line : run->lines) {
    base::Result<std::unique_ptr<preparedLine>> pl = checkLine(line, run->s);
    if (!pl) {
      problems.push_back(lineErr(line.Name, pl.error()));
    } else {
      prepared.push_back(std::move(*pl));
    }
  }
  // A sensitivities file is refused by the load in this version, so there
  // are no sensitivities to prepare here.
  if (base::Error err = base::Join(std::move(problems))) return err;
  if (o.Scenarios.empty()) return {};
  std::vector<const preparedLine*> lines;
  for (const std::unique_ptr<preparedLine>& pl : prepared) lines.push_back(pl.get());
  base::Result<std::vector<int64_t>> nums = scenarioList(o.Scenarios, lines, *run->s.settings, run->s.treaties);
  return nums ? base::Error{} : nums.error();
}

}  // namespace quorvelin::runner
