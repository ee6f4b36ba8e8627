// What one projection of a line leaves behind: the engine's groups with the
// line total, what the result says beyond those numbers (anchoring, the
// ledger, rejected rows, face by group) and what the line's folder needs to
// be written again from a stored result.
//
//   lineResult lr = ...;                       // from projectLine
//   lr.res.Groups.at(engine::TotalKey).Records;
//   lr.info.unanchored.at(engine::TotalKey);   // opening reserve before anchoring (lineInfo: anchoring.h)
//   if (lr.streamed) for (const streamedFile& f : *lr.streamed) ...
//
// A result served from the result store has `replay` set; its `streamed`
// list says which streamed files existed (an empty list: none did), while no
// list means the result kept none and cannot write them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/aggregate.h"
#include "runner/anchoring.h"
#include "runner/ledger.h"
#include "runner/load_report.h"

namespace quorvelin::runner {

// One file written while records streamed, kept with a stored result.
struct streamedFile {
  std::string Name;  // within the line folder
  std::string Data;  // as written
};

struct lineResult {
  engine::RunResult res;
  lineInfo info;
  std::shared_ptr<loadReport> report;  // none without a load report and a ledger
  bool grouped = false;
  std::string loadReportCSV;  // a stored result's load report text, without its groups and sensitivity rows
  int64_t groupsAt = 0;
  int64_t notAppliedAt = 0;
  std::optional<std::vector<streamedFile>> streamed;
  std::string inforceSHA;
  bool replay = false;
  std::vector<std::string> readWarnings;  // whole run-log lines, in order
  std::string midTermWarning;
  std::string faceChangeNote;
  std::string key;  // the result-store key, once stored or served
};

}  // namespace quorvelin::runner
