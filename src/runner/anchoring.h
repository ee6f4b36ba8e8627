// Reserve anchoring: when a line's reserve basis says `anchor: ledger`, each
// group's reserve path is scaled by one factor so that its opening reserve
// equals the booked reserve of the line's ledger, and the line's total is
// rebuilt from the scaled groups, ceded reserves included.
//
//   lineInfo info;
//   QV_ASSIGN_OR_RETURN(std::string logLine, anchorLine(*basis, *ledger, pl.factors, res, info));
//   // "anchored    reserves to the ledger, factor by group: T10 0.25, WL 1\n"
//
// Factors are booked over projected opening reserve, 1 for a group left
// unscaled. Once a prepared line holds factors, every later projection of
// it scales by those same factors, and a group the first projection did not
// have is refused. The anchoring columns of the aggregate summary files
// (`reserve_anchor`, `reserve_factor`, `opening_reserve_unanchored`) are
// built here too.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "engine/aggregate.h"
#include "runner/bases.h"
#include "runner/columns.h"
#include "runner/ledger.h"
#include "runner/shared.h"

namespace quorvelin::runner {

// Group key to anchoring factor.
using anchorFactors = std::map<std::string, double>;

// What a line result says beyond the engine's numbers.
struct lineInfo {
  bool anchored = false;                           // reserves were anchored to the ledger
  anchorFactors factors;                           // by group
  std::map<std::string, double> unanchored;        // opening reserve before anchoring, total included
  LedgerPtr ledger;                                // the line's ledger, or none
  int64_t rejected = 0;                            // rejected in-force rows
  std::map<std::string, int64_t> rejectedReasons;  // rejected rows by reason
  std::map<std::string, double> face;  // face by group as loaded, total under the total key; with a load report only

  // The three anchoring cells of a group's row in the line's aggregate
  // summary: reserve_anchor, reserve_factor, opening_reserve_unanchored.
  void lineAnchorCells(std::string_view key, rowCells& out) const;
  // The extra columns of the line's aggregate summary over its groups: the
  // anchoring columns when anchored, then rejected_records when the line
  // rejected rows; none with neither. `res` must outlive the result.
  colFunc columns(std::span<const outGroup> res) const;
};

// The anchoring columns in their order.
extern const std::vector<std::string> anchorColumns;

// A factor in the shortest plain decimal form that reads back to it (1 is "1").
std::string fmtFactor(double f);

// The factor of one group: booked reserve over its projected opening reserve.
base::Result<double> anchorFactor(std::string_view group, double projected, const Ledger& ledger,
                                  bool missingUnscaled);

// Scales the result's groups in place and rebuilds the total from them;
// `earlier` (may be null) gives the factors of the base run. Gives the
// factors used.
base::Result<anchorFactors> anchorReserves(engine::RunResult& res, const Ledger& ledger, bool missingUnscaled,
                                           const anchorFactors* earlier);

// Scales the ceded-reserve members of `groups` (the total not among them)
// and rebuilds the total's, treaty by treaty.
void anchorCeded(engine::RunResult& res, const std::vector<std::string>& groups, const anchorFactors& factors);

// "key factor" for each group in byte order, joined by ", ".
std::string factorList(const anchorFactors& factors);

// The anchoring of one projection of a line whose basis anchors: records
// the unanchored openings in `info`, anchors with the prepared line's
// `factors` when it holds some (else keeps the new ones there), marks
// `info` anchored and gives the run-log line. An error stops the line.
base::Result<std::string> anchorLine(const ReserveBasis& basis, const LedgerPtr& ledger, anchorFactors& factors,
                                     engine::RunResult& res, lineInfo& info);

// The three anchoring cells of a company row: `lines` are the run's line
// names; the total row counts every line, another row the line it names.
void companyAnchorCells(const std::map<std::string, lineInfo>& infos, const std::vector<std::string>& lines,
                        std::string_view key, rowCells& out);

// The extra columns of the company's aggregate summary (groups are lines):
// the anchoring columns when the run anchors, then rejected_records when the
// lines rejected rows in all; none with neither.
colFunc companyColumns(const shared& s, std::span<const outGroup> res, const std::vector<std::string>& lines,
                       const std::map<std::string, lineInfo>& infos);

}  // namespace quorvelin::runner
