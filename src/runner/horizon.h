// What a line holds at its horizon, and the run-log lines made of it: a note
// on what `lapse_at_horizon` paid, and a warning when at least 1% of the
// line's policies are still in force there. Also the warning on index-level
// scenarios that end before the projection does.
//
//   auto notes = horizonNotes(line, &total, e.PeriodStarts(), basis.LapseAtHorizon, e.Scenario());
//   for (const std::string& n : notes) log(n);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/date.h"
#include "engine/aggregate.h"
#include "scenarios/index_levels.h"
#include "settings/settings.h"

namespace quorvelin::runner {

struct HorizonFacts {
  std::string Line;
  std::string Product;
  int64_t Scenario = 0;   // 0: the projection reads no scenarios
  double InForce = 0;     // policies in force at the horizon
  double Policies = 0;    // in force at the start and issued during the projection
  base::Date Date{};      // the horizon date
  double Value = 0;       // account or cash value held at the horizon
  bool AccountValue = false;
  bool Lapsed = false;    // lapse_at_horizon is on

  // InForce over Policies; 0 without policies.
  double Share() const { return Policies > 0 ? InForce / Policies : 0; }
};

struct horizonResult {
  HorizonFacts facts;
  bool warn = false;  // enough policies are left to warn about
  bool ok = false;    // the facts exist
};

// `total` may be null; without it or without period starts nothing is known.
horizonResult horizonFacts(const projection::Line& line, const engine::Aggregate* total,
                           std::span<const base::Date> periodStarts, bool lapseAtHorizon, int64_t scenario);

// None, the lapse note, the warning, or the note then the warning; each
// line without its newline.
std::vector<std::string> horizonNotes(const projection::Line& line, const engine::Aggregate* total,
                                      std::span<const base::Date> periodStarts, bool lapseAtHorizon,
                                      int64_t scenario);

// The warning that some index scenario ends before month `months`, or "".
std::string indexLengthWarning(const scenarios::IndexLevels* levels, int64_t months);

}  // namespace quorvelin::runner
