#include "gui/parse_cache.h"

#include <unordered_map>

#include "platform/sha256.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"
#include "yamlx/extends.h"
#include "yamlx/node.h"

namespace quorvelin::gui {

namespace {

// The 32 bytes behind a hex digest.
std::string sumBytes(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string stampOf(const std::vector<fileHash>& files) {
  std::string text;
  for (const fileHash& f : files) {
    text += f.path;
    text.push_back('\0');
    text += sumBytes(f.sum);
  }
  return platform::SHA256Hex(text);
}

struct chainStep {
  std::string base;
  bool stop = true;
};

topFacts factsOf(std::string_view bytes) {
  topFacts f;
  base::Result<yamlx::NodePtr> top = yamlx::ParseText(bytes, "");
  if (!top || !*top || (*top)->Kind != yamlx::MapNode) return f;
  const yamlx::Node& t = **top;
  if (const yamlx::Node* e = t.Get("extends"); e && e->Kind == yamlx::ScalarNode && e->IsStr) f.extends = e->Str;
  f.hasLines = t.Find("lines_of_business") >= 0;
  if (const yamlx::Node* file = t.Get("file"); file && file->Kind == yamlx::MapNode) {
    auto isList = [&](std::string_view key) {
      const yamlx::Node* n = t.Get(key);
      return n && n->Kind == yamlx::SeqNode;
    };
    if (isList("tenors")) f.set = "interest";
    else if (isList("indices")) f.set = "index";
  }
  return f;
}

}  // namespace

fileHash hashBytes(const std::string& path, std::string_view bytes) {
  return fileHash{path, static_cast<int64_t>(bytes.size()), platform::SHA256Hex(bytes)};
}

base::Result<fileHash> hashFile(const std::string& path) {
  QV_ASSIGN_OR_RETURN(platform::File f, disk().Open(path));
  platform::SHA256 h;
  int64_t size = 0;
  std::string buf(64 * 1024, '\0');
  for (;;) {
    QV_ASSIGN_OR_RETURN(size_t n, f.Read(std::span<char>(buf)));
    if (n == 0) break;
    h.Update(std::string_view(buf.data(), n));
    size += static_cast<int64_t>(n);
  }
  return fileHash{path, size, h.Hex()};
}

parseCache& parseCache::none() {
  static parseCache absent(false);
  return absent;
}

std::tuple<std::any, std::string, base::Error> parseCache::get(
    const cacheKey& key, const std::vector<fileHash>& known,
    const std::function<std::pair<loaded, base::Error>()>& load) {
  if (!enabled_) {
    auto [l, err] = load();
    return {std::move(l.value), "", err};
  }
  entryPtr found;
  {
    std::lock_guard lock(mu_);
    if (auto it = at_.find(key); it != at_.end()) found = *it->second;
  }
  std::unordered_map<std::string, fileHash> before;
  if (found) {
    bool current = true;
    for (const fileHash& stored : found->files) {
      std::optional<fileHash> fresh;
      for (const fileHash& k : known)
        if (k.path == stored.path) fresh = k;
      if (!fresh) {
        if (base::Result<fileHash> h = hashFile(stored.path)) fresh = *h;
      }
      if (!fresh) {
        current = false;
        continue;
      }
      before[stored.path] = *fresh;
      if (!(*fresh == stored)) current = false;
    }
    if (current && found->confirmed) {
      use(found);
      return {found->value, found->stamp, {}};
    }
  }
  auto [l, err] = load();
  if (err) {
    drop(key);
    return {std::move(l.value), "", err};
  }
  auto e = std::make_shared<entry>();
  e->key = key;
  e->value = std::move(l.value);
  e->confirmed = true;
  auto seen = [&](const std::string& path) {
    for (const fileHash& f : e->files)
      if (f.path == path) return true;
    return false;
  };
  for (const fileHash& f : l.exact)
    if (!seen(f.path)) e->files.push_back(f);
  for (const std::string& path : l.files) {
    if (seen(path)) continue;
    base::Result<fileHash> h = hashFile(path);
    if (!h) {
      drop(key);
      return {std::move(e->value), "", {}};
    }
    auto b = before.find(path);
    if (b == before.end() || !(b->second == *h)) e->confirmed = false;
    e->files.push_back(std::move(*h));
  }
  if (e->files.empty()) return {std::move(e->value), "", {}};
  for (const fileHash& f : e->files) e->bytes += f.size;
  e->stamp = stampOf(e->files);
  put(e);
  return {e->value, e->confirmed ? e->stamp : std::string(), {}};
}

void parseCache::use(const entryPtr& e) {
  std::lock_guard lock(mu_);
  auto it = at_.find(e->key);
  if (it == at_.end() || *it->second != e) return;
  order_.splice(order_.begin(), order_, it->second);
}

void parseCache::removeLocked(std::map<cacheKey, std::list<entryPtr>::iterator>::iterator it) {
  bytes_ -= (*it->second)->bytes;
  order_.erase(it->second);
  at_.erase(it);
}

void parseCache::drop(const cacheKey& key) {
  std::lock_guard lock(mu_);
  if (auto it = at_.find(key); it != at_.end()) removeLocked(it);
}

void parseCache::put(const entryPtr& e) {
  std::lock_guard lock(mu_);
  if (auto it = at_.find(e->key); it != at_.end()) removeLocked(it);
  if (e->bytes > maxBytes) return;
  order_.push_front(e);
  at_[e->key] = order_.begin();
  bytes_ += e->bytes;
  while (at_.size() > maxEntries || bytes_ > maxBytes) removeLocked(at_.find(order_.back()->key));
}

size_t parseCache::size() {
  std::lock_guard lock(mu_);
  return at_.size();
}

int64_t parseCache::bytes() {
  std::lock_guard lock(mu_);
  return bytes_;
}

std::tuple<projection::Settings, std::string, base::Error> parseCache::settings(const std::string& path) {
  auto [value, stamp, err] = get({"settings", path, ""}, {}, [&] {
    base::Outcome<projection::Settings> s = projection::InspectSettings(path);
    loaded l;
    if (!s.has_value()) return std::pair{std::move(l), s.error()};
    auto shared = std::make_shared<const projection::Settings>(std::move(*s));
    l.files = shared->SourceFiles;
    if (shared->InterestRates) {
      l.files.push_back(shared->InterestRates->LayoutFile);
      l.files.push_back(shared->InterestRates->DataFile);
    }
    if (shared->IndexLevels) {
      l.files.push_back(shared->IndexLevels->LayoutFile);
      l.files.push_back(shared->IndexLevels->DataFile);
    }
    l.value = shared;
    return std::pair{std::move(l), s.error()};
  });
  projection::Settings out;
  if (auto* p = std::any_cast<std::shared_ptr<const projection::Settings>>(&value); p && *p) out = **p;
  return {std::move(out), stamp, err};
}

std::pair<std::shared_ptr<const assumptions::Basis>, base::Error> parseCache::basisWith(
    const std::string& path, const std::string& extra, const assumptions::LoadOptions& opts) {
  auto [value, stamp, err] = get({"basis", path, extra}, {}, [&] {
    loaded l;
    base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(path, opts);
    if (!b) return std::pair{std::move(l), b.error()};
    auto shared = std::make_shared<const assumptions::Basis>(std::move(*b));
    l.files = shared->SourceFiles;
    for (const yamlx::PathValue& in : shared->InputFiles) l.files.push_back(in.Path);
    l.value = shared;
    return std::pair{std::move(l), base::Error()};
  });
  auto* p = std::any_cast<std::shared_ptr<const assumptions::Basis>>(&value);
  return {p ? *p : nullptr, err};
}

std::pair<std::shared_ptr<const assumptions::Basis>, base::Error> parseCache::runBasis(
    const std::string& projectionPath, const std::string& basisPath) {
  auto [s, stamp, err] = settings(projectionPath);
  if (err || s.ScenarioRun.empty()) return basisWith(basisPath, "", {});
  assumptions::LoadOptions opts;
  opts.InterestRates = s.InterestRates;
  opts.IndexLevels = s.IndexLevels;
  opts.ScenarioFromProjection = true;
  if (!stamp.empty()) return basisWith(basisPath, "projection " + projectionPath + " " + stamp, opts);
  base::Result<assumptions::Basis> b = assumptions::LoadBasisWith(basisPath, opts);
  if (!b) return {nullptr, b.error()};
  return {std::make_shared<const assumptions::Basis>(std::move(*b)), {}};
}

std::pair<std::shared_ptr<const projection::InforceLayout>, base::Error> parseCache::layout(const std::string& path) {
  auto uncached = [&]() -> std::pair<std::shared_ptr<const projection::InforceLayout>, base::Error> {
    base::Result<projection::InforceLayout> l = projection::LoadInforceLayout(path);
    if (!l) return {nullptr, l.error()};
    return {std::make_shared<const projection::InforceLayout>(std::move(*l)), {}};
  };
  if (!enabled_ || path == "builtin:standard") return uncached();
  base::Result<std::string> bytes = disk().Read(path);
  if (!bytes) return uncached();
  const fileHash h = hashBytes(path, *bytes);
  auto [value, stamp, err] = get({"layout", path, ""}, {h}, [&] {
    loaded l;
    l.exact = {h};
    base::Result<projection::InforceLayout> parsed = projection::ParseInforceLayout(*bytes, path);
    if (!parsed) return std::pair{std::move(l), parsed.error()};
    l.value = std::make_shared<const projection::InforceLayout>(std::move(*parsed));
    return std::pair{std::move(l), base::Error()};
  });
  auto* p = std::any_cast<std::shared_ptr<const projection::InforceLayout>>(&value);
  return {p ? *p : nullptr, err};
}

std::pair<std::vector<lineForm>, base::Error> parseCache::projectionLines(const std::string& path) {
  if (!enabled_) return gui::projectionLines(disk(), path);
  base::Result<std::string> bytes = disk().Read(path);
  if (!bytes) return {{}, bytes.error()};
  const fileHash h = hashBytes(path, *bytes);
  auto [value, stamp, err] = get({"lines", path, ""}, {h}, [&] {
    loaded l;
    l.exact = {h};
    auto [lines, e] = linesOf(*bytes);
    l.value = std::make_shared<const std::vector<lineForm>>(std::move(lines));
    return std::pair{std::move(l), e};
  });
  auto* p = std::any_cast<std::shared_ptr<const std::vector<lineForm>>>(&value);
  if (!p || !*p) return {{}, err};
  return {cloneLines(**p), err};
}

std::pair<std::string, bool> parseCache::extendsOf(const std::string& path) {
  auto [value, stamp, err] = get({"extends", path, ""}, {}, [&] {
    loaded l;
    chainStep step;
    base::Outcome<yamlx::ParsedFile> f = yamlx::ParseFile(path);
    if (f.has_value() && !f->raw.empty()) l.exact = {hashBytes(path, f->raw)};
    if (f.ok() && f->root) {
      if (base::Result<std::string> ext = yamlx::Extends(*f->root); ext && !ext->empty()) {
        step.base = *ext;
        step.stop = false;
      }
    }
    l.value = step;
    return std::pair{std::move(l), base::Error()};
  });
  if (auto* s = std::any_cast<chainStep>(&value)) return {s->base, s->stop};
  return {"", false};
}

topFacts parseCache::top(Files& fs, const std::string& path) {
  base::Result<std::string> bytes = fs.Read(path);
  if (!bytes) return {};
  if (!enabled_) return factsOf(*bytes);
  const fileHash h = hashBytes(path, *bytes);
  auto [value, stamp, err] = get({"top", path, ""}, {h}, [&] {
    loaded l;
    l.exact = {h};
    l.value = factsOf(*bytes);
    return std::pair{std::move(l), base::Error()};
  });
  if (auto* f = std::any_cast<topFacts>(&value)) return *f;
  return {};
}

std::pair<std::string, base::Error> parseCache::runProjection(const std::string& runFile) {
  auto [value, stamp, err] = get({"run", runFile, ""}, {}, [&] {
    loaded l;
    l.files = {runFile};
    base::Result<runner::RunFile> rf = runner::LoadRunFile(runFile);
    if (!rf) {
      l.value = std::string();
      return std::pair{std::move(l), rf.error()};
    }
    l.value = rf->Projection;
    return std::pair{std::move(l), base::Error()};
  });
  if (auto* s = std::any_cast<std::string>(&value)) return {*s, err};
  return {"", err};
}

std::vector<lineForm> cloneLines(const std::vector<lineForm>& lines) {
  std::vector<lineForm> out = lines;
  for (lineForm& l : out) {
    if (l.Reinsurance && l.Reinsurance->Tree) l.Reinsurance->Tree = l.Reinsurance->Tree->clone();
    if (l.KeepRecords && l.KeepRecords->Tree) l.KeepRecords->Tree = l.KeepRecords->Tree->clone();
  }
  return out;
}

}  // namespace quorvelin::gui
