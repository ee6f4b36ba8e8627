// The run file and the options of one projection run.
//
//   QV_ASSIGN_OR_RETURN(RunFile rf, LoadRunFile("/m/config/run.yaml"));
//   Options o = rf.Options("/m/config/run.yaml");   // paths resolved against /m/config
//   o.Out            // "/m/output" for out: ../output
//   o.LoadReport     // true when the file leaves load_report out
//
//   QV_ASSIGN_OR_RETURN(std::string text, RunFileText("/m/config/run.yaml", rf));
//   // three comment lines, a blank line, then the keys in order; the caller
//   // writes the bytes atomically
//
// A run file is a plain model file: it extends no other file and takes no
// times/plus operators. Options never fail: a missing file or an unknown
// line is found when the run loads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "settings/units.h"

namespace quorvelin::runner {

// The part of the company structure a run is narrowed to.
struct StructureSelection {
  std::string Entities;  // names joined with ","
  std::string Blocks;    // names joined with ","
  bool Own = false;      // valuation side: the lines as they stand, the pool as for an unscoped run
};

// The run's progress, read by the pages while the run goes on.
struct Progress {
  std::atomic<int64_t> Total{0};  // records the run expects to read
  std::atomic<int64_t> Done{0};   // records read so far
};

struct Options;

// The run file as written.
struct RunFile {
  std::string Projection;
  std::string Reserves;
  std::string Nonforfeiture;
  std::string Financials;
  std::string Out;
  std::vector<std::string> Entities;
  std::vector<std::string> Blocks;
  std::vector<std::string> Lines;
  std::vector<std::string> Portfolios;
  std::string Strategy;
  std::string Scenarios;
  std::string Sensitivities;
  std::vector<std::string> SensitivitiesRun;
  std::string Detail;
  bool PolicySummary = false;
  bool Seriatim = false;
  int64_t Workers = 0;
  std::optional<bool> LoadReport;  // absent: yes
  bool RejectRows = false;
  std::string Store;

  template <class V>
  void visitFields(V&& v) {
    v("projection", Projection);
    v("reserves", Reserves);
    v("nonforfeiture", Nonforfeiture);
    v("financials", Financials);
    v("out", Out);
    v("entities", Entities, {.omitempty = true});
    v("blocks", Blocks, {.omitempty = true});
    v("lines", Lines);
    v("portfolios", Portfolios, {.omitempty = true});
    v("strategy", Strategy, {.omitempty = true});
    v("scenarios", Scenarios, {.omitempty = true});
    v("sensitivities", Sensitivities, {.omitempty = true});
    v("sensitivities_run", SensitivitiesRun, {.omitempty = true});
    v("detail", Detail);
    v("policy_summary", PolicySummary);
    v("seriatim", Seriatim);
    v("workers", Workers, {.blank = "0", .blankclass = "feature"});
    v("load_report", LoadReport, {.omitempty = true});
    v("reject_rows", RejectRows, {.omitempty = true});
    v("store", Store, {.omitempty = true});
  }
  friend bool operator==(const RunFile&, const RunFile&) = default;

  // The options of the run the file at `path` describes.
  runner::Options Options(const std::string& path) const;
};

// The parameters of one run. A run from a run file fills what the file says;
// the valuation side builds them directly.
struct Options {
  std::shared_ptr<const projection::UnitRules> unitRules;  // valuation side only
  projection::MonthDay unitYearEnd;
  std::shared_ptr<const projection::UnitResults> unitResults;
  std::string RunFile;  // as passed
  std::string Projection;
  std::string Lines;       // names joined with ","
  std::string Portfolios;  // names joined with ","
  std::string Strategy;
  std::string Scenarios;
  std::string Reserves;
  std::string Nonforfeiture;
  std::string Financials;
  std::string Out;  // empty: nothing is written
  std::string Detail;
  bool PolicySummary = false;
  bool Seriatim = false;
  std::string Sensitivities;
  std::vector<std::string> SensitivitiesRun;
  std::function<bool(const projection::ModelPoint&)> RecordFilter;  // valuation side only
  std::string RecordFilterHash;  // a filter without one is refused when the run loads
  bool Gross = false;
  bool RejectRows = false;
  bool ReportingProjectionKeys = false;
  bool StatutoryValuation = false;
  bool LoadReport = true;
  std::shared_ptr<const StructureSelection> Select;
  std::string Store;
  int64_t Workers = 0;  // 0: every processor
  int64_t Batch = 0;    // 0: the engine's default
  std::ostream* Log = nullptr;  // none: the log is discarded
  std::string Version;
  std::shared_ptr<runner::Progress> Progress;
  std::function<base::Error()> markStart;
  bool keepStreamed = false;
};

// Reads a run file strictly; on any failure an empty RunFile and the
// loader's error unchanged.
base::Result<RunFile> LoadRunFile(const std::string& path);

// The bytes of the run file for saving at `path`.
base::Result<std::string> RunFileText(const std::string& path, RunFile rf);

}  // namespace quorvelin::runner
