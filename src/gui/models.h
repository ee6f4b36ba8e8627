// Which model the pages work on, and its run files: the run file in the
// preferences leads to a projection file, whose `extends` chain leads to
// the model (the file nearest the chain's end that declares
// lines_of_business). Nothing here reports an error but the run-file
// writers: a file that cannot be read contributes nothing.
//
//   modelPath(files, "/m/config/run.yaml", "")   // "/m/config/projection.yaml"
//   findModelIn("/m")                              // "/m/config/projection.yaml"
//   modelName("/m/config/projection.yaml")         // "m"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "gui/files.h"
#include "runner/runfile.h"
#include "yamlx/node.h"

namespace quorvelin::gui {

// The top-level mapping of a YAML file or text; null when it cannot be read
// or is no mapping.
yamlx::NodePtr yamlTop(Files& fs, const std::string& path);
yamlx::NodePtr yamlTopOf(std::string_view text);
bool topHasKey(Files& fs, const std::string& path, std::string_view key);

// The projection chain from `path`: the file, then what each `extends`
// names (resolved from the naming file's folder), at most 32 files, ending
// at a file met again or one that cannot be read.
std::vector<std::string> projectionChainOf(Files& fs, const std::string& path);
// The chain's file nearest its end that declares lines_of_business, else
// its last file; `path` itself for an empty path.
std::string modelOf(Files& fs, const std::string& path);
// `model` while the run file is not written yet and lies in the model's
// folder or its "projections" folder; else empty.
std::string heldModel(Files& fs, const std::string& model, const std::string& runFile);
// The projection file of the current run: the held model, else the run
// file's `projection` resolved from its folder ("projection.yaml" beside a
// run file that does not exist; empty for one that does not load).
std::string runProjectionPath(Files& fs, const std::string& runFile, const std::string& model);
// The model of every page: modelOf over runProjectionPath.
std::string modelPath(Files& fs, const std::string& runFile, const std::string& model);

// A run file's projection name: its base name without ".yaml".
std::string projectionNameOf(const std::string& runFile);
// The run file at `path` when its text has a line beginning "projection:"
// and it parses strictly as a run file.
std::optional<runner::RunFile> readRunFileWith(Files& fs, const std::string& path);
// The first value a file of the chain sets for key (and sub-key), as text,
// with the file that sets it; two empty texts when none does.
std::pair<std::string, std::string> chainSource(Files& fs, const std::vector<std::string>& chain,
                                                const std::string& key, const std::string& sub);
// The file such a value names, absolute, and whether a file before the
// model in the chain (the projection's own) sets it.
std::pair<std::string, bool> chainFile(Files& fs, const std::vector<std::string>& chain, const std::string& model,
                                       const std::string& key, const std::string& sub);
// A scenario set's name from its file: the base name without ".yaml", then
// without "_interest" or "_index".
std::string setName(const std::string& path);
// A run file in `folder` that does not exist yet: "run.yaml", else
// "run_1.yaml", "run_2.yaml" and so on.
std::string placeholderRun(Files& fs, const std::string& folder);

// The refusal to rewrite a run file that has gone (compare with Is).
const base::Error& ErrProjectionGone();
base::Error mayWriteRunFile(Files& fs, const std::string& path, bool creating);
base::Error putRunFile(Files& fs, const std::string& path, bool creating, const runner::RunFile& rf);

// What making or copying a model answers: the new projection file and the
// files outside the old model that the copy still reads, sorted.
struct makeModelResp {
  std::string projection;
  std::vector<std::string> outside;
  template <class V>
  void visitFields(V&& v) {
    v("projection", projection);
    v("outside", outside);
  }
};

// Why a model cannot be called `name` (trimmed), or empty.
std::string modelNameProblem(const std::string& name);
// The projection file of a new, empty model.
std::string emptyModelFile(const std::string& version);
// The text with its first line beginning "key:" set to "key: value", or
// that line added at the end.
std::string replaceTopKey(std::string_view text, std::string_view key, std::string_view value);

// The text of the YAML file `source` as it must read at `dest`: every
// relative path its path keys reach, and its `extends`, still names the
// same file. Unchanged when nothing moves.
base::Result<std::string> rebaseCopy(Files& fs, const std::string& source, const std::string& dest,
                                     std::span<const std::string> pathKeys);
// A file at `dest` that takes every value from `source` through `extends`.
std::string extendStub(const std::string& source, const std::string& dest, const std::string& kind,
                       const std::string& name, int64_t formatVersion);

// The projection file of the model at `path` (a model folder, its config
// folder, its run.yaml or projection.yaml, or a projection file), or empty.
std::string findModelIn(Files& fs, const std::string& path);
// The folder of the projection file, or the one above when that is "config".
std::string modelFolder(const std::string& projection);
std::string modelName(const std::string& projection);

}  // namespace quorvelin::gui
