// Interest-rate scenario sets written from a market data snapshot: one
// scenario per named curve or shock, each held constant in every month or
// rolled forward month by month along its own forward rates.
//
//   QV_ASSIGN_OR_RETURN(ScenarioSet set,
//       WriteScenarioSet(snap, {"gov", "up", "down"}, 600, "run/scenarios", "market", "forward"));
//   // run/scenarios/market.csv and market.yaml, loaded back once to check them
//   QV_ASSIGN_OR_RETURN(InterestRatesPtr rates, LoadInterestRates(set.Layout));
//
//   std::optional<SetHeader> h = ReadSetHeader(layoutBytes);
//   if (h && h->Date == prior.ValuationDate.String()) ...   // rewrite from the rolled snapshot
//
// The layout opens with four comment lines (the set header) naming the
// snapshot date, the scenarios and the roll. The CSV streams to disk: a
// rolled set of 10,000 scenarios over 150 years is never held in memory.
// A failed write leaves the folder as it was: a set being rewritten keeps
// its previous files byte for byte, a new one leaves none behind. Two
// writers must not be given the same folder and base name at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "scenarios/snapshot.h"
#include "scenarios/tenor.h"

namespace quorvelin::scenarios {

// What WriteScenarioSet wrote.
struct ScenarioSet {
  std::string Layout;                  // the layout file's path
  std::string Data;                    // the CSV file's path
  std::vector<Tenor> Tenors;           // the tenor columns, in increasing months
  std::vector<std::string> Scenarios;  // scenario n is entry n - 1
};

// The set header of a layout written here.
struct SetHeader {
  std::string Date;                // the snapshot's valuation date as written, YYYY-MM-DD
  std::vector<std::string> Names;  // the scenario names
  std::string Roll;                // empty (constant curves) or forward
};

// Writes the scenarios `names` (each a curve or a shock of the snapshot) as
// <dir>/<base>.csv and <dir>/<base>.yaml ("scenarios" for an empty base),
// held constant (`roll` empty) or rolled forward (`roll` "forward") for
// `horizon` months, and loads the layout back to check it. The base name
// must be one file name: no "/" or NUL, not "." or "..".
base::Result<ScenarioSet> WriteScenarioSet(const Snapshot& snap, std::span<const std::string> names, int64_t horizon,
                                           const std::string& dir, std::string_view base, std::string_view roll);

// The set header of a layout's bytes (carriage return and line feed pairs
// read as line feeds), or nothing when the layout was not written here.
std::optional<SetHeader> ReadSetHeader(std::string_view layout);

}  // namespace quorvelin::scenarios
