// The arithmetic of one file path written in a model file: resolving it
// against the file or folder that names it, and making it relative again to
// write it back. Text in, text out; which values of a tree are paths is
// path_keys.h's business.
//
//   Rel("model/run.yaml", "tables/q.csv")      // "model/tables/q.csv"
//   Resolve("/m/products", "../tables/q.csv")  // "/m/tables/q.csv"
//   Resolve("/m", "none")                      // "none": the word for no file
//   RelTo("/m/products", "/m/tables/q.csv")    // "../tables/q.csv", to write back
//
// Paths are cleaned lexically (no file system access): repeated separators
// collapse, "." elements go, ".." removes the element before it.
#pragma once

#include <string>
#include <string_view>

namespace quorvelin::yamlx {

// `path` relative to the folder of `base` (the file that names it), cleaned;
// an empty or absolute path unchanged.
std::string Rel(std::string_view base, std::string_view path);

// `value` joined to `dir` and cleaned; an absolute value cleaned; an empty
// value or the word none unchanged.
std::string Resolve(std::string_view dir, std::string_view value);

// `path` relative to `dir`, to write it back into a file of that folder; an
// empty path, the word none, a path absolute where `dir` is not (or the
// other way round) or one with no relative form unchanged.
std::string RelTo(std::string_view dir, std::string_view path);

}  // namespace quorvelin::yamlx
