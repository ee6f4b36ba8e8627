// Market data snapshots: the market at one month-end as a YAML model file of
// named curves, scalar parameters, shocks on the curves and shock sets.
//
//   valuation_date: 2024-12-31
//   curves:
//     - name: gov
//       values: {1y: 0.042, 10y: 0.045, 30y: 0.047}
//       extrapolation: {method: flat_forward, last_liquid_point: 30y}
//     - {name: swaps, file: curves/swaps.csv, rates: {type: par, compounding: semiannual}}
//   parameters:
//     - {name: equity_vol, value: 0.18, unit: ratio}
//   shocks: [...]          # see shock.h
//   shock_sets: {...}
//
//   QV_ASSIGN_OR_RETURN(Snapshot snap, LoadSnapshot("model/market/2024-12.yaml"));
//   QV_ASSIGN_OR_RETURN(const NamedCurve* gov, snap.Curve("gov"));
//   QV_ASSIGN_OR_RETURN(std::vector<double> spots, gov->SpotsTo(1200));
//
// Loading checks everything and reports every problem of the file at once,
// one a line behind its path; no partial snapshot is returned. A loaded
// snapshot is never changed: share it between tasks without locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "scenarios/named_curve.h"
#include "scenarios/shock.h"
#include "yamlx/limits.h"

namespace quorvelin::scenarios {

// The units a parameter may give, exactly as written.
inline constexpr std::string_view ParameterUnits[] = {"rate", "ratio", "amount", "years"};

// The keys of a snapshot file that hold file paths.
inline const std::vector<std::string> MarketPathKeys = {"curves[].file"};

// A named scalar market parameter.
struct Parameter {
  std::string Name;
  double Value = 0;
  std::string Unit;    // empty when not given
  std::string Source;  // empty when not given
};

// A loaded market data snapshot.
struct Snapshot {
  base::Date ValuationDate{};
  std::vector<NamedCurve> Curves;      // in file order
  std::vector<Parameter> Parameters;   // in file order
  std::vector<ShockDef> Shocks;        // in file order
  std::vector<ShockSet> ShockSets;     // in ascending order of name
  std::string SHA256;                  // of the loaded file, as the loader reports it
  std::vector<std::string> Files;      // every file the snapshot was read from, each once

  // The curve of that exact name, or "no curve %q in the snapshot (curves:
  // %s)" naming every curve.
  base::Result<const NamedCurve*> Curve(std::string_view name) const;

  // The curve and the shock of that exact name, or null: lookups whose
  // misses need no message.
  const NamedCurve* curveNamed(std::string_view name) const;
  const ShockDef* shockNamed(std::string_view name) const;

  // The shock of that exact name, or "no shock %q in the snapshot (shocks:
  // %s)" naming every shock.
  base::Result<const ShockDef*> shock(std::string_view name) const;

  // The shock's curve as annual spot rates by month to at least `months`
  // (at most 1,800), built by its base curve (`tail` as NamedCurve::build).
  base::Result<std::vector<double>> shocked(const ShockDef& def, int64_t months, bool tail) const;

  // Adds a path to Files unless it is listed already.
  void addFile(const std::string& path);

  // Builds the name indexes that make Curve and shock constant-time; the
  // loader calls it once. Without it (or after the lists change) the
  // lookups search the lists.
  void index();

 private:
  using nameIndex = std::unordered_map<std::string, size_t>;
  std::shared_ptr<const nameIndex> curveIndex_;
  std::shared_ptr<const nameIndex> shockIndex_;
};

// Loads the snapshot at `path` with every check. A shock set holds at most
// `maxScenarios` scenarios (the production limit unless a test shows the
// refusal on a small set).
base::Result<Snapshot> LoadSnapshot(const std::string& path, int maxScenarios = yamlx::MaxScenarios);

// A number as the snapshot's writers put it into files: the shortest text
// that reads back as the same double (5e-05, 0.0452, 1.5e+06), a negative
// zero as 0.
std::string FileNumber(double x);
// The same appended to `dst`, for writers of many numbers.
void AppendFileNumber(std::string& dst, double x);

}  // namespace quorvelin::scenarios
