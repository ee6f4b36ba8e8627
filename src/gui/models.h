// Finding models and their run files on the disk.
//
//   findModelIn("/m")                     // "/m/config/projection.yaml"
//   modelName("/m/config/projection.yaml") // "m"
//   modelPath("/m/config/run.yaml")       // the projection file it names, absolute
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runner/runfile.h"

namespace quorvelin::gui {

// Whether the YAML file's top level is a mapping holding `key`; a file that
// cannot be read or parsed has no keys.
bool topHasKey(const std::string& path, std::string_view key);

// The projection file of the model at `path` (a model folder, its config
// folder, its run.yaml or projection.yaml, or a projection file), or empty.
std::string findModelIn(const std::string& path);
// The folder of the projection file, or the one above when that is "config".
std::string modelFolder(const std::string& projection);
std::string modelName(const std::string& projection);

// The run file at `path` when its text has a line beginning "projection:"
// and it reads as a run file.
std::optional<runner::RunFile> readRunFileWith(const std::string& path);
// The projection file the run file names, absolute; empty when the run file
// cannot be read or names none.
std::string modelPath(const std::string& runFile);
// Whether `runFile` is a model's run file not written yet: it does not exist
// and lies in the projection file's folder or its "projections" folder.
bool heldModel(const std::string& runFile, const std::string& projection);
// A free run-file name in the projection file's folder: "run.yaml", else
// "run_1.yaml", "run_2.yaml" and so on.
std::string placeholderRun(const std::string& projection);

// The run files of the model in the projection file's folder and its
// "projections" folder whose projection is this model: `current` first,
// then by name.
std::vector<std::string> projections(const std::string& projection, const std::string& current);

}  // namespace quorvelin::gui
