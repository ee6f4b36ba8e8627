// The two aggregate files of one result: "aggregate_cashflows.csv", a row
// per group and projection month, and "aggregate_summary.csv", a row per
// group. A line's folder gets them for its groups, the company's for its
// lines; the total comes last as "ALL".
//
//   auto basisFor = basisLookup({}, pl.basis);         // every group: the line's basis
//   QV_TRY(writeAggregates(dir, res, months, basisFor, settings,
//                          [&](std::string_view) { return sh.labelsFor(line); }, extra));
//
// Each file is written under a temporary name and moved into place only
// when complete; a failure in the summary leaves the cash-flow file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "assumptions/basis/basis.h"
#include "base/csv.h"
#include "base/error.h"
#include "engine/aggregate.h"
#include "runner/columns.h"
#include "runner/shared.h"
#include "settings/settings.h"

namespace quorvelin::runner {

using basisFunc = std::function<const assumptions::Basis*(std::string_view key)>;
using labelsFunc = std::function<basisLabels(std::string_view key)>;

// The map's basis of a key, else the fallback.
basisFunc basisLookup(std::map<std::string, std::shared_ptr<const assumptions::Basis>> byKey,
                      std::shared_ptr<const assumptions::Basis> fallback);
// The basis the company's total and any key without a line is described by.
std::shared_ptr<const assumptions::Basis> allLinesBasis();

// The 50 named columns of the summary file, after "group".
const std::vector<std::string>& aggregateSummaryCols();

// The interest and index scenario file names (no folder) that describe a
// group: the basis's own sets when it has a source file, else the settings'.
std::pair<std::string, std::string> scenarioFiles(const assumptions::Basis* b, const projection::Settings& s);

[[nodiscard]] base::Error writeAggregateCashFlows(base::csv::Writer& w, const outCtx& ctx);

// `extra`: the caller's summary columns (none: empty).
[[nodiscard]] base::Error writeAggregates(const std::string& dir, const engine::RunResult& res, int64_t months,
                                          const basisFunc& basisFor, const projection::Settings& s,
                                          const labelsFunc& labelsFor, const colFunc& extra);

}  // namespace quorvelin::runner
