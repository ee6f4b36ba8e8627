// Run output folders as the pages show them.
//
//   auto [rf, ok] = readRunFolder("/m/output");   // ok: it holds a run
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/walltime.h"

namespace quorvelin::gui {

// One run folder.
struct runFolder {
  std::string dir;
  base::Time written;  // latest of its summary files and its incomplete marker
  std::vector<std::string> lines;
  std::vector<int64_t> scenarios;
  std::vector<std::string> sensitivities;
  std::string incomplete;
  std::string projection;
  int64_t policy_projections = 0;
  double seconds = 0;
  template <class V>
  void visitFields(V&& v) {
    v("dir", dir);
    v("written", written);
    v("lines", lines);
    v("scenarios", scenarios);
    v("sensitivities", sensitivities);
    v("incomplete", incomplete, {.omitempty = true});
    v("projection", projection, {.omitempty = true});
    v("policy_projections", policy_projections, {.omitempty = true});
    v("seconds", seconds, {.omitempty = true});
  }
};

// Reads `dir` from the disk; false when it holds no run (neither a summary
// file nor the incomplete marker) or cannot be listed.
std::pair<runFolder, bool> readRunFolder(const std::string& dir);

class Server;

// The run folders the pages can open, newest first: the current output
// folder and its siblings, the remembered outputs, the projections'
// outputs and the asked folder `dir`, each once.
struct runsResp {
  std::string latest;
  std::string dir;
  std::vector<runFolder> runs;
  template <class V>
  void visitFields(V&& v) {
    v("latest", latest);
    v("dir", dir);
    v("runs", runs);
  }
};
runsResp listRuns(Server& srv, const std::string& dir);

}  // namespace quorvelin::gui
