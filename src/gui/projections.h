// The projections of the open model: every run file in the model folder or
// its "projections" folder whose projection chain reaches the model.
//
//   projectionsResp p = projections(srv);   // p.projections: current first, then by name
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui/runs.h"
#include "runner/runfile.h"

namespace quorvelin::gui {

class Server;

struct projectionRow {
  std::string name;
  std::string run_file;
  std::string projection_file;
  std::vector<std::string> own_keys;
  std::vector<std::string> lines;
  std::string valuation_date;
  std::string scenarios;
  std::string interest_file;
  std::string index_file;
  std::string interest_set;
  std::string index_set;
  bool own_scenarios = false;
  std::string sensitivities;
  std::vector<std::string> sensitivities_run;
  std::string out;
  std::optional<runFolder> last_run;
  std::string warning;
  bool current = false;
  bool editable = false;
  bool removable = false;
  std::string remove_why;
  runner::RunFile runFile;  // kept for the server's own use, not sent

  template <class V>
  void visitFields(V&& v) {
    v("name", name);
    v("run_file", run_file);
    v("projection_file", projection_file);
    v("own_keys", own_keys);
    v("lines", lines);
    v("valuation_date", valuation_date);
    v("scenarios", scenarios);
    v("interest_file", interest_file);
    v("index_file", index_file);
    v("interest_set", interest_set);
    v("index_set", index_set);
    v("own_scenarios", own_scenarios);
    v("sensitivities", sensitivities);
    v("sensitivities_run", sensitivities_run);
    v("out", out);
    v("last_run", last_run);
    v("warning", warning, {.omitempty = true});
    v("current", current);
    v("editable", editable);
    v("removable", removable);
    v("remove_why", remove_why, {.omitempty = true});
  }
};

struct projectionsResp {
  std::string model;
  std::vector<projectionRow> projections;
  std::map<std::string, std::vector<std::string>> shared_with;
  template <class V>
  void visitFields(V&& v) {
    v("model", model);
    v("projections", projections);
    v("shared_with", shared_with);
  }
};

projectionsResp projections(Server& srv);

}  // namespace quorvelin::gui
