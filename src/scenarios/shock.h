// Shocks on a snapshot's curves and the shock sets built from them.
//
//   # in a market data snapshot
//   shocks:
//     - {name: up, base: gov, kind: parallel, shift: 0.01, floor: {absolute: 0}}
//     - {name: steep, base: gov, kind: twist, short: -0.005, long: 0.01, pivot: 10y}
//   shock_sets:
//     rates: {curve: gov, shocks: [up, steep]}          # gov, up, steep
//     vm20_stochastic: {goes: {file: goes/2024.csv}}    # a published GOES file
//
//   QV_ASSIGN_OR_RETURN(const ShockDef* up, snap.shock("up"));
//   QV_ASSIGN_OR_RETURN(std::vector<double> spots, snap.shocked(*up, 360, false));
//
// A shock moves the annual spot rate of every month by its shift rule and
// raises it to its floor; a curve with an extrapolation is shocked on its
// liquid part and extrapolated from there. Everything here reads the
// snapshot only: shared snapshots need no locks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "scenarios/tenor.h"
#include "yamlx/fwd.h"
#include "yamlx/node.h"

namespace quorvelin::scenarios {

struct Snapshot;

// The kinds of shock, in the order the choice error names them.
inline constexpr std::string_view ShockKinds[] = {"parallel", "by_tenor", "twist"};

// The deterministic scenario definitions named by a word instead of a file.
inline constexpr std::string_view DeterministicAliases[] = {"bma_sba", "ny7"};

// The sets of a published GOES file; the first is the default.
inline constexpr std::string_view GOESSets[] = {"stochastic", "exclusion_test", "scenario_12"};

// The label of each of GOESSets, in the same order.
inline constexpr std::string_view GOESSetLabels[] = {"Stochastic set", "The 16 exclusion-test scenarios",
                                                     "Scenario 12 (deterministic reserve)"};

// A shock-set name kept for a GOES set of VM-20.
struct ReservedSet {
  std::string_view Name;
  std::string_view Set;  // one of GOESSets
};
inline constexpr ReservedSet GOESReservedSets[] = {
    {"vm20_stochastic", "stochastic"}, {"vm20_exclusion", "exclusion_test"}, {"vm20_deterministic", "scenario_12"}};

// One key of a shock entry besides name, base and kind, with its value as
// the file wrote it (a number, a text, a mapping...).
struct ShockParam {
  std::string Key;
  yamlx::NodePtr Value;  // never null; not changed once read
};

// A shock as the snapshot defines it.
struct ShockDef {
  std::string Name;
  std::string Base;                // the curve it shocks
  std::string Kind;                // one of ShockKinds
  std::vector<ShockParam> Params;  // in file order

  // The value of a parameter; nullptr when absent.
  const yamlx::Node* Param(std::string_view key) const;
};

// A parsed shock: how much each month moves and the floors under it.
struct shockSpec {
  enum class Rule { Parallel, ByTenor, Twist };
  Rule rule = Rule::Parallel;
  double shift = 0;               // parallel
  std::vector<Tenor> tenors{};    // by_tenor, in increasing months
  std::vector<double> shifts{};   // by_tenor, one per tenor
  double shortShift = 0;          // twist: at term 0
  double longShift = 0;           // twist: from the pivot on
  int64_t pivotMonths = 0;        // twist, above 0
  std::optional<double> absoluteFloor{};
  std::optional<double> shareFloor{};  // of the unshocked rate, at least 0

  // The amount added at month m.
  double shiftAt(int64_t month) const;
  // The shocked curve, the same length: month m moves by shiftAt(max(m, 1))
  // and is raised to the floor.
  std::vector<double> apply(std::span<const double> spots) const;
};

// The rule of a shock, or every problem of its parameters one a line.
base::Result<shockSpec> parseShock(const ShockDef& def);

// A named scenario set of a snapshot.
struct ShockSet {
  std::string Name;
  std::string Curve;                // shock and deterministic sets
  std::vector<std::string> Shocks;  // in the order given
  bool Base = true;                 // the unshocked curve is a scenario
  std::string Deterministic;        // ny7, bma_sba or a definition file's path
  std::string Definition;           // a definition file given with ny7 or bma_sba
  bool GOES = false;
  std::string GOESFile;             // empty when none is named
  std::string GOESSet;              // one of GOESSets
  std::string File;                 // an existing scenario file
  std::optional<base::Date> GOESStart{};  // none when not given

  // The scenario names: the curve first when Base, then the shocks.
  std::vector<std::string> Scenarios() const;
};

// "GOES scenario 7 of the stochastic set"; for scenario_12 "GOES scenario
// 12 (deterministic reserve)" whatever the number. `set` must be one of
// GOESSets (anything else throws base::InternalError).
std::string GOESScenarioName(std::string_view set, int number);

// ---- Reading, as the snapshot loader does ----

// An item of the snapshot's `shocks`: a free mapping whose keys are checked
// by readShocks rather than by the decoder.
struct ShockEntry {
  yamlx::NodePtr Map;  // a mapping node, or null for an empty item
  base::Error decodeYAML(const yamlx::Node& node, yamlx::Decoder& d);
};

// The `goes` block of a shock set.
struct GOESBlock {
  std::optional<std::string> File{};
  std::optional<std::string> Set{};
  std::optional<std::string> StartDate{};

  template <class V>
  void visitFields(V&& v) {
    v("file", File);
    v("set", Set);
    v("start_date", StartDate);
  }
};

// A value under `shock_sets`.
struct ShockSetBlock {
  std::optional<std::string> Curve{};
  std::optional<std::vector<std::string>> Shocks{};
  std::optional<bool> Base{};
  std::optional<std::string> Deterministic{};
  std::optional<std::string> Definition{};
  std::optional<GOESBlock> Goes{};
  std::optional<std::string> File{};

  template <class V>
  void visitFields(V&& v) {
    v("curve", Curve);
    v("shocks", Shocks);
    v("base", Base);
    v("deterministic", Deterministic);
    v("definition", Definition);
    v("goes", Goes);
    v("file", File);
  }
};

// Reads the shock entries into snap.Shocks (the curves already read),
// appending every problem to `problems`.
void readShocks(std::span<const ShockEntry> entries, Snapshot& snap, std::vector<base::Error>& problems);

// Reads the shock sets, taken in ascending byte order of name, into
// snap.ShockSets, adding the files they name to snap.Files; paths are
// resolved against the folder of `path`, the snapshot file. A set of shocks
// holds at most `maxScenarios` scenarios.
void readShockSets(const std::map<std::string, ShockSetBlock>& sets, std::string_view path, Snapshot& snap,
                   std::vector<base::Error>& problems, int maxScenarios);

}  // namespace quorvelin::scenarios
