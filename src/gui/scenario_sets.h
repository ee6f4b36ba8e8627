// The scenario sets of a model as the pages describe them: a layout file
// of an interest-rate or index-level scenario file, with its number of
// scenarios and its tenors or indices. A described set is cached for the
// process until its layout or data file changes its modification time.
//
//   scenarioSet s = describeSet(fs, "/m/scenarios/base_interest.yaml", "interest");
//   s.count    // 1000
//   s.labels   // {"3m", "1y", "10y"}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/files.h"

namespace quorvelin::gui {

struct scenarioSet {
  std::string path{};
  std::string name{};
  std::string kind{};  // "interest" or "index"
  int64_t count = 0;   // 0 when the set does not load
  std::vector<std::string> labels{};
  std::vector<std::string> read_by{};
  std::string error{};
  bool described = false;
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
    v("name", name);
    v("kind", kind);
    v("count", count);
    v("labels", labels);
    v("read_by", read_by);
    v("error", error, {.omitempty = true});
    v("described", described, {.omitempty = true});
  }
};

// The set the layout at `path` describes, read as `kind`; a set that does
// not load has its error in the pages' words, no count and no labels.
scenarioSet describeSet(Files& fs, const std::string& path, const std::string& kind);

}  // namespace quorvelin::gui
