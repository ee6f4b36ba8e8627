#include "gui/models.h"

#include <algorithm>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "platform/files.h"
#include "yamlx/node.h"

namespace quorvelin::gui {

namespace {

bool isFile(const std::string& path) {
  base::Result<platform::FileInfo> st = platform::Stat(path);
  return st && !st->IsDir;
}

std::string absPath(const std::string& path) {
  base::Result<std::string> a = base::filepath::Abs(path);
  return a ? *a : path;
}

}  // namespace

bool topHasKey(const std::string& path, std::string_view key) {
  base::Result<std::string> text = platform::ReadFile(path);
  if (!text) return false;
  base::Result<yamlx::NodePtr> top = yamlx::ParseText(*text, path);
  return top && *top && (*top)->Find(key) >= 0;
}

std::string findModelIn(const std::string& given) {
  const std::string trimmed = base::TrimSpace(given);
  if (trimmed.empty()) return "";
  const std::string path = absPath(trimmed);
  base::Result<platform::FileInfo> st = platform::Stat(path);
  if (!st) return "";
  std::string dir = path;
  if (!st->IsDir) {
    const std::string name = base::filepath::Base(path);
    if (name == "run.yaml" || name == "projection.yaml") {
      dir = base::filepath::Dir(path);
    } else if (name.ends_with(".yaml") && topHasKey(path, "lines_of_business")) {
      return path;
    } else {
      return "";
    }
  }
  if (std::string p = base::filepath::Join({dir, "config", "projection.yaml"}); isFile(p)) return p;
  if (std::string p = base::filepath::Join({dir, "projection.yaml"}); isFile(p)) {
    if (base::filepath::Base(dir) == "config" || topHasKey(p, "lines_of_business")) return p;
  }
  return "";
}

std::string modelFolder(const std::string& projection) {
  std::string dir = base::filepath::Dir(projection);
  if (base::filepath::Base(dir) == "config") dir = base::filepath::Dir(dir);
  return dir;
}

std::string modelName(const std::string& projection) { return base::filepath::Base(modelFolder(projection)); }

std::optional<runner::RunFile> readRunFileWith(const std::string& path) {
  base::Result<std::string> text = platform::ReadFile(path);
  if (!text) return std::nullopt;
  bool marked = false;
  for (std::string_view line : base::SplitLines(*text)) marked = marked || line.starts_with("projection:");
  if (!marked) return std::nullopt;
  base::Result<runner::RunFile> rf = runner::LoadRunFile(path);
  if (!rf) return std::nullopt;
  return *rf;
}

std::string modelPath(const std::string& runFile) {
  if (runFile.empty()) return "";
  base::Result<runner::RunFile> rf = runner::LoadRunFile(runFile);
  if (!rf) return "";
  const std::string projection = rf->Options(runFile).Projection;
  return projection.empty() ? "" : absPath(projection);
}

bool heldModel(const std::string& runFile, const std::string& projection) {
  if (runFile.empty() || platform::Exists(runFile)) return false;
  const std::string dir = base::filepath::Dir(runFile);
  const std::string home = base::filepath::Dir(projection);
  return dir == home || dir == base::filepath::Join({home, "projections"});
}

std::string placeholderRun(const std::string& projection) {
  const std::string dir = base::filepath::Dir(projection);
  std::string candidate = base::filepath::Join({dir, "run.yaml"});
  for (int i = 1; platform::Exists(candidate); ++i) candidate = base::filepath::Join({dir, base::Sprintf("run_%d.yaml", i)});
  return candidate;
}

std::vector<std::string> projections(const std::string& projection, const std::string& current) {
  const std::string home = base::filepath::Dir(projection);
  std::vector<std::string> found;
  for (const std::string& dir : {home, base::filepath::Join({home, "projections"})}) {
    base::Result<std::vector<platform::DirEntry>> entries = platform::ReadDir(dir);
    if (!entries) continue;
    for (const platform::DirEntry& e : *entries) {
      if (e.IsDir || !e.Name.ends_with(".yaml")) continue;
      const std::string path = base::filepath::Join({dir, e.Name});
      if (path == projection || !readRunFileWith(path)) continue;
      if (modelPath(path) == projection) found.push_back(path);
    }
  }
  std::stable_sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
    if ((a == current) != (b == current)) return a == current;
    return base::filepath::Base(a) < base::filepath::Base(b);
  });
  return found;
}

}  // namespace quorvelin::gui
