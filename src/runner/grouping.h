// Grouping a line's records into model points before the engine run, the
// groups file that maps each record to its model point, and the detail
// settings of one projection (records kept apart and given cash-flow files).
//
//   QV_ASSIGN_OR_RETURN(groupedRecords g, groupRecords(*pl.engine, reader, o.Detail, dir, log, capt));
//   closers.insert(closers.begin(), g.files);
//   QV_ASSIGN_OR_RETURN(engine::RunResult r, pl.engine->Run(stop, *g.source, opts));
//   QV_TRY(g.files.close());   // after a successful run; g.files.abort() on any failure
//
// "model_point_groups.csv" has a row "id,model_point" per record read, in
// reading order; it is removed again when grouping merged nothing, but the
// log's "grouped" line is written either way.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/engine.h"
#include "engine/group.h"
#include "engine/run.h"
#include "inforce/source.h"
#include "runner/held.h"
#include "runner/line_prep.h"
#include "runner/outputs.h"
#include "runner/runfile.h"
#include "runner/shared.h"

namespace quorvelin::runner {

inline constexpr std::string_view groupsFileName = "model_point_groups.csv";

// The groups file of one projection; without a folder no file, no writer and
// no hook.
struct groupsFile {
  std::string path;
  std::unique_ptr<csvOut> out;
  std::function<base::Error(const std::string&, const std::string&)> onRecord;

  // Closes the file (removing it when no record was merged with another),
  // then writes the "grouped" line and the grouping warnings to `log`.
  [[nodiscard]] base::Error finish(const engine::GroupStats& st, std::ostream& log);
  void abort();
};

base::Result<std::shared_ptr<groupsFile>> newGroupsFile(const std::string& dir);

// The model points to project and the groups file's closer.
struct groupedRecords {
  std::unique_ptr<projection::Source> source;
  closer files;
};

// Groups `src` with the engine, keeping the records `detail` selects apart.
// With a capture, every (record, model point) pair, every model point given
// and the grouping statistics go to its held records. `src`, `log` and the
// capture must outlive the returned source and closer.
base::Result<groupedRecords> groupRecords(const engine::Engine& e, projection::Source& src, std::string_view detail,
                                          const std::string& dir, std::ostream& log, capture* capt);

// The same from held records, without reading or grouping again.
base::Result<groupedRecords> replayGroups(std::shared_ptr<const heldRecords> held, const std::string& dir,
                                          std::ostream& log);

// Sets the detail members of `opts` (`Detail`, `OnDetail`, `Records`,
// `DetailMax`) for one projection of `pl` into `dir`; nothing without a
// folder or without a detail setting. Each detail result is written to its
// own cash-flow file in `dir`.
[[nodiscard]] base::Error setDetailOptions(preparedLine& pl, const Options& o, const shared& sh,
                                           const std::string& dir, engine::RunOptions& opts);

}  // namespace quorvelin::runner
