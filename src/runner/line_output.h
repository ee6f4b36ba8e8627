// The files of a projected line's folder that are written from its result:
// the load report, the aggregate files, the opening reconciliation, the
// reinsurance cash flows and the statements. A result served from the
// result store also writes again the files that streamed while it was
// first projected.
//
//   QV_TRY(writeLine(pl, dir, result, o, sh));
//
// Whether projecting a line streams files at all is lineStreams (stored.h).
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "runner/line_prep.h"
#include "runner/line_result.h"
#include "runner/runfile.h"
#include "runner/shared.h"

namespace quorvelin::runner {

// Writes the folder's files from the result, in their fixed order; the
// first error ends it.
[[nodiscard]] base::Error writeLine(preparedLine& pl, const std::string& dir, const lineResult& lr, const Options& o,
                                    const shared& sh);

// Reads the named files of the folder into the result's `streamed` (a
// missing file is passed over).
[[nodiscard]] base::Error keepStreamed(lineResult& lr, const std::string& dir, const std::vector<std::string>& names);

// Writes the result's kept streamed files into the folder.
[[nodiscard]] base::Error writeStreamed(const preparedLine& pl, const std::string& dir, const lineResult& lr,
                                        const Options& o);

// "load_report.csv" at `path` from the live report or the stored text, with
// the groups warning (may be empty) and the sensitivity's not-applied rows.
[[nodiscard]] base::Error writeLoadReport(const lineResult& lr, const std::string& path, const std::string& groups,
                                          const std::vector<std::string>& notApplied);

}  // namespace quorvelin::runner
