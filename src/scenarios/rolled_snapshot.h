// Rolled snapshots: the market that a snapshot's own forward rates expect
// some months later, written as a new snapshot file.
//
//   QV_ASSIGN_OR_RETURN(std::vector<double> r, RolledSpots(*gov, 12));   // months 0 to the curve's horizon
//   QV_ASSIGN_OR_RETURN(std::string text, RolledSnapshot(snap, 3, *base::Date::FromYMD(2025, 3, 31)));
//   QV_TRY(platform::WriteFileAtomic("market/2025-03.yaml", text, 0644));
//
// Every curve is written as annual spot rates, one per month (1m, 2m, ...
// out to the curve's horizon), with no extrapolation block: the roll already
// carries it. Parameters, shocks and shock sets are carried over unchanged,
// so the text loads back through LoadSnapshot as the same market seen later.
// File paths of shock sets are written as the snapshot holds them (resolved
// against its folder); fitting them to the new file's folder is the
// caller's task. Nothing here writes a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "scenarios/named_curve.h"
#include "scenarios/snapshot.h"

namespace quorvelin::scenarios {

// The curve's annual spot rates by month as its forward rates imply them
// `months` (above 0) months later, from month 0 to the curve's horizon: its
// last month, or the convergence point of a Smith-Wilson extrapolation when
// that lies further out. The horizon plus the months must stay within
// 1,800.
base::Result<std::vector<double>> RolledSpots(const NamedCurve& curve, int64_t months);

// The text of the snapshot rolled `months` months forward to `valuationDate`
// (a month-end).
base::Result<std::string> RolledSnapshot(const Snapshot& snap, int64_t months, base::Date valuationDate);

}  // namespace quorvelin::scenarios
