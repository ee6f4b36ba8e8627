// The run manifest, run_manifest.yaml in a run's output folder: for every
// result of the run (each line in each scenario, and the company built from
// them) the hashes of the input files it read and the results it uses, so a
// changed input can be traced to every result it invalidates.
//
//   QV_TRY(writeManifest(out, s.inputs, version, lines, s.scenario));   // after run_inputs.csv
//   QV_ASSIGN_OR_RETURN(Manifest m, ReadManifest(out));
//   m.Invalidated({changedSHA});   // {"line/term/scenario/0", "company/scenario/0"}
//
// The manifest is built from the run's input record once run_inputs.csv has
// fixed its file list; built earlier it would list nothing.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "runner/run_inputs.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// The comment line that opens the file.
inline constexpr std::string_view manifestComment =
    "# What each result of this run read, by input hash (run_inputs.csv lists the files).\n";

struct ManifestInput {
  std::string Hash;  // lower-case hex SHA-256
  std::string File;  // absolute
  std::string Role;

  template <class V>
  void visitFields(V&& v) {
    v("hash", Hash);
    v("file", File);
    v("role", Role);
  }
};

struct ManifestResult {
  std::string ID;
  std::string Kind;                // "lcf" or "company"
  std::string Key;                 // an lcf result's line-result key hash
  std::vector<std::string> Reads;  // distinct hashes, ascending
  std::vector<std::string> Uses;   // a company result's line results
  bool Reused = false;

  template <class V>
  void visitFields(V&& v) {
    v("id", ID);
    v("kind", Kind);
    v("key", Key, {.omitempty = true});
    v("reads", Reads);
    v("uses", Uses, {.omitempty = true});
    v("reused", Reused);
  }
};

struct Manifest {
  int64_t FormatVersion = 1;
  std::string Program;
  std::vector<ManifestInput> Inputs;
  std::vector<ManifestResult> Results;

  template <class V>
  void visitFields(V&& v) {
    v("format_version", FormatVersion);
    v("program", Program);
    v("inputs", Inputs);
    v("results", Results);
  }

  // The results that read a changed hash, and every result that uses one
  // of those, in manifest order.
  std::vector<std::string> Invalidated(const std::set<std::string>& changed) const;
  // Every input hash and every result key, ascending, each once.
  std::vector<std::string> Hashes() const;
};

// A line result's identifier: "%sline/%s/scenario/%d", the first part
// empty for the base run, else "sensitivity/<name>/".
std::string lineResultID(std::string_view sensitivity, std::string_view line, int64_t scenario);
std::string companyResultID(std::string_view sensitivity, int64_t scenario);

// The manifest as written: the comment line, then the YAML.
base::Result<std::string> encodeManifest(const Manifest& m);

// Builds the manifest and writes run_manifest.yaml in `dir`; nothing without
// a record or a folder.
[[nodiscard]] base::Error writeManifest(const std::string& dir, const runInputs& record, const std::string& version,
                                        const std::vector<projection::Line>& lines, int64_t defaultScenario);

// Decodes a manifest's text strictly; `path` names the file in errors.
base::Result<Manifest> ParseManifest(std::string_view bytes, std::string_view path);
// Reads and parses run_manifest.yaml in `dir`.
base::Result<Manifest> ReadManifest(const std::string& dir);

}  // namespace quorvelin::runner
