#include "gui/scenario_sets.h"

#include <map>
#include <mutex>

#include "base/path.h"
#include "gui/errors.h"
#include "gui/models.h"
#include "platform/files.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"
#include "yamlx/node.h"
#include "yamlx/path_resolve.h"

namespace quorvelin::gui {

namespace {

struct setCached {
  platform::FileTime layout;
  platform::FileTime data;
  scenarioSet set;
};

// One per process; the lock is held only to look up and to store, never
// while a set loads.
struct setCache {
  std::mutex mu;
  std::map<std::string, setCached> at;
};

setCache& sets() {
  static setCache c;
  return c;
}

platform::FileTime modTime(Files& fs, const std::string& path) {
  if (path.empty()) return {};
  base::Result<platform::FileInfo> st = fs.Stat(path);
  return st ? st->ModTime : platform::FileTime{};
}

}  // namespace

scenarioSet describeSet(Files& fs, const std::string& path, const std::string& kind) {
  scenarioSet row{.path = path, .name = setName(path), .kind = kind};
  std::string data;
  if (yamlx::NodePtr top = yamlTop(fs, path)) {
    const yamlx::Node* file = top->Get("file");
    const yamlx::Node* p = file && file->Kind == yamlx::MapNode ? file->Get("path") : nullptr;
    if (p && p->Kind == yamlx::ScalarNode) data = yamlx::Resolve(base::filepath::Dir(path), p->IsStr ? p->Str : p->Raw);
  }
  const platform::FileTime layoutTime = modTime(fs, path), dataTime = modTime(fs, data);
  setCache& c = sets();
  {
    std::lock_guard lock(c.mu);
    auto it = c.at.find(path);
    if (it != c.at.end() && it->second.layout == layoutTime && it->second.data == dataTime &&
        it->second.set.kind == kind) {
      return it->second.set;
    }
  }
  auto fail = [&](const base::Error& err) { row.error = uiMessage(err).text; };
  if (kind == "index") {
    if (base::Result<scenarios::IndexLevelsPtr> s = scenarios::LoadIndexLevels(path)) {
      row.count = static_cast<int64_t>((*s)->Scenarios.size());
      row.labels = (*s)->Indices;
    } else {
      fail(s.error());
    }
  } else if (kind == "interest") {
    if (base::Result<scenarios::InterestRatesPtr> s = scenarios::LoadInterestRates(path)) {
      row.count = static_cast<int64_t>((*s)->Scenarios.size());
      for (const scenarios::Tenor& t : (*s)->Tenors) row.labels.push_back(t.Label);
    } else {
      fail(s.error());
    }
  }
  std::lock_guard lock(c.mu);
  c.at[path] = setCached{layoutTime, dataTime, row};
  return row;
}

}  // namespace quorvelin::gui
