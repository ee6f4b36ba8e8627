// Which values of a model file's tree are file paths, found by path keys:
// listing them resolved, rebasing them in place. Each single path is
// resolved or rebased by path_resolve.h.
//
// Each kind of file declares where paths stand with path keys:
//
//   "tables.*"                  every value of the map `tables`
//   "inforce.file:standard"     a path, unless it is the word `standard`
//   "scenarios.files[]"         every text item of the list
//   "lapse.from_table"          also reached through a rule list's values
//   "**.from_table"             every `from_table` at any depth
//
// A value counts as a path when it is a non-empty text that is neither one of
// the words after ":" (compared trimmed and in lower case) nor a number.
//
//   PathsAt(*tree, keys, "model/lob/term.yaml")   // resolved, each file once
//   RewritePaths(*tree, keys, "model/base", "model/lob")  // rebased in place
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "yamlx/node.h"

namespace quorvelin::yamlx {

// A file path found in a tree: the path key that found it (without its ":"
// part) and the path resolved against the folder of the file.
struct PathValue {
  std::string Key;
  std::string Path;

  bool operator==(const PathValue&) const = default;
};

// Calls `fn` with the path key and the node of each file path value, in
// path-key order and then in tree order; a const tree gives const nodes.
void eachPath(const Node& root, std::span<const std::string> pathKeys,
              const std::function<void(std::string_view key, const Node& value)>& fn);
void eachPath(Node& root, std::span<const std::string> pathKeys,
              const std::function<void(std::string_view key, Node& value)>& fn);

// The file paths the tree names, trimmed and resolved against the folder of
// `path` (Rel), each file once at its first place.
std::vector<PathValue> PathsAt(const Node& root, std::span<const std::string> pathKeys, std::string_view path);

// Rebases every relative path value from `fromDir` to `toDir` in place; an
// absolute path stays, and so does one that cannot be made relative.
void RewritePaths(Node& root, std::span<const std::string> pathKeys, std::string_view fromDir,
                  std::string_view toDir);

}  // namespace quorvelin::yamlx
