#include <map>

#include "base/path.h"
#include "gui/errors.h"
#include "gui/lines.h"
#include "gui/models.h"
#include "gui/server.h"
#include "platform/json.h"
#include "platform/json_writer.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::gui {

namespace {

// `path` relative to `dir` when it is absolute and can be, else as given.
std::string relativeTo(const std::string& dir, const std::string& path) {
  if (!base::filepath::IsAbs(path)) return path;
  base::Result<std::string> rel = base::filepath::Rel(dir, path);
  return rel ? *rel : path;
}

std::vector<std::string> relativeAll(const std::string& dir, const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  for (const std::string& p : paths) out.push_back(relativeTo(dir, p));
  return out;
}

}  // namespace

base::Result<std::string> runFileFor(Server& srv, const std::string& path, const std::string& projection) {
  Files& fs = disk();
  const std::string runPath = absOrSame(path.empty() ? (srv.Prefs().run_file.empty() ? "." : srv.Prefs().run_file)
                                                     : path);
  const std::string dir = base::filepath::Dir(runPath);
  auto [rf, err] = loadRunFileOrDefault(runPath);
  if (!err.ok()) return err;
  const bool exists = fs.Exists(runPath);
  if (!exists) {
    if (std::string held = heldModel(fs, srv.Prefs().model, runPath); !held.empty())
      rf.Projection = relativeTo(dir, held);
  }
  if (!projection.empty()) rf.Projection = relativeTo(dir, absOrSame(projection));
  const std::string projectionPath = yamlx::Resolve(dir, rf.Projection);
  const std::string model = modelOf(fs, projectionPath);
  const std::string modelDir = base::filepath::Dir(model);
  std::map<std::string, std::vector<std::string>> basis;
  for (std::string_view kind : {"reserves", "nonforfeiture", "reinsurance"})
    basis[std::string(kind)] = relativeAll(modelDir, yamlFilesIn(base::filepath::Join({modelDir, kind})));
  const std::vector<std::string> layouts =
      relativeAll(modelDir, yamlFilesIn(base::filepath::Join({modelDir, "inforce"})));

  auto [form, formErr] = readProjection(model);
  const bool missing = !formErr.ok() && base::Is(formErr, platform::ErrNotExist());
  const std::string formError = formErr.ok() || missing ? std::string() : uiMessage(formErr).text;

  platform::JSONWriter w;
  w.beginObject();
  w.key("path");
  w.string(runPath);
  w.key("exists");
  w.boolean(exists);
  w.key("run");
  QV_ASSIGN_OR_RETURN(std::string runJSON, platform::EncodeJSON(rf));
  while (!runJSON.empty() && runJSON.back() == '\n') runJSON.pop_back();
  w.raw(runJSON);
  w.key("projection");
  if (!formErr.ok()) {
    w.null();
  } else {
    w.beginObject();
    w.key("valuation_date");
    w.string(form.ValuationDate);
    w.key("horizon_years");
    w.integer(form.HorizonYears);
    w.key("time_step");
    w.string(form.TimeStep);
    w.key("cash_flow_timing");
    if (form.CashFlowTiming) {
      QV_TRY(w.number(*form.CashFlowTiming));
    } else {
      w.null();
    }
    w.key("lines");
    QV_ASSIGN_OR_RETURN(std::string lines, linesJSON(form.Lines));
    w.raw(lines);
    w.endObject();
  }
  w.key("projection_path");
  w.string(projectionPath);
  if (!formError.empty()) {
    w.key("projection_error");
    w.string(formError);
  }
  if (missing) {
    w.key("projection_missing");
    w.boolean(true);
  }
  w.key("layouts");
  QV_ASSIGN_OR_RETURN(std::string layoutsJSON, platform::EncodeJSON(layouts));
  layoutsJSON.pop_back();
  w.raw(layoutsJSON);
  w.key("basis_files");
  QV_ASSIGN_OR_RETURN(std::string basisJSON, platform::EncodeJSON(basis));
  basisJSON.pop_back();
  w.raw(basisJSON);
  w.endObject();
  return w.text() + "\n";
}

}  // namespace quorvelin::gui
