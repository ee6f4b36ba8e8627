#include "gui/projections.h"

#include <algorithm>

#include "base/path.h"
#include "base/strings.h"
#include "gui/models.h"
#include "gui/server.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::gui {

namespace {

std::string absOrSelf(const std::string& path) {
  base::Result<std::string> a = base::filepath::Abs(path);
  return a ? *a : path;
}

}  // namespace

projectionsResp projections(Server& srv) {
  projectionsResp resp;
  Files& fs = srv.files();
  const prefs p = srv.Prefs();
  const std::string current = p.run_file.empty() ? "" : absOrSelf(p.run_file);
  resp.model = modelPath(fs, p.run_file, p.model);
  if (resp.model.empty()) return resp;
  const std::string home = base::filepath::Dir(resp.model);
  const std::string projDir = base::filepath::Join({home, "projections"});

  std::vector<std::string> candidates;
  for (const std::string& dir : {home, projDir}) {
    base::Result<std::vector<platform::DirEntry>> entries = fs.ReadDir(dir);
    if (!entries) continue;
    for (const platform::DirEntry& e : *entries) {
      if (e.IsDir || e.Name.starts_with(".") || !e.Name.ends_with(".yaml") || e.Name.ends_with(".projection.yaml"))
        continue;
      candidates.push_back(base::filepath::Join({dir, e.Name}));
    }
  }

  for (const std::string& runPath : candidates) {
    std::optional<runner::RunFile> rf = readRunFileWith(fs, runPath);
    if (!rf) continue;
    const std::string dir = base::filepath::Dir(runPath);
    const std::string projection = yamlx::Resolve(dir, rf->Projection);
    const std::vector<std::string> chain = projectionChainOf(fs, projection);
    const auto modelAt = std::find(chain.begin(), chain.end(), resp.model);
    if (modelAt == chain.end()) continue;

    projectionRow row;
    row.name = projectionNameOf(runPath);
    row.run_file = runPath;
    row.projection_file = projection;
    if (projection != resp.model) {
      if (yamlx::NodePtr top = yamlTop(fs, projection)) {
        for (const std::string& k : top->Keys)
          if (k != "extends" && k != "format_version") row.own_keys.push_back(k);
        std::sort(row.own_keys.begin(), row.own_keys.end());
      }
    }
    row.lines = rf->Lines;
    row.valuation_date = chainSource(fs, chain, "valuation_date", "").first;
    row.scenarios = rf->Scenarios;
    if (row.scenarios.empty()) row.scenarios = chainSource(fs, chain, "scenarios", "run").first;
    if (row.scenarios.empty()) row.scenarios = "1";
    bool ownInterest = false;
    bool ownIndex = false;
    std::tie(row.interest_file, ownInterest) = chainFile(fs, chain, resp.model, "scenarios", "interest");
    std::tie(row.index_file, ownIndex) = chainFile(fs, chain, resp.model, "scenarios", "index");
    row.interest_set = setName(row.interest_file);
    row.index_set = setName(row.index_file);
    row.own_scenarios = ownInterest || ownIndex;
    row.sensitivities = rf->Sensitivities;
    row.sensitivities_run = rf->SensitivitiesRun;
    for (auto it = chain.begin(); it != modelAt; ++it) {
      if (topHasKey(fs, *it, "lines_of_business"))
        row.warning = base::filepath::Base(*it) + " defines its own products; edit it as text";
    }
    if (std::string out = rf->Options(runPath).Out; !out.empty()) {
      row.out = absOrSelf(out);
      auto [folder, ok] = readRunFolder(row.out);
      if (ok) {
        srv.withSpeed(folder);
        row.last_run = folder;
      }
    }
    row.current = runPath == current;
    row.editable = dir == projDir;
    row.removable = true;
    row.runFile = *rf;
    resp.projections.push_back(std::move(row));
  }

  std::stable_sort(resp.projections.begin(), resp.projections.end(),
                   [](const projectionRow& a, const projectionRow& b) {
                     if (a.current != b.current) return a.current;
                     return a.name < b.name;
                   });
  for (const projectionRow& row : resp.projections) {
    std::vector<std::string>& names = resp.shared_with[row.run_file];
    if (row.interest_file.empty() && row.index_file.empty()) continue;
    for (const projectionRow& other : resp.projections) {
      if (other.run_file != row.run_file && other.interest_file == row.interest_file &&
          other.index_file == row.index_file)
        names.push_back(other.name);
    }
  }
  return resp;
}

}  // namespace quorvelin::gui
