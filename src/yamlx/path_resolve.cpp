#include "yamlx/path_resolve.h"

#include "base/path.h"

namespace quorvelin::yamlx {
namespace {
bool absolute(std::string_view p) { return p.starts_with('/'); }
}  // namespace

std::string Rel(std::string_view base, std::string_view path) {
  if (path.empty() || absolute(path)) return std::string(path);
  return base::filepath::Join({base::filepath::Dir(base), path});
}

std::string Resolve(std::string_view dir, std::string_view value) {
  if (value.empty() || value == "none") return std::string(value);
  if (absolute(value)) return base::filepath::Clean(value);
  return base::filepath::Join({dir, value});
}

std::string RelTo(std::string_view dir, std::string_view path) {
  if (path.empty() || path == "none") return std::string(path);
  if (absolute(dir) != absolute(path)) return std::string(path);
  base::Result<std::string> rel = base::filepath::Rel(dir, path);
  return rel ? *rel : std::string(path);
}

}  // namespace quorvelin::yamlx
