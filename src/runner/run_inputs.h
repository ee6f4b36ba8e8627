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

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/error.h"

namespace quorvelin::runner {

struct Manifest;

// One earned-rate solve's outcome: settled, not_settled or failed.
struct earnedSolve {
  std::string sensitivity;  // empty for the base run
  int64_t scenario = 0;     // 0 for a run without scenarios
  std::string segment;      // empty unless the run has several segment pools
  int64_t passes = 0;
  double move = 0;          // the last pass's largest move, an annual rate
  int64_t month = 0;        // its month from 1; 0 for none
  std::string status;
  friend bool operator==(const earnedSolve&, const earnedSolve&) = default;
};

// The line-result key under which a line's result was projected or reused.
struct resultKey {
  std::string hash;
  bool reused = false;
};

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

  // The key of a line result, kept under its scenario and under -1 (the
  // line's last key in that sensitivity); sensitivity empty for the base run.
  void keyResult(std::string_view sensitivity, std::string_view line, int64_t scenario, std::string_view key,
                 bool reused) const;
  // The run's scenario numbers, when it covers a scenario set.
  void setScenarios(const std::vector<int64_t>& nums) const;
  // The lines a sensitivity projects again.
  void setSensitivityLines(std::string_view name, const std::vector<std::string>& lines) const;

  // The earned-rate solve records: added in order, counted, written as
  // earned_rate_solve.csv and warned about at the end of a run.
  void solve(const earnedSolve& rec) const;
  std::vector<earnedSolve> solves() const;
  // The solves whose records say not_settled, and those that say failed;
  // one solve (sensitivity and scenario) counts once per status.
  std::pair<int64_t, int64_t> flagged() const;
  [[nodiscard]] base::Error writeSolves(const std::string& dir) const;
  // "\nwarning     earned rate: ...; see <file> and the run log\n", or nothing.
  std::string warnSolves(const std::string& dir) const;

  // The run manifest built from the record (run_manifest.yaml), under its lock.
  Manifest buildManifest(const std::string& version, const std::vector<std::string>& lines,
                         int64_t defaultScenario) const;

 private:
  using resultAt = std::tuple<std::string, std::string, int64_t>;
  struct data {
    std::mutex mu;
    std::vector<inputRow> files;
    std::map<std::string, size_t> at;
    std::vector<std::array<std::string, 3>> notes;
    std::set<std::string> unopened;
    std::map<std::string, std::set<std::string>> reads;
    std::vector<inputRow> final;
    std::vector<earnedSolve> solves;
    std::vector<int64_t> scenarioNums;
    std::map<std::string, std::vector<std::string>> sensLines;
    std::map<resultAt, resultKey> keys;
  };
  std::shared_ptr<data> root_;
  std::string scope_;
};

// The lower-case hex SHA-256 of the file's bytes, read through the model-file
// opener.
base::Result<std::string> fileSHA256(const std::string& path);

}  // namespace quorvelin::runner
