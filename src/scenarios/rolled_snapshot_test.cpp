#include "scenarios/rolled_snapshot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "base/format.h"
#include "base/strings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/text/upgrade_text.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;
using ::testing::Not;

base::Date rolledDate(int y, int m, int d) { return base::Date::FromYMD(y, m, d).value(); }

NamedCurve rolledCurve(std::string name, std::vector<std::pair<std::string, double>> values,
                       RateDefinition def = {}) {
  NamedCurve c;
  c.Name = std::move(name);
  for (auto& [label, rate] : values) {
    c.Tenors.push_back(ParseTenor(label).value());
    c.Values.push_back(rate);
  }
  c.Rates = std::move(def);
  return c;
}

// The keys of the `values` line of the curve written at position `k`.
std::vector<std::string> writtenKeys(const std::string& text, size_t k) {
  std::vector<std::string> keys;
  size_t at = 0;
  for (size_t i = 0; i <= k; ++i) at = text.find("    values: {", at + 1);
  const size_t end = text.find('}', at);
  for (std::string_view entry : base::Split(std::string_view(text).substr(at + 13, end - at - 13), ", "))
    keys.emplace_back(entry.substr(0, entry.find(':')));
  return keys;
}

TEST(RolledSpots, AFlatCurveStaysFlat) {
  NamedCurve flat = rolledCurve("gov", {{"1y", 0.04}, {"10y", 0.04}});
  base::Result<std::vector<double>> r = RolledSpots(flat, 12);
  ASSERT_THAT(r, IsOk());
  ASSERT_EQ(r->size(), 121u);
  for (double x : *r) ASSERT_NEAR(x, 0.04, 1e-14);
}

TEST(RolledSpots, RunsToTheCurvesHorizonAndNoFurther) {
  NamedCurve sw = rolledCurve("gov", {{"1y", 0.03}, {"10y", 0.035}, {"30y", 0.04}});
  sw.Extrapolation = Extrapolation{.Method = "smith_wilson",
                                   .LastLiquidMonths = 360,
                                   .UltimateForwardRate = 0.036,
                                   .ConvergenceMonths = 720,
                                   .ConvergenceTolerance = 1e-4};
  NamedCurve par = rolledCurve("par", {{"1y", 0.03}, {"30y", 0.04}}, {.Type = "par", .Compounding = "semiannual"});
  NamedCurve longest = rolledCurve("long", {{"1y", 0.03}, {"150y", 0.04}});
  Snapshot snap;
  snap.ValuationDate = rolledDate(2024, 12, 31);
  snap.Curves = {sw, par};
  base::Result<std::string> text = RolledSnapshot(snap, 12, rolledDate(2025, 12, 31));
  ASSERT_THAT(text, IsOk());
  std::vector<std::string> swKeys = writtenKeys(*text, 0), parKeys = writtenKeys(*text, 1);
  ASSERT_EQ(swKeys.size(), 720u);
  EXPECT_EQ(swKeys.front(), "1m");
  EXPECT_EQ(swKeys.back(), "720m");
  ASSERT_EQ(parKeys.size(), 360u);
  EXPECT_EQ(parKeys.back(), "360m");

  EXPECT_THAT(RolledSpots(longest, 1), HasMessage("months = 1801 is over the limit of 1800 (a curve runs at most 150 years)"));
  snap.Curves.push_back(longest);
  EXPECT_THAT(RolledSnapshot(snap, 1, rolledDate(2025, 1, 31)),
              HasMessage("curve long: months = 1801 is over the limit of 1800 (a curve runs at most 150 years)"));
  EXPECT_THAT(RolledSnapshot(snap, 0, rolledDate(2024, 12, 31)),
              HasMessage("curve gov: roll forward 0 months: give a month above 0"));
  EXPECT_THAT(RolledSnapshot(snap, 1, rolledDate(2025, 1, 30)),
              HasMessage("valuation_date 2025-01-30 is not the last day of its month: a projection is valued at a "
                         "month-end (2025-01-31)"));
}

TEST(RolledSnapshot, AnEmptySnapshotIsThreeLines) {
  Snapshot snap;
  snap.ValuationDate = rolledDate(2024, 12, 31);
  EXPECT_EQ(RolledSnapshot(snap, 12, rolledDate(2025, 12, 31)).value(),
            "# A market data snapshot rolled forward 12 months from 2024-12-31 (VB01_12b), written by quorvelin: do "
            "not edit.\nformat_version: 1\nvaluation_date: 2025-12-31\n");
}

class RolledSnapshotTest : public testkit::TempDirTest {};

// 1970-01-01 is a date like any other, not "no date": it must survive a roll.
TEST_F(RolledSnapshotTest, KeepsAPublishedDateOfNineteenSeventy) {
  const std::string market = write("market.yaml", R"(valuation_date: 2024-12-31
curves:
  - {name: gov, published: 1970-01-01, values: {1y: 0.04, 10y: 0.045}}
shock_sets:
  vm20_stochastic: {goes: {file: goes.csv, start_date: 1970-01-01}}
)");
  write("goes.csv", "x\n");
  base::Result<Snapshot> snap = LoadSnapshot(market);
  ASSERT_THAT(snap, IsOk());
  base::Result<std::string> text = RolledSnapshot(*snap, 3, rolledDate(2025, 3, 31));
  ASSERT_THAT(text, IsOk());
  EXPECT_THAT(*text, HasSubstr("    published: 1970-01-01\n"));
  EXPECT_THAT(*text, HasSubstr("start_date: \"1970-01-01\""));
}

TEST_F(RolledSnapshotTest, LoadsBackAsTheSameMarketLater) {
  write("sets/prior.yaml", "name: x\n");
  const std::string market = write("market.yaml", R"(valuation_date: 2024-12-31
curves:
  - name: "gov \"on the run\""
    source: "Treasury: H.15"
    published: 2025-01-02
    values: {1y: 0.03, 10y: 0.035, 30y: 0.04}
    extrapolation: {method: smith_wilson, last_liquid_point: 30y, ultimate_forward_rate: 0.036, convergence_point: 60y, convergence_tolerance: 0.0001}
  - name: swaps
    values: {6m: 0.031, 5y: 0.033}
    rates: {type: par, compounding: semiannual}
parameters:
  - {name: vol, value: 0.000015, unit: ratio, source: desk}
  - {name: "no", value: -1500000}
shocks:
  - {name: up, base: swaps, kind: parallel, shift: 0.01, floor: {absolute: 0, share_of_initial: 0.5}}
  - {name: "yes", base: "gov \"on the run\"", kind: by_tenor, shifts: {10y: 0.005, 1y: 0.01}}
  - {name: tw, base: swaps, kind: twist, pivot: 10y, short: -0.01, long: 1e-2}
shock_sets:
  with: {curve: swaps, shocks: [up, tw]}
  without: {curve: swaps, shocks: [tw], base: false}
  det: {curve: swaps, deterministic: ny7, definition: defs/ny7.yaml}
  prior: {file: sets/prior.yaml}
  vm20_stochastic: {goes: {file: goes.csv, start_date: 2025-01-01}}
  vm20_exclusion:
)");
  base::Result<Snapshot> snap = LoadSnapshot(market);
  ASSERT_THAT(snap, IsOk());
  base::Result<std::string> text = RolledSnapshot(*snap, 3, rolledDate(2025, 3, 31));
  ASSERT_THAT(text, IsOk());
  EXPECT_THAT(*text, HasSubstr("  - name: \"gov \\\"on the run\\\"\"\n    source: \"Treasury: H.15\"\n"
                               "    published: 2025-01-02\n    rates: {type: spot, compounding: annual}\n"));
  EXPECT_THAT(*text, HasSubstr("parameters:\n  - name: \"vol\"\n    value: 1.5e-05\n    unit: ratio\n    source: \"desk\"\n"
                               "  - name: \"no\"\n    value: -1.5e+06\nshocks:\n"));
  EXPECT_THAT(*text, HasSubstr("  - name: up\n    base: swaps\n    kind: parallel\n    floor: {absolute: 0, "
                               "share_of_initial: 0.5}\n    shift: 0.01\n"));
  EXPECT_THAT(*text, Not(HasSubstr("extrapolation")));

  const std::string rolledPath = write("rolled.yaml", *text);
  base::Result<Snapshot> back = LoadSnapshot(rolledPath);
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(back->ValuationDate.String(), "2025-03-31");

  ASSERT_EQ(back->Curves.size(), snap->Curves.size());
  for (size_t i = 0; i < snap->Curves.size(); ++i) {
    const NamedCurve& was = snap->Curves[i];
    const NamedCurve& now = back->Curves[i];
    SCOPED_TRACE(was.Name);
    EXPECT_EQ(now.Name, was.Name);
    EXPECT_EQ(now.Source, was.Source);
    EXPECT_EQ(now.Published, was.Published);
    EXPECT_FALSE(now.Extrapolation.has_value());
    base::Result<std::vector<double>> rolled = RolledSpots(was, 3);
    ASSERT_THAT(rolled, IsOk());
    base::Result<std::vector<double>> read = now.SpotsTo(static_cast<int64_t>(rolled->size()) - 1);
    ASSERT_THAT(read, IsOk());
    EXPECT_EQ(*read, *rolled);  // exactly: every month is written in full
  }

  ASSERT_EQ(back->Parameters.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back->Parameters[i].Name, snap->Parameters[i].Name);
    EXPECT_EQ(back->Parameters[i].Value, snap->Parameters[i].Value);
    EXPECT_EQ(back->Parameters[i].Unit, snap->Parameters[i].Unit);
    EXPECT_EQ(back->Parameters[i].Source, snap->Parameters[i].Source);
  }

  ASSERT_EQ(back->Shocks.size(), snap->Shocks.size());
  for (size_t i = 0; i < snap->Shocks.size(); ++i) {
    const ShockDef& was = snap->Shocks[i];
    const ShockDef& now = back->Shocks[i];
    SCOPED_TRACE(was.Name);
    EXPECT_EQ(now.Name, was.Name);
    EXPECT_EQ(now.Base, was.Base);
    EXPECT_EQ(now.Kind, was.Kind);
    ASSERT_EQ(now.Params.size(), was.Params.size());
    for (const ShockParam& p : was.Params) {
      const yamlx::Node* v = now.Param(p.Key);
      ASSERT_NE(v, nullptr) << p.Key;
      EXPECT_EQ(yamlx::Flow(*v), yamlx::Flow(*p.Value));
    }
    // The same rule: the shocked curves agree.
    base::Result<std::vector<double>> a = snap->shocked(was, 60, false), b = snap->shocked(now, 60, false);
    ASSERT_THAT(a, IsOk());
    ASSERT_THAT(b, IsOk());
    EXPECT_EQ(*a, *b);
  }

  ASSERT_EQ(back->ShockSets.size(), snap->ShockSets.size());
  for (size_t i = 0; i < snap->ShockSets.size(); ++i) {
    const ShockSet& was = snap->ShockSets[i];
    const ShockSet& now = back->ShockSets[i];
    SCOPED_TRACE(was.Name);
    EXPECT_EQ(now.Name, was.Name);
    EXPECT_EQ(now.Curve, was.Curve);
    EXPECT_EQ(now.Shocks, was.Shocks);
    EXPECT_EQ(now.Base, was.Base);
    EXPECT_EQ(now.Deterministic, was.Deterministic);
    EXPECT_EQ(now.Definition, was.Definition);
    EXPECT_EQ(now.GOES, was.GOES);
    EXPECT_EQ(now.GOESFile, was.GOESFile);
    EXPECT_EQ(now.GOESSet, was.GOESSet);
    EXPECT_EQ(now.File, was.File);
    EXPECT_EQ(now.GOESStart, was.GOESStart);
  }
  EXPECT_THAT(back->ShockSets.back().Scenarios(), ::testing::ElementsAre("tw"));  // "without", last by name
}

}  // namespace
}  // namespace quorvelin::scenarios
