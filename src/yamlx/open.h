// Opening model files, with the process-wide open hook through which a run
// learns which files it read.
//
//   auto restore = SetOpenHook([&](std::string_view path) { seen.add(path); });
//   ... Open(path) / ReadFile(path) / everything built on them ...
//   restore();   // puts back whatever hook was installed before
//
// The hook is called on the calling task after every successful Open or
// ReadFile, with the path as given; never for a failed one. It may be called
// from several tasks at once, so it must be safe to call so (a run's hook
// takes a lock); it must not install or restore a hook itself. Nested
// installations are restored in reverse order; installations on several
// tasks may be restored in any order: a restore takes out its own hook only,
// the latest installation still in place is current, and once a restore
// returns its hook is not running and is never called again. Failures are
// FileError (errors.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/files.h"

namespace quorvelin::yamlx {

using OpenHook = std::function<void(std::string_view path)>;

// Installs `hook` (an empty function uninstalls) and returns the function
// that takes this installation out again (calling it twice does nothing more).
std::function<void()> SetOpenHook(OpenHook hook);

// Opens the file for reading.
base::Result<platform::File> Open(const std::string& path);

// Reads the whole file (no size limit).
base::Result<std::string> ReadFile(const std::string& path);

}  // namespace quorvelin::yamlx
