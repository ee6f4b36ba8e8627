#include "gui/models.h"

#include <algorithm>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "platform/regex.h"
#include "yamlx/extends.h"
#include "yamlx/path_keys.h"
#include "yamlx/path_resolve.h"
#include "yamlx/text/emit.h"

namespace quorvelin::gui {

namespace {

constexpr size_t maxChain = 32;

bool isFileIn(Files& fs, const std::string& path) {
  base::Result<platform::FileInfo> st = fs.Stat(path);
  return st && !st->IsDir;
}

std::string trimSuffix(std::string s, std::string_view suffix) {
  if (s.ends_with(suffix)) s.resize(s.size() - suffix.size());
  return s;
}

// The value's default text form: a scalar's text; other shapes have none
// that the callers look for.
std::string scalarText(const yamlx::Node* n) {
  if (n == nullptr || n->Kind != yamlx::ScalarNode) return "";
  return n->ScalarText();
}

}  // namespace

yamlx::NodePtr yamlTopOf(std::string_view text) {
  base::Result<yamlx::NodePtr> top = yamlx::ParseText(text, "");
  if (!top || !*top || (*top)->Kind != yamlx::MapNode) return nullptr;
  return *top;
}

yamlx::NodePtr yamlTop(Files& fs, const std::string& path) {
  base::Result<std::string> text = fs.Read(path);
  if (!text) return nullptr;
  return yamlTopOf(*text);
}

bool topHasKey(Files& fs, const std::string& path, std::string_view key) {
  yamlx::NodePtr top = yamlTop(fs, path);
  return top && top->Find(key) >= 0;
}

std::vector<std::string> projectionChainOf(Files& fs, const std::string& path) {
  std::vector<std::string> chain;
  std::string candidate = path;
  while (!candidate.empty() && chain.size() < maxChain &&
         std::find(chain.begin(), chain.end(), candidate) == chain.end()) {
    chain.push_back(candidate);
    yamlx::NodePtr top = yamlTop(fs, candidate);
    const yamlx::Node* ext = top ? top->Get("extends") : nullptr;
    const std::string next = ext != nullptr && ext->Kind == yamlx::ScalarNode && ext->IsStr
                                 ? base::TrimSpace(ext->Str)
                                 : std::string();
    if (next.empty()) break;
    candidate = yamlx::Resolve(base::filepath::Dir(candidate), next);
  }
  return chain;
}

std::string modelOf(Files& fs, const std::string& path) {
  const std::vector<std::string> chain = projectionChainOf(fs, path);
  if (chain.empty()) return path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (topHasKey(fs, *it, "lines_of_business")) return *it;
  return chain.back();
}

std::string heldModel(Files& fs, const std::string& model, const std::string& runFile) {
  if (model.empty() || fs.Exists(runFile) || !fs.Exists(model)) return "";
  const std::string dir = base::filepath::Dir(runFile);
  const std::string home = base::filepath::Dir(model);
  if (dir == home || dir == base::filepath::Join({home, "projections"})) return model;
  return "";
}

std::string runProjectionPath(Files& fs, const std::string& runFile, const std::string& model) {
  if (runFile.empty()) return "";
  if (std::string held = heldModel(fs, model, runFile); !held.empty()) return held;
  const std::string dir = base::filepath::Dir(runFile);
  if (!fs.Exists(runFile)) return base::filepath::Join({dir, "projection.yaml"});
  base::Result<runner::RunFile> rf = runner::LoadRunFile(runFile);
  if (!rf || rf->Projection.empty()) return "";
  return yamlx::Resolve(dir, rf->Projection);
}

std::string modelPath(Files& fs, const std::string& runFile, const std::string& model) {
  const std::string projection = runProjectionPath(fs, runFile, model);
  if (projection.empty()) return "";
  return modelOf(fs, projection);
}

std::string projectionNameOf(const std::string& runFile) {
  return trimSuffix(base::filepath::Base(runFile), ".yaml");
}

std::optional<runner::RunFile> readRunFileWith(Files& fs, const std::string& path) {
  static const platform::Regex mark = platform::Regex::MustCompile("(?m)^projection:");
  base::Result<std::string> text = fs.Read(path);
  if (!text || !mark.Match(*text)) return std::nullopt;
  base::Result<runner::RunFile> rf = runner::LoadRunFile(path);
  if (!rf) return std::nullopt;
  return *rf;
}

std::pair<std::string, std::string> chainSource(Files& fs, const std::vector<std::string>& chain,
                                                const std::string& key, const std::string& sub) {
  for (const std::string& file : chain) {
    yamlx::NodePtr top = yamlTop(fs, file);
    const yamlx::Node* v = top ? top->Get(key) : nullptr;
    if (v == nullptr) continue;
    if (!sub.empty()) {
      if (v->Kind != yamlx::MapNode) continue;
      v = v->Get(sub);
      if (v == nullptr) continue;
    }
    return {scalarText(v), file};
  }
  return {"", ""};
}

std::pair<std::string, bool> chainFile(Files& fs, const std::vector<std::string>& chain, const std::string& model,
                                       const std::string& key, const std::string& sub) {
  auto [value, setter] = chainSource(fs, chain, key, sub);
  value = base::TrimSpace(value);
  if (value.empty() || value == "none") return {"", false};
  const std::string path = absOrSame(yamlx::Resolve(base::filepath::Dir(setter), value));
  if (setter == model) return {path, false};
  const auto at = std::find(chain.begin(), chain.end(), setter);
  const auto modelAt = std::find(chain.begin(), chain.end(), model);
  return {path, modelAt != chain.end() && at < modelAt};
}

std::string setName(const std::string& path) {
  if (path.empty()) return "";
  std::string name = trimSuffix(base::filepath::Base(path), ".yaml");
  for (std::string_view tail : {"_interest", "_index"}) {
    if (name.ends_with(tail) && name.size() > tail.size()) return name.substr(0, name.size() - tail.size());
  }
  return name;
}

std::string placeholderRun(Files& fs, const std::string& folder) {
  std::string candidate = base::filepath::Join({folder, "run.yaml"});
  for (int i = 1; fs.Exists(candidate); ++i)
    candidate = base::filepath::Join({folder, base::Sprintf("run_%d.yaml", i)});
  return candidate;
}

const base::Error& ErrProjectionGone() {
  static const base::Error err =
      base::New("this projection does not exist any more: add a projection on Home to make one");
  return err;
}

base::Error mayWriteRunFile(Files& fs, const std::string& path, bool creating) {
  if (!creating && !fs.Exists(path)) return ErrProjectionGone();
  return {};
}

base::Error putRunFile(Files& fs, const std::string& path, bool creating, const runner::RunFile& rf) {
  QV_TRY(mayWriteRunFile(fs, path, creating));
  QV_ASSIGN_OR_RETURN(std::string text, runner::RunFileText(path, rf));
  return fs.Write(path, text);
}

std::string findModelIn(Files& fs, const std::string& given) {
  const std::string trimmed = base::TrimSpace(given);
  if (trimmed.empty()) return "";
  const std::string path = absOrSame(trimmed);
  base::Result<platform::FileInfo> st = fs.Stat(path);
  if (!st) return "";
  std::string dir = path;
  if (!st->IsDir) {
    const std::string name = base::filepath::Base(path);
    if (name == "run.yaml" || name == "projection.yaml") {
      dir = base::filepath::Dir(path);
    } else if (name.ends_with(".yaml") && topHasKey(fs, path, "lines_of_business")) {
      return path;
    } else {
      return "";
    }
  }
  if (std::string p = base::filepath::Join({dir, "config", "projection.yaml"}); isFileIn(fs, p)) return p;
  if (std::string p = base::filepath::Join({dir, "projection.yaml"}); isFileIn(fs, p)) {
    if (base::filepath::Base(dir) == "config" || topHasKey(fs, p, "lines_of_business")) return p;
  }
  return "";
}

std::string modelFolder(const std::string& projection) {
  std::string dir = base::filepath::Dir(projection);
  if (base::filepath::Base(dir) == "config") dir = base::filepath::Dir(dir);
  return dir;
}

std::string modelName(const std::string& projection) { return base::filepath::Base(modelFolder(projection)); }

base::Result<std::string> rebaseCopy(Files& fs, const std::string& source, const std::string& dest,
                                     std::span<const std::string> pathKeys) {
  QV_ASSIGN_OR_RETURN(std::string bytes, fs.Read(source));
  const std::string from = base::filepath::Dir(source);
  const std::string to = base::filepath::Dir(dest);
  if (from == to) return bytes;
  QV_ASSIGN_OR_RETURN(yamlx::NodePtr tree, yamlx::ParseText(bytes, source));
  if (!tree) return bytes;
  QV_ASSIGN_OR_RETURN(std::string extends, yamlx::Extends(*tree));
  const std::string before = tree->Canonical().Text;
  yamlx::RewritePaths(*tree, pathKeys, from, to);
  const std::string after = tree->Canonical().Text;
  std::string text = before == after ? bytes : after;
  if (!extends.empty() && !base::filepath::IsAbs(extends))
    text = replaceTopKey(text, "extends", yamlx::EmitText(yamlx::RelTo(to, yamlx::Resolve(from, extends)), false));
  return text;
}

std::string extendStub(const std::string& source, const std::string& dest, const std::string& kind,
                       const std::string& name, int64_t formatVersion) {
  return base::Sprintf("# %s %s: every value is %s's but those below.\n\nformat_version: %d\n%s: %s\n", kind, name,
                       base::filepath::Base(source), formatVersion, "extends",
                       yamlx::EmitText(yamlx::RelTo(base::filepath::Dir(dest), source), false));
}

}  // namespace quorvelin::gui
