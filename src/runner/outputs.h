// The run's output files: the one number format of their cells, the way
// they are written and the record of what a unit of work began writing.
//
// Every output is written to its path followed by ".tmp" in the target
// folder and renamed onto the path only once it was written completely, so
// a failed or stopped run never leaves a half-written file under a final
// name and never damages the previous run's file. The data is not forced to
// disk: these are results a run can make again, unlike the model files,
// which go through platform's atomic writer.
//
//   QV_TRY(writeCSV(dir + "/policy_summary.csv", header, [&](csv::Writer& w) -> Error {
//     for (...) QV_TRY(w.Write(row));
//     return {};
//   }));
//   fixed(-4e-7, 6);   // "0.000000": a negative amount that rounds to zero has no sign
//
// A watch records the outputs begun under a folder, so that the files of an
// abandoned scenario can be removed again:
//
//   auto before = existing({scenarioDir, lineDir});
//   auto [watch, stop] = watchOutputs(scenarioDir);
//   ... write ...
//   stop();
//   if (failed) QV_TRY(watch->remove(before));
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/csv.h"
#include "base/error.h"
#include "platform/files.h"

namespace quorvelin::runner {

// The buffer of every output's CSV writer.
inline constexpr size_t outputBufferSize = 4096;

// `x` with exactly `decimals` digits after the point, correctly rounded (ties
// to even), no exponent: a magnitude below 1e-9 is 0, and a text that is all
// zeros after its "-" loses the "-". "NaN", "+Inf", "-Inf".
std::string fixed(double x, int decimals);
// The same text appended to `dst`.
void appendFixed(std::string& dst, double x, int decimals);
// The shortest plain decimal text that reads back as `x` (no exponent).
std::string shortest(double x);
// Each number's shortest plain text, joined by "|"; empty for none.
std::string pcts(std::span<const double> xs);
// A record identifier as one safe file name: bytes other than ASCII letters,
// digits, "-", "." and "_" become "_", at most 100 bytes are kept, and a
// name that changed or is a reserved device name gets "-" and the first
// eight hex digits of the identifier's SHA-256, so distinct identifiers
// stay apart ("POL 001" gives "POL_001-" and eight digits).
std::string fileNameOf(std::string_view id);
// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any case, before the first ".".
bool windowsReserved(std::string_view name);
// Each number with `fixed` and `decimals`.
std::vector<std::string> formatAll(std::span<const double> xs, int decimals);

// One output being written: a writer into the temporary file until Close or
// Abort, whichever comes first; both do nothing afterwards. Dropping an
// output that was neither closed nor aborted aborts it.
class outFile {
 public:
  outFile() = default;
  outFile(platform::File f, std::string path) : file_(std::move(f)), path_(std::move(path)) {}
  outFile(outFile&& o) noexcept;
  outFile& operator=(outFile&& o) noexcept;
  outFile(const outFile&) = delete;
  outFile& operator=(const outFile&) = delete;
  ~outFile() { Abort(); }

  // Writes all of `bytes` to the temporary file.
  [[nodiscard]] base::Error Write(std::string_view bytes);
  // Closes the temporary file and renames it onto the path; on a failure of
  // either step the temporary file is deleted and the first error returned.
  [[nodiscard]] base::Error Close();
  // Closes and deletes the temporary file; the file at the path is untouched.
  void Abort();

  const std::string& path() const { return path_; }
  bool done() const { return done_; }

 private:
  platform::File file_;
  std::string path_;
  bool done_ = true;  // an output that was never begun has nothing to finish
  friend base::Result<outFile> createOutput(const std::string& path);
};

// Begins an output at `path`: records it with the watches, then creates (or
// truncates a stale) `path`.tmp with permission 0666 before the umask. The
// folder must exist. A `path`.tmp that is a symbolic link is refused rather
// than followed.
base::Result<outFile> createOutput(const std::string& path);

// A CSV writer that writes into `f` through a 4,096-byte buffer.
base::csv::Writer outputWriter(outFile& f);

// Flushes `w`; aborts `f` and returns the writer's error when any write of it
// failed, else closes `f`.
[[nodiscard]] base::Error flushClose(base::csv::Writer& w, outFile& f);

// Writes a whole CSV file: the header, then what `rows` writes. An error of
// `rows` aborts the output and is returned unchanged.
[[nodiscard]] base::Error writeCSV(const std::string& path, const std::vector<std::string>& header,
                                   const std::function<base::Error(base::csv::Writer&)>& rows);

// A CSV output filled record by record over a longer time; the caller writes
// its own header. Exactly one of close and abort takes effect, once.
class csvOut {
 public:
  explicit csvOut(outFile f) : f_(std::move(f)), w_(outputWriter(f_)) {}
  csvOut(const csvOut&) = delete;
  csvOut& operator=(const csvOut&) = delete;

  base::csv::Writer& writer() { return w_; }
  [[nodiscard]] base::Error close();
  void abort();

 private:
  outFile f_;
  base::csv::Writer w_;  // writes into f_, so the output does not move
  bool closed_ = false;
};
base::Result<std::unique_ptr<csvOut>> newCSVOut(const std::string& path);

// One file written while records stream: `close` finishes it and moves it
// into place, `abort` discards its temporary file (nothing once the file was
// closed or aborted).
struct closer {
  std::function<base::Error()> close;
  std::function<void()> abort;
};

// A complete CSV file whose first lines are "# " and each comment (kept to
// one line by the caller), then the header and the rows.
[[nodiscard]] base::Error WriteCSVFile(const std::string& path, const std::vector<std::string>& comments,
                                       const std::vector<std::string>& header,
                                       const std::vector<std::vector<std::string>>& rows);

// The outputs begun under one folder while the watch is on.
class outputWatch {
 public:
  explicit outputWatch(std::string dir) : dir_(std::move(dir)) {}

  const std::string& dir() const { return dir_; }
  // The cleaned paths recorded so far, in the order they were begun.
  std::vector<std::string> paths() const;
  // Deletes every recorded path and its ".tmp", then each folder that
  // `existed` marks as new and that is now empty, the longest paths first.
  // A missing file is no error; any other failure ends the removal with it.
  [[nodiscard]] base::Error remove(const std::map<std::string, bool>& existed) const;

 private:
  friend void seeOutput(std::string_view path);
  std::string dir_;  // cleaned
  mutable std::mutex mu_;
  std::vector<std::string> paths_;
};

// Starts recording the outputs begun under `dir` (at any depth, the folder
// itself excluded); `stop` ends this very watch's recording.
std::pair<std::shared_ptr<outputWatch>, std::function<void()>> watchOutputs(std::string_view dir);
// Records `path` with every active watch whose folder holds it.
void seeOutput(std::string_view path);
// Each folder's cleaned path and whether it exists now.
std::map<std::string, bool> existing(const std::vector<std::string>& dirs);

}  // namespace quorvelin::runner
