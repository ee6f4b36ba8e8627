// Whether a projection's last run still matches the files it read. Every
// run leaves run_inputs.csv (each file read, with its size, modification
// time and SHA-256) and run_manifest.yaml (which result read which input)
// in its output folder; the verdict compares the files as they are now with
// that record and says which results a change reaches.
//
//   freshness f = srv.freshnessOf(fs, row.last_run, "/m", "1.4.0");
//   f.state    // "out_of_date"
//   f.title    // "lob/term.yaml changed\nOut of date: 1 of 2 lines and the company statements"
//   scopeFreshness(fs, f, row.last_run, scopeLines, "General");
//
// Nothing fails: every failure becomes a state or is passed over. A file
// whose size and modification time (to the second) match the record is
// never read; one touched without a change is hashed once and its hash kept
// in the server's hashCache until it changes again.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "gui/files.h"
#include "gui/runs.h"
#include "platform/files.h"
#include "runner/manifest.h"

namespace quorvelin::gui {

// One file row of run_inputs.csv as read.
struct runInput {
  std::string role{};
  std::string path{};      // as the run opened the file
  std::string modified{};  // as recorded: UTC, RFC 3339 to the second
  std::string sha{};       // 64 lower-case hex digits
  int64_t size = 0;
};

// One changed input.
struct freshChange {
  std::string file{};
  std::string role{};
  std::string how{};  // "changed" or "removed"
  friend bool operator==(const freshChange&, const freshChange&) = default;
  template <class V>
  void visitFields(V&& v) {
    v("file", file);
    v("role", role);
    v("how", how);
  }
};

// The verdict on a last run: "not_run", "failed", "untracked",
// "out_of_date" or "up_to_date".
struct freshness {
  std::string state{};
  bool updated = false;  // made by another version of the program
  std::vector<freshChange> changes{};  // at most ten from the inputs (a scope change may add one, first)
  int64_t more = 0;                  // changed inputs beyond the ten listed
  std::string first{};                 // the first line of title
  std::string results{};               // which results the changes reach
  std::string title{};                 // every line, joined by "\n"
  template <class V>
  void visitFields(V&& v) {
    v("state", state);
    v("updated", updated, {.omitempty = true});
    v("changes", changes);
    v("more", more);
    v("first", first, {.omitempty = true});
    v("results", results, {.omitempty = true});
    v("title", title, {.omitempty = true});
  }
};

// The server's file hashes, by path, each valid while the file keeps the
// size and the exact modification time it was hashed at. The mutex is held
// only to look up and to store, never while a file is read, so two checks
// may hash one file at once; the later store replaces an equal entry.
class hashCache {
 public:
  // The file's hash: the cached one when `info` (a stat of `path`) matches
  // its entry, else the file streamed through SHA-256 and cached with
  // `info`'s size and time. A failed read caches nothing.
  base::Result<std::string> sum(Files& fs, const std::string& path, const platform::FileInfo& info);
  // How many files were read and hashed so far.
  int64_t hashed() const { return hashed_.load(); }

 private:
  struct entry {
    int64_t size = 0;
    platform::FileTime mod{};
    std::string sha{};
  };
  std::mutex mu_;
  std::map<std::string, entry> at_;
  std::atomic<int64_t> hashed_{0};
};

// The header of run_inputs.csv, its cells joined by commas.
inline constexpr std::string_view runInputsHeader = "role,file,size_bytes,modified,sha256";

// A run_inputs.csv as read: the program text and the file rows in order.
struct runInputsFile {
  std::string program{};
  std::vector<runInput> inputs{};
};
base::Result<runInputsFile> readRunInputs(Files& fs, const std::string& path);

// The folder's run_manifest.yaml; none when it is missing or does not read.
std::optional<runner::Manifest> readRunManifest(Files& fs, const std::string& dir);

// The line of a base-run line result ("line/<line>/scenario/<n>"); false
// for any other identifier.
std::pair<std::string, bool> baseLine(std::string_view id);

// Which results of the run in `dir` the changed hashes reach, for example
// "3 of 4 lines and the company statements and 2 sensitivities"; empty when
// nothing can be said (no manifest, nothing reached).
std::string affectedResults(Files& fs, const std::string& dir, const std::set<std::string>& changed);

// Marks the verdict of a scoped projection out of date when the lines its
// scope runs now are not the lines its last run produced; `label` names the
// scope ("General"), empty when it has no name.
void scopeFreshness(Files& fs, freshness& f, const std::optional<runFolder>& last,
                    const std::vector<std::string>& scopeLines, const std::string& label);

// A file's modification time as run_inputs.csv records it: UTC, RFC 3339,
// to the second.
std::string recordedModTime(platform::FileTime t);

}  // namespace quorvelin::gui
