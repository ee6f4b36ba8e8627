#include "scenarios/snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/format.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/node.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class SnapshotTest : public testkit::TempDirTest {
 protected:
  // Writes the text as market.yaml and loads it.
  base::Result<Snapshot> load(std::string_view text) { return LoadSnapshot(write("market.yaml", text)); }
  // The message of a load that must fail, without the path in front.
  std::string problems(std::string_view text) {
    base::Result<Snapshot> s = load(text);
    if (s) return "<loaded>";
    const std::string prefix = path("market.yaml") + ": ";
    std::string msg = s.error().Message();
    return msg.starts_with(prefix) ? msg.substr(prefix.size()) : msg;
  }
};

TEST_F(SnapshotTest, ADateAloneLoadsEmpty) {
  base::Result<Snapshot> s = load("valuation_date: 2024-12-31\n");
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->ValuationDate.String(), "2024-12-31");
  EXPECT_TRUE(s->Curves.empty() && s->Parameters.empty() && s->Shocks.empty() && s->ShockSets.empty());
  EXPECT_EQ(s->SHA256.size(), 64u);
  EXPECT_THAT(s->Files, ElementsAre(path("market.yaml")));
  EXPECT_THAT(s->Curve("gov"), HasMessage("no curve \"gov\" in the snapshot (curves: )"));
  EXPECT_THAT(s->shock("up"), HasMessage("no shock \"up\" in the snapshot (shocks: )"));
}

TEST_F(SnapshotTest, ReadsCurvesParametersAndFilesInOrder) {
  write("curves/swaps.csv", "tenor,rate\n1y,0.03\n10y,0.035\n");
  write("goes/2024.csv", "x\n");
  base::Result<Snapshot> s = load(R"(valuation_date: 2024-06-30
curves:
  - name: gov
    source: Treasury
    published: 2024-07-01
    values: {10y: 0.045, 1y: 0.04}
    extrapolation: {method: flat_forward, last_liquid_point: 10y}
  - {name: swaps, file: curves/swaps.csv, rates: {type: par}}
  - {name: swaps2, file: curves/swaps.csv}
parameters:
  - {name: vol, value: 0.18, unit: ratio, source: desk}
  - {name: spread, value: 12}
shocks:
  - {name: up, base: gov, kind: parallel, shift: 0.01}
shock_sets:
  vm20_stochastic: {goes: {file: goes/2024.csv, start_date: 2025-01-01}}
  rates: {curve: gov, shocks: [up]}
)");
  ASSERT_THAT(s, IsOk());
  ASSERT_EQ(s->Curves.size(), 3u);
  const NamedCurve& gov = s->Curves[0];
  EXPECT_EQ(gov.Source, "Treasury");
  ASSERT_TRUE(gov.Published);
  EXPECT_EQ(gov.Published->String(), "2024-07-01");
  EXPECT_EQ(gov.Tenors.front().Label, "1y");
  ASSERT_TRUE(gov.Extrapolation.has_value());
  EXPECT_EQ(s->Curves[1].Rates.Type, "par");
  base::Result<const NamedCurve*> swaps = s->Curve("swaps");
  ASSERT_THAT(swaps, IsOk());
  EXPECT_EQ(*swaps, &s->Curves[1]);

  ASSERT_EQ(s->Parameters.size(), 2u);
  EXPECT_EQ(s->Parameters[0].Unit, "ratio");
  EXPECT_EQ(s->Parameters[0].Source, "desk");
  EXPECT_EQ(s->Parameters[1].Value, 12);
  EXPECT_EQ(s->Parameters[1].Unit, "");

  ASSERT_EQ(s->ShockSets.size(), 2u);
  EXPECT_EQ(s->ShockSets[0].Name, "rates");
  EXPECT_THAT(s->ShockSets[0].Scenarios(), ElementsAre("gov", "up"));
  const ShockSet& goes = s->ShockSets[1];
  EXPECT_TRUE(goes.GOES);
  EXPECT_FALSE(goes.Base);
  EXPECT_EQ(goes.GOESSet, "stochastic");
  EXPECT_EQ(goes.GOESFile, path("goes/2024.csv"));
  ASSERT_TRUE(goes.GOESStart);
  EXPECT_EQ(goes.GOESStart->String(), "2025-01-01");
  // The snapshot, the table once though two curves name it, the set's file.
  EXPECT_THAT(s->Files, ElementsAre(path("market.yaml"), path("curves/swaps.csv"), path("goes/2024.csv")));
}

TEST_F(SnapshotTest, ExtendsABaseSnapshotWhoseTablesStayBesideIt) {
  write("base/base.yaml", "valuation_date: 2024-12-31\ncurves:\n  - {name: gov, file: gov.csv}\n");
  write("base/gov.csv", "tenor,rate\n1y,0.03\n");
  base::Result<Snapshot> s = load("extends: base/base.yaml\nparameters:\n  - {name: a, value: 1}\n");
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->Curves.at(0).Values.at(0), 0.03);
  EXPECT_THAT(s->Files, ElementsAre(path("market.yaml"), path("base/base.yaml"), path("base/gov.csv")));
}

TEST_F(SnapshotTest, ReportsEveryProblemOneALineBehindThePath) {
  struct Case {
    const char* text;
    std::string want;
  };
  const Case cases[] = {
      {"curves: []\n", "missing required key \"valuation_date\" (YYYY-MM-DD, a month-end)"},
      {"valuation_date: 2024-12-30\n",
       "valuation_date 2024-12-30 is not the last day of its month: a projection is valued at a month-end "
       "(2024-12-31)"},
      {"valuation_date: soon\n", "valuation_date: date \"soon\" must be YYYY-MM-DD"},
      {R"(valuation_date: 2024-12-31
curves:
  - {name: gov, values: {1y: 0.04}}
  - {name: gov, values: {1y: 0.04}}
)",
       "curves[1] gov: curve name \"gov\" is used twice"},
      {R"(valuation_date: 2024-12-31
curves:
  - {values: {1y: 0.04}, published: someday}
)",
       "curves[0]: missing required key \"name\"\ncurves[0]: published: date \"someday\" must be YYYY-MM-DD"},
      // A curve that does not read leaves its extrapolation unread.
      {R"(valuation_date: 2024-12-31
curves:
  - {name: gov, values: {1q: 0.04, 1y: 0.04}, extrapolation: {method: nope}}
)",
       "curves[0] gov: values: tenor \"1q\" must be a whole number of months or years, such as 3m or 10y"},
      {R"(valuation_date: 2024-12-31
curves:
  - {name: gov, values: {1y: 0.04}, extrapolation: {method: flat_forward, last_liquid_point: 2y}}
)",
       "curves[0] gov: extrapolation: last_liquid_point 2y is not a tenor of the curve"},
      {R"(valuation_date: 2024-12-31
parameters:
  - {name: a, value: 1, unit: Rate}
  - {name: a}
  - {value: 2}
)",
       "parameters[0] a: unit \"Rate\" must be rate, ratio, amount or years\n"
       "parameters[1] a: parameter name \"a\" is used twice\n"
       "parameters[1] a: missing required key \"value\"\n"
       "parameters[2]: missing required key \"name\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(problems(c.text), c.want);
  }
  // Three problems of three kinds, in the order of the file's sections.
  EXPECT_EQ(problems(R"(valuation_date: 2024-11-29
parameters:
  - {name: b, value: 2, unit: Years}
shocks:
  - {name: up, base: gov, kind: parallel, shift: 0.01}
)"),
            "valuation_date 2024-11-29 is not the last day of its month: a projection is valued at a month-end "
            "(2024-11-30)\n"
            "parameters[0] b: unit \"Years\" must be rate, ratio, amount or years\n"
            "shocks[0] up: base: no curve \"gov\" in the snapshot (curves: )");
}

TEST_F(SnapshotTest, LoaderFailuresComeAloneAndUnchanged) {
  EXPECT_THAT(load("valuation_date: 2024-12-31\ncurve: []\n"), HasMessage(HasSubstr("unknown field \"curve\"")));
  EXPECT_THAT(load("valuation_date: 2024-12-31\ncurves:\n  - {name: gov, file: nowhere.csv}\n"),
              HasMessage(HasSubstr("nowhere.csv cannot be found")));
}

// ---- Shocks ----

// A snapshot of one flat curve `gov` at `rate` (1y and 10y) and the shocks given.
std::string flatMarket(double rate, std::string_view shocks) {
  return base::Sprintf("valuation_date: 2024-12-31\ncurves:\n  - {name: gov, values: {1y: %v, 10y: %v}}\nshocks:\n%s",
                       rate, rate, shocks);
}

TEST_F(SnapshotTest, ShocksMoveEveryMonthAndStopAtTheirFloors) {
  base::Result<Snapshot> s = load(flatMarket(0.005, R"(
  - {name: up, base: gov, kind: parallel, shift: 0.01, floor: {absolute: 0}}
  - {name: down, base: gov, kind: parallel, shift: -0.01, floor: {absolute: 0}}
)"));
  ASSERT_THAT(s, IsOk());
  for (auto [name, want] : {std::pair{"up", 0.015}, std::pair{"down", 0.0}}) {
    SCOPED_TRACE(name);
    base::Result<std::vector<double>> spots = s->shocked(**s->shock(name), 120, false);
    ASSERT_THAT(spots, IsOk());
    ASSERT_EQ(spots->size(), 121u);
    for (double r : *spots) ASSERT_NEAR(r, want, 1e-15);
  }
  // The share floor is a share of the unshocked rate of the same month.
  shockSpec share{.shift = -0.03, .shareFloor = 0.5};
  EXPECT_EQ(share.apply(std::vector<double>{0.04, 0.04, 0.1})[1], 0.02);
  EXPECT_NEAR(share.apply(std::vector<double>{0.04, 0.04, 0.1})[2], 0.07, 1e-15);
  EXPECT_THAT(s->shocked(**s->shock("up"), 1801, false),
              HasMessage("months = 1801 is over the limit of 1800 (a curve runs at most 150 years)"));
}

TEST_F(SnapshotTest, ByTenorAndTwistRules) {
  base::Result<Snapshot> s = load(flatMarket(0.03, R"(
  - {name: steps, base: gov, kind: by_tenor, shifts: {10y: 0.005, 1y: 0.01}}
  - {name: twist, base: gov, kind: twist, short: 0.01, long: -0.01, pivot: 10y}
)"));
  ASSERT_THAT(s, IsOk());
  base::Result<shockSpec> steps = parseShock(**s->shock("steps"));
  ASSERT_THAT(steps, IsOk());
  for (int64_t m : {0, 1, 12}) EXPECT_EQ(steps->shiftAt(m), 0.01) << m;
  EXPECT_DOUBLE_EQ(steps->shiftAt(66), 0.0075);
  for (int64_t m : {120, 600}) EXPECT_EQ(steps->shiftAt(m), 0.005) << m;

  base::Result<shockSpec> twist = parseShock(**s->shock("twist"));
  ASSERT_THAT(twist, IsOk());
  EXPECT_EQ(twist->shiftAt(60), 0);
  EXPECT_EQ(twist->shiftAt(1), 0.01 - 0.02 / 120);
  EXPECT_EQ(twist->shiftAt(120), -0.01);
  EXPECT_EQ(twist->shiftAt(500), -0.01);
  std::vector<double> moved = twist->apply(std::vector<double>(121, 0.03));
  EXPECT_EQ(moved[0], moved[1]);  // month 0 follows month 1
  EXPECT_EQ(moved[0], 0.03 + (0.01 - 0.02 / 120));
}

TEST_F(SnapshotTest, AShockMovesTheLiquidCurveBeforeExtrapolating) {
  base::Result<Snapshot> s = load(R"(valuation_date: 2024-12-31
curves:
  - name: gov
    values: {1y: 0.03, 10y: 0.035}
    extrapolation: {method: flat_forward, last_liquid_point: 10y}
shocks:
  - {name: up, base: gov, kind: parallel, shift: 0.01}
)");
  ASSERT_THAT(s, IsOk());
  base::Result<std::vector<double>> base = s->Curves[0].SpotsTo(360);
  base::Result<std::vector<double>> up = s->shocked(s->Shocks[0], 360, false);
  ASSERT_THAT(base, IsOk());
  ASSERT_THAT(up, IsOk());
  EXPECT_NEAR((*up)[120], (*base)[120] + 0.01, 1e-15);
  // Past the liquid curve the shocked forward rate is held, so the gap at 30
  // years is that of the forwards, not the shift added once more.
  EXPECT_GT((*up)[360] - (*base)[360], 0.0099);
  EXPECT_LT((*up)[360] - (*base)[360], 0.0101);
}

TEST_F(SnapshotTest, RefusesShockEntries) {
  struct Case {
    const char* shocks;
    std::string want;
  };
  const Case cases[] = {
      {"  - {name: p, base: gov, kind: parallel, shift: 0.01, pivot: 10y}\n",
       "shocks[0] p: pivot is not a key of a parallel shock"},
      {"  - {name: p, base: gov, kind: parallel, shift: \"0.01\"}\n", "shocks[0] p: shift must be a number"},
      {"  - {name: p, base: gov, kind: parallel}\n", "shocks[0] p: missing required key \"shift\""},
      {"  - {base: gov, kind: parallel, shift: 0.01}\n", "shocks[0]: missing required key \"name\""},
      {"  - {name: 12, base: \"\", kind: Parallel, shift: 0.01}\n",
       "shocks[0]: name must be a name\nshocks[0]: base must be a name\n"
       "shocks[0]: kind \"Parallel\" must be parallel, by_tenor or twist"},
      {"  - {name: p, base: swaps, kind: parallel, shift: 0.01}\n  - {name: p, base: gov, kind: parallel, shift: 1}\n",
       "shocks[0] p: base: no curve \"swaps\" in the snapshot (curves: gov)\n"
       "shocks[1] p: shock name \"p\" is used twice"},
      // A shock's own problems stand one a line under one place.
      {"  - {name: t, base: gov, kind: twist, long: x, pivot: 10q, floor: {absolute: a, share_of_initial: -1, "
       "cap: 1}}\n",
       "shocks[0] t: floor.absolute must be a number\nfloor.share_of_initial = -1 must not be negative\n"
       "floor.cap is not a key (absolute, share_of_initial)\nmissing required key \"short\"\nlong must be a number\n"
       "pivot: tenor \"10q\" must be a whole number of months or years, such as 3m or 10y"},
      {"  - {name: t, base: gov, kind: twist, short: 0, long: 0, pivot: 120}\n",
       "shocks[0] t: missing required key \"pivot\" (a tenor such as 10y)"},
      {"  - {name: b, base: gov, kind: by_tenor, shifts: {}}\n",
       "shocks[0] b: shifts must be tenor: shift, for example {1y: 0.01, 10y: 0.005}"},
      {"  - {name: b, base: gov, kind: by_tenor, shifts: {1y: 0.01, 12m: 0.02, 2y: no, 5x: 1}, floor: 0}\n",
       "shocks[0] b: floor must be {absolute: …, share_of_initial: …}\nshifts: tenor 12m is given twice\n"
       "shifts.2y must be a number\nshifts: tenor \"5x\" must be a whole number of months or years, such as 3m or 10y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shocks);
    EXPECT_EQ(problems(flatMarket(0.03, c.shocks)), c.want);
  }
}

TEST(Shocks, ChoiceOfKindAndScenarioNames) {
  EXPECT_THAT(parseShock(ShockDef{.Name = "x", .Base = "gov", .Kind = "tilt", .Params = {}}),
              HasMessage("kind \"tilt\" must be parallel, by_tenor or twist"));
  EXPECT_EQ(GOESScenarioName("stochastic", 7), "GOES scenario 7 of the stochastic set");
  EXPECT_EQ(GOESScenarioName("exclusion_test", 3), "GOES scenario 3 of the 16 exclusion-test scenarios");
  EXPECT_EQ(GOESScenarioName("scenario_12", 1), "GOES scenario 12 (deterministic reserve)");
}

// ---- Shock sets ----

TEST_F(SnapshotTest, ReadsShockSetsInNameOrder) {
  write("defs/mine.yaml", "x: 1\n");
  write("sets/prior.yaml",
        "file: {path: prior.csv}\nscenario: {column: scenario}\ntime: {column: time}\ntenors:\n"
        "  - {tenor: 1y, column: r}\n");
  base::Result<Snapshot> s = load(flatMarket(0.03, R"(  - {name: up, base: gov, kind: parallel, shift: 0.01}
  - {name: down, base: gov, kind: parallel, shift: -0.01}
shock_sets:
  b: {curve: gov, shocks: [down, up], base: false}
  a: {curve: gov, deterministic: ny7, definition: defs/ny7.yaml}
  c: {curve: gov, deterministic: defs/mine.yaml}
  vm20_exclusion:
  skipped: {file: ""}
  prior: {file: sets/prior.yaml}
  other: {file: defs/mine.yaml}
  vm20_deterministic: {goes: {set: scenario_12}}
)"));
  ASSERT_THAT(s, IsOk());
  std::vector<std::string> names;
  for (const ShockSet& set : s->ShockSets) names.push_back(set.Name);
  EXPECT_THAT(names, ElementsAre("a", "b", "c", "other", "prior", "vm20_deterministic", "vm20_exclusion"));
  EXPECT_EQ(s->ShockSets[4].File, path("sets/prior.yaml"));
  EXPECT_FALSE(s->ShockSets[4].Base);
  EXPECT_TRUE(s->ShockSets[4].Scenarios().empty());
  EXPECT_EQ(s->ShockSets[0].Deterministic, "ny7");
  EXPECT_EQ(s->ShockSets[0].Definition, path("defs/ny7.yaml"));
  EXPECT_TRUE(s->ShockSets[0].Base);
  EXPECT_THAT(s->ShockSets[1].Scenarios(), ElementsAre("down", "up"));
  EXPECT_EQ(s->ShockSets[2].Deterministic, path("defs/mine.yaml"));
  EXPECT_EQ(s->ShockSets[5].GOESSet, "scenario_12");
  EXPECT_TRUE(s->ShockSets[6].GOES);
  EXPECT_EQ(s->ShockSets[6].GOESSet, "exclusion_test");
  EXPECT_EQ(s->ShockSets[6].GOESFile, "");
  // A scenario layout brings its data file; a file that is no layout only itself.
  EXPECT_THAT(s->Files, ElementsAre(path("market.yaml"), path("defs/ny7.yaml"), path("defs/mine.yaml"),
                                    path("sets/prior.yaml"), path("sets/prior.csv")));
}

TEST_F(SnapshotTest, RefusesShockSets) {
  const std::string shocks = R"(  - {name: up, base: gov, kind: parallel, shift: 0.01}
shock_sets:
)";
  struct Case {
    const char* sets;
    std::string want;
  };
  const Case cases[] = {
      {"  vm20_stochastic: {curve: gov, shocks: [up]}\n",
       "shock_sets.vm20_stochastic: \"vm20_stochastic\" is kept for the GOES stochastic set: give goes: {file: <the "
       "published file>} (its set is stochastic)"},
      {"  vm20_stochastic: {goes: {set: scenario_12}}\n",
       "shock_sets.vm20_stochastic: \"vm20_stochastic\" is kept for the GOES stochastic set: give goes: {file: <the "
       "published file>} (its set is stochastic)"},
      {"  twice: {curve: gov, shocks: [up, up]}\n", "shock_sets.twice: shocks: up is listed twice"},
      {"  gov: {curve: gov, shocks: [up]}\n  up: {curve: gov, shocks: [up]}\n  shocks: {curve: gov, shocks: [up]}\n",
       "shock_sets.gov: the name \"gov\" is also a curve's: give the set another name\n"
       "shock_sets.shocks: \"shocks\" is reserved: a plan's <step>.shocks names the snapshot step's shocks: set (or "
       "every shock); give the set another name\n"
       "shock_sets.up: the name \"up\" is also a shock's: give the set another name"},
      {"  f: {file: a.yaml, base: true}\n",
       "shock_sets.f: give file alone: a scenario file's scenarios are read as given, with no curve, shocks, "
       "deterministic set or GOES file beside it"},
      {"  g: {goes: {set: Stochastic, start_date: soon}, curve: gov, base: false}\n",
       "shock_sets.g: give goes alone: a GOES set is the published file's scenarios, not shocks or a deterministic "
       "set\nshock_sets.g: curve is not for a GOES set: it starts on the file's own curve; remove it\n"
       "shock_sets.g: goes: set \"Stochastic\" must be stochastic, exclusion_test or scenario_12\n"
       "shock_sets.g: goes: start_date \"soon\" must be a date YYYY-MM-DD"},
      {"  n: {}\n",
       "shock_sets.n: missing required key \"curve\" (the curve the set starts from)\n"
       "shock_sets.n: missing required key \"shocks\" (the snapshot's shocks on the curve, deterministic: ny7, "
       "bma_sba or a definition file, goes: a published GOES file, or file: a scenario file)"},
      {"  n: {curve: swaps, shocks: [up], deterministic: ny7}\n",
       "shock_sets.n: curve: no curve \"swaps\" in the snapshot (curves: gov)\n"
       "shock_sets.n: give either shocks or deterministic, not both"},
      {"  n: {curve: gov, deterministic: \"\", base: true}\n",
       "shock_sets.n: base is for a set of shocks; a deterministic set's definition says its scenarios\n"
       "shock_sets.n: deterministic: give ny7, bma_sba or a definition file"},
      {"  n: {curve: gov, deterministic: bma_sba, definition: \"\"}\n  m: {curve: gov, deterministic: d.yaml, "
       "definition: e.yaml}\n",
       "shock_sets.m: definition is for deterministic: ny7 or bma_sba; deterministic: d.yaml is already a "
       "definition file\nshock_sets.n: definition: give a definition file"},
      {"  n: {curve: gov, shocks: [], definition: d.yaml}\n",
       "shock_sets.n: shocks: name at least one of the snapshot's shocks\n"
       "shock_sets.n: definition is for deterministic: ny7 or bma_sba, not a set of shocks"},
      {"  n: {curve: gov, shocks: [down]}\n",
       "shock_sets.n: shocks: no shock \"down\" in the snapshot (shocks: up)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sets);
    EXPECT_EQ(problems(flatMarket(0.03, shocks + c.sets)), c.want);
  }
}

TEST_F(SnapshotTest, ASetOfShocksOnAnotherCurveIsRefused) {
  EXPECT_EQ(problems(R"(valuation_date: 2024-12-31
curves:
  - {name: gov, values: {1y: 0.03}}
  - {name: swaps, values: {1y: 0.03}}
shocks:
  - {name: up, base: swaps, kind: parallel, shift: 0.01}
shock_sets:
  s: {curve: gov, shocks: [up]}
)"),
            "shock_sets.s: shocks: up shocks curve swaps, not the set's curve gov");
}

// On a limit of 3 scenarios; the limits benchmark loads a set at the
// production limit.
TEST_F(SnapshotTest, ASetHoldsAtMostItsLimitOfScenarios) {
  constexpr int limit = 3;
  std::string text = "valuation_date: 2024-12-31\ncurves:\n  - {name: gov, values: {1y: 0.03}}\nshocks:\n";
  std::string list;
  for (int i = 1; i <= limit; ++i) {
    text += base::Sprintf("  - {name: s%d, base: gov, kind: parallel, shift: 0.0001}\n", i);
    list += base::Sprintf("%ss%d", i > 1 ? ", " : "", i);
  }
  text += "shock_sets:\n  big: {curve: gov, base: false, shocks: [" + list + "]}\n";
  base::Result<Snapshot> s = LoadSnapshot(write("market.yaml", text), limit);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->ShockSets.at(0).Scenarios().size(), 3u);

  // The base scenario counts.
  const std::string withBase = std::string(text).replace(text.find("base: false, "), 13, "");
  EXPECT_THAT(LoadSnapshot(write("market.yaml", withBase), limit),
              HasMessage(path("market.yaml") +
                         ": shock_sets.big: scenarios = 4 is over the limit of 3 (name fewer shocks)"));
}

}  // namespace
}  // namespace quorvelin::scenarios
