#include "yamlx/open.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "yamlx/errors.h"

namespace quorvelin::yamlx {
namespace {

// The only process-wide state of the model-file layer: the installed hooks,
// the current one last. Each installation is an entry of its own, so that a
// restore takes out exactly what it put in. Put back "the hook before" by
// value instead and two runs that end out of order would leave the first
// run's hook installed after its run (and what the hook writes to) is gone.
// Opens call the hook under the shared lock; install and restore take the
// lock alone, so a restore returns only once no call of its hook is running.
struct hookSlot {
  std::shared_mutex mu;
  struct installed {
    uint64_t id;
    OpenHook hook;  // empty: no hook while this installation is current
  };
  std::vector<installed> stack;
  uint64_t nextID = 0;
};

hookSlot& openHook() {
  static hookSlot slot;
  return slot;
}

void callHook(const std::string& path) {
  hookSlot& s = openHook();
  std::shared_lock lock(s.mu);
  if (!s.stack.empty() && s.stack.back().hook) s.stack.back().hook(path);
}

}  // namespace

std::function<void()> SetOpenHook(OpenHook hook) {
  hookSlot& s = openHook();
  std::unique_lock lock(s.mu);
  const uint64_t id = s.nextID++;
  s.stack.push_back({id, std::move(hook)});
  return [id] {
    hookSlot& slot = openHook();
    std::unique_lock restoreLock(slot.mu);
    std::erase_if(slot.stack, [id](const hookSlot::installed& h) { return h.id == id; });
  };
}

base::Result<platform::File> Open(const std::string& path) {
  base::Result<platform::File> f = platform::Open(path);
  if (!f) return base::MakeError<FileError>(path, f.error());
  callHook(path);
  return f;
}

base::Result<std::string> ReadFile(const std::string& path) {
  base::Result<std::string> data = platform::ReadFile(path);
  if (!data) return base::MakeError<FileError>(path, data.error());
  callHook(path);
  return data;
}

}  // namespace quorvelin::yamlx
