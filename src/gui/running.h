// Projection runs from the pages: check, start, queue, stop and follow.
//
//   runProjection = [](std::stop_token stop, const runner::Options& o) { ... };  // tests: a fake
//   POST /api/run {"path": "/m/config/run.yaml"}   -> {"out": "/m/output"}
//   GET /api/run/status?since=120                  -> the log from byte 120, "next", "seq" ...
//
// A run executes on its own task in the run slot; its log goes to the slot
// (runState is the sink) and, at the end, to run_log.txt in its output folder.
#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "base/duration.h"
#include "base/error.h"
#include "runner/runfile.h"

namespace quorvelin::gui {

class Server;

// The run entry the pages start, and the check they ask for. They stand
// for the runner's Run and Check, so tests can put fakes in their place.
using runEntry = std::function<base::Error(std::stop_token, const runner::Options&)>;
using checkEntry = std::function<base::Error(const runner::Options&)>;
extern runEntry runProjection;
extern checkEntry checkProjection;

// The body of a check or a run, and each entry of a queue.
struct saveReq {
  std::string path;
  bool skip_sensitivities = false;
  bool no_save = false;  // accepted; changes nothing
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
    v("skip_sensitivities", skip_sensitivities, {.omitempty = true});
    v("no_save", no_save, {.omitempty = true});
  }
};

// Friendlier errors for lines not ready to run, when the projection's
// settings do not read: a line without a product type or an in-force file.
base::Error missingInforce(const std::string& runFilePath, const runner::RunFile& rf);

// The options of the run file at `path`, ready to run: the version set, the
// sensitivities dropped when asked, an output folder required, the model's
// store when none is named.
base::Result<runner::Options> runOptions(Server& srv, const std::string& path, bool skipSensitivities);

// A duration as the pages show it: tenths of a second from one second on,
// else whole milliseconds ("350ms", "45.1s", "1m0s", "0s").
std::string fmtElapsed(base::Duration d);

}  // namespace quorvelin::gui
