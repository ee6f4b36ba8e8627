#include "yamlx/open.h"

#include <atomic>
#include <memory>

#include "yamlx/errors.h"

namespace quorvelin::yamlx {
namespace {

using hookPtr = std::shared_ptr<const OpenHook>;

// The only process-wide state of the model-file layer. Read with one atomic
// load per open; written by exchange (install) and store (restore).
std::atomic<hookPtr>& openHook() {
  static std::atomic<hookPtr> slot;
  return slot;
}

void callHook(const std::string& path) {
  if (hookPtr hook = openHook().load()) (*hook)(path);
}

}  // namespace

std::function<void()> SetOpenHook(OpenHook hook) {
  hookPtr next = hook ? std::make_shared<const OpenHook>(std::move(hook)) : nullptr;
  hookPtr prev = openHook().exchange(std::move(next));
  return [prev = std::move(prev)] { openHook().store(prev); };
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
