// The record of every file a run reads: its role, absolute path and SHA-256,
// and under which scope (the run, a line, the company) it was read. At the
// end of a successful run it is written as run_inputs.csv, which the pages
// read back to tell whether a run is out of date.
//
//   runInputs root = runInputs::New();
//   root.add("run", "config/run.yaml");
//   runInputs line = root.scoped("line/term");
//   line.addHashed("reserves", "/m/res.yaml", sha);   // one row, also in line/term's reads
//   QV_TRY(root.write("/m/output", "1.4.0"));
//
// A record may be absent (a default runInputs): every operation then does
// nothing. Child views share their root's data and its lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/error.h"

namespace quorvelin::runner {

struct inputRow {
  std::string role;
  std::string path;  // absolute
  std::string sha;   // lower-case hex, or empty until written
  friend bool operator==(const inputRow&, const inputRow&) = default;
};

class runInputs {
 public:
  // An absent record.
  runInputs() = default;
  // A new root record.
  static runInputs New();

  explicit operator bool() const { return root_ != nullptr; }
  runInputs root() const;
  runInputs scoped(std::string scope) const;

  void addHashed(std::string_view role, std::string_view path, std::string_view sha) const;
  void add(std::string_view role, std::string_view path) const { addHashed(role, path, ""); }
  void addAll(std::string_view role, const std::vector<std::string>& paths) const;
  void noteHash(std::string_view role, std::string_view text, std::string_view sha) const;
  void notOpened(std::string_view path) const;
  // The basis's source files as "assumptions", then each input file as
  // "scenarios" (a key path holding "_scenarios") or "table".
  void basis(const assumptions::Basis* b) const;

  // Writes run_inputs.csv into `dir` (nothing without a record or a folder).
  base::Error write(const std::string& dir, const std::string& version) const;

  std::vector<inputRow> files() const;
  std::set<std::string> reads(const std::string& scope) const;
  std::vector<inputRow> final() const;

 private:
  struct data {
    std::mutex mu;
    std::vector<inputRow> files;
    std::map<std::string, size_t> at;
    std::vector<std::array<std::string, 3>> notes;
    std::set<std::string> unopened;
    std::map<std::string, std::set<std::string>> reads;
    std::vector<inputRow> final;
  };
  std::shared_ptr<data> root_;
  std::string scope_;
};

// The lower-case hex SHA-256 of the file's bytes, read through the model-file
// opener.
base::Result<std::string> fileSHA256(const std::string& path);

}  // namespace quorvelin::runner
