#include "scenarios/scenario_set_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/format.h"
#include "base/strings.h"
#include "scenarios/curve.h"
#include "scenarios/interest_rates.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr std::string_view setMarket = R"(valuation_date: 2024-12-31
curves:
  - {name: short, values: {3m: 0.03, 1y: 0.032, 10y: 0.04}}
  - {name: long, values: {1y: 0.035, 5y: 0.037, 30y: 0.042}}
  - {name: flat, values: {1y: 0.04, 10y: 0.04}}
shocks:
  - {name: up, base: long, kind: parallel, shift: 0.01}
  - {name: flat, base: long, kind: parallel, shift: 0.02}
)";

class ScenarioSetTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    base::Result<Snapshot> s = LoadSnapshot(write("market/snap.yaml", setMarket));
    ASSERT_THAT(s, IsOk());
    snap = std::move(*s);
  }
  std::string out() const { return path("out"); }
  base::Result<ScenarioSet> writeSet(std::vector<std::string> names, int64_t horizon, std::string_view roll,
                                     std::string_view base = "") {
    return WriteScenarioSet(snap, names, horizon, out(), base, roll);
  }
  // The CSV's lines, without the last line feed.
  std::vector<std::string> csvLines(const std::string& name = "scenarios.csv") const {
    std::string text = read("out/" + name);
    if (text.ends_with('\n')) text.pop_back();
    return base::Split(text, "\n");
  }
  Snapshot snap;
};

std::vector<std::string> labelsOf(const std::vector<Tenor>& tenors) {
  std::vector<std::string> out;
  for (const Tenor& t : tenors) out.push_back(t.Label);
  return out;
}

TEST_F(ScenarioSetTest, ConstantCurvesAreOneRowAtTimeZeroOverEveryCurvesTenors) {
  base::Result<ScenarioSet> set = writeSet({"short", "long"}, 24, "");
  ASSERT_THAT(set, IsOk());
  EXPECT_EQ(set->Data, out() + "/scenarios.csv");
  EXPECT_EQ(set->Layout, out() + "/scenarios.yaml");
  EXPECT_THAT(labelsOf(set->Tenors), ElementsAre("3m", "1y", "5y", "10y", "30y"));
  EXPECT_THAT(set->Scenarios, ElementsAre("short", "long"));

  std::vector<std::string> lines = csvLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "scenario,time,3m,1y,5y,10y,30y");
  // Each curve fills the tenors it does not quote from its own spots by month.
  for (size_t k = 0; k < 2; ++k) {
    std::vector<double> spots = snap.Curves[k].SpotsTo(360).value();
    std::string want = base::Sprintf("%d,0", k + 1);
    for (int64_t m : {3, 12, 60, 120, 360}) want += "," + FileNumber(spots.at(static_cast<size_t>(m)));
    EXPECT_EQ(lines[k + 1], want);
  }
  base::Result<InterestRatesPtr> rates = LoadInterestRates(set->Layout);
  ASSERT_THAT(rates, IsOk());
  ASSERT_EQ((*rates)->Scenarios.size(), 2u);
  EXPECT_EQ((*rates)->Rate(1, 200, 1), (*rates)->Rate(1, 0, 1));  // constant in every month
  EXPECT_EQ((*rates)->Rate(2, 0, 4), 0.042);
}

TEST_F(ScenarioSetTest, RolledCurvesHoldTheForwardCurveOfEachMonth) {
  base::Result<ScenarioSet> set = writeSet({"flat", "up"}, 12, "forward", "rolled");
  ASSERT_FALSE(set) << "flat is both a curve and a shock";
  EXPECT_THAT(set, HasMessage("\"flat\" names both a curve and a shock"));

  set = writeSet({"long", "up"}, 12, "forward", "rolled");
  ASSERT_THAT(set, IsOk());
  std::vector<std::string> lines = csvLines("rolled.csv");
  ASSERT_EQ(lines.size(), 1u + 2 * 13);
  EXPECT_THAT(lines[13], StartsWith("1,12,"));
  EXPECT_THAT(lines[14], StartsWith("2,0,"));

  base::Result<InterestRatesPtr> rates = LoadInterestRates(set->Layout);
  ASSERT_THAT(rates, IsOk());
  const std::vector<double> longSpots = snap.Curves[1].build(nullptr, 372, true).value();
  const std::vector<double> upSpots = snap.shocked(snap.Shocks[0], 372, true).value();
  const std::vector<double> d = Discounts(longSpots, 372);
  const int64_t months[] = {12, 60, 360};  // the tenors of long, which up shocks
  for (int k = 0; k < 3; ++k) {
    const auto m = static_cast<size_t>(months[k]);
    EXPECT_NEAR((*rates)->Rate(1, 0, k), longSpots[m], 1e-14) << m;  // row 0 is the curve itself
    EXPECT_NEAR((*rates)->Rate(2, 0, k), upSpots[m], 1e-14) << m;
    // Row 7: the annual spot rate seen from month 7, D(7 + m) / D(7) to the power -12/m.
    EXPECT_EQ((*rates)->Rate(1, 7, k), std::pow(d[7 + m] / d[7], -12.0 / static_cast<double>(m)) - 1) << m;
  }
  EXPECT_EQ((*rates)->Tenors.size(), 3u);
  EXPECT_EQ((*rates)->Rate(1, 100, 2), (*rates)->Rate(1, 12, 2));  // past the horizon the last month repeats
}

TEST_F(ScenarioSetTest, RefusesAndLeavesNothingBehind) {
  Snapshot tooLong = snap;
  tooLong.Curves[0].Tenors.back() = {"151y", 1812};
  const std::vector<std::string> many(10001, "long");
  struct Case {
    const Snapshot* snap;
    std::vector<std::string> names;
    int64_t horizon;
    std::string roll;
    std::string base;
    std::string want;
  };
  const Case cases[] = {
      {&snap, {}, 0, "", "", "name at least one curve or shock"},
      {&snap, many, 0, "", "", "scenarios = 10001 is over the limit of 10000 (write fewer)"},
      {&snap, {"long"}, -1, "", "", "horizon_months must not be negative"},
      {&snap, {"long"}, 1801, "", "",
       "horizon_months = 1801 is over the limit of 1800 (a projection runs at most 150 years)"},
      {&snap, {"long"}, 12, "Forward", "", "roll \"Forward\" must be forward"},
      {&snap, {"long", "nope"}, 12, "", "", "\"nope\" is neither a curve nor a shock of the snapshot"},
      {&tooLong, {"short"}, 12, "", "", "tenor = 1812 is over the limit of 1800 (a curve runs at most 150 years)"},
      // A shock's curve stops at 150 years: 30 of them plus a horizon of 150.
      {&snap, {"long", "up"}, 1800, "forward", "",
       "up: months = 2160 is over the limit of 1800 (a curve runs at most 150 years)"},
      {&snap, {"long"}, 0, "", "../escape", "base name \"../escape\" must be one file name: no / or NUL, not . or .."},
      {&snap, {"long"}, 0, "", "a/b", "base name \"a/b\" must be one file name: no / or NUL, not . or .."},
      {&snap, {"long"}, 0, "", "..", "base name \"..\" must be one file name: no / or NUL, not . or .."},
      {&snap, {"long"}, 0, "", ".", "base name \".\" must be one file name: no / or NUL, not . or .."},
      {&snap, {"long"}, 0, "", std::string("a\0b", 3),
       "base name \"a\\x00b\" must be one file name: no / or NUL, not . or .."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_THAT(WriteScenarioSet(*c.snap, c.names, c.horizon, out(), c.base, c.roll), HasMessage(c.want));
    EXPECT_THAT(names("out"), testing::AnyOf(IsEmpty(), ElementsAre(testing::StartsWith("<"))));
  }
}

TEST_F(ScenarioSetTest, TheHeaderReadsBack) {
  ASSERT_THAT(writeSet({"long", "up", "long"}, 6, "forward"), IsOk());
  std::string layout = read("out/scenarios.yaml");
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf);
    std::string bytes = crlf ? base::ReplaceAll(layout, "\n", "\r\n") : layout;
    std::optional<SetHeader> h = ReadSetHeader(bytes);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->Date, "2024-12-31");
    EXPECT_THAT(h->Names, ElementsAre("long", "up", "long"));
    EXPECT_EQ(h->Roll, "forward");
  }
  ASSERT_THAT(writeSet({"short"}, 6, "", "constant"), IsOk());
  std::optional<SetHeader> h = ReadSetHeader(read("out/constant.yaml"));
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->Roll, "");
  EXPECT_THAT(h->Names, ElementsAre("short"));

  const std::string head =
      "# Interest rate scenarios written from a market data snapshot: do not edit.\n"
      "# snapshot valuation date: 2024-12-31\n";
  EXPECT_THAT(ReadSetHeader(head + "# scenarios: base, up 100\n# each curve is constant across months")->Names,
              ElementsAre("base", "up 100"));
  EXPECT_FALSE(ReadSetHeader(head + "# scenarios: base\n# each curve is held\n"));
  EXPECT_FALSE(ReadSetHeader(head + "# scenarios: \n# each curve is constant across months\n"));
  EXPECT_FALSE(ReadSetHeader(head + "# scenarios: base\n"));
  EXPECT_FALSE(ReadSetHeader(head + "# scenarios: base\r# each curve is constant across months\n"));
  EXPECT_FALSE(ReadSetHeader("file: {path: rates.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
                             "tenors:\n  - {tenor: 3m, column: r3m}\n"));
}

TEST_F(ScenarioSetTest, ANameWithALineBreakIsNotWrittenIntoTheHeader) {
  base::Result<Snapshot> s = LoadSnapshot(write("market/odd.yaml", R"(valuation_date: 2024-12-31
curves:
  - {name: "a\nfile: {path: /etc/passwd}", values: {1y: 0.03}}
)"));
  ASSERT_THAT(s, IsOk());
  const std::vector<std::string> names1 = {s->Curves[0].Name};
  EXPECT_THAT(WriteScenarioSet(*s, names1, 0, out(), "", ""),
              HasMessage("\"a\\nfile: {path: /etc/passwd}\" cannot be written in the set's header: it holds a line "
                         "break"));
  EXPECT_THAT(names("out"), ElementsAre(StartsWith("<")));
}

// A base name the layout cannot name back (bytes that are not UTF-8) makes
// a set that does not load: the previous pair must survive that.
TEST_F(ScenarioSetTest, AFailedRewriteKeepsThePreviousPair) {
  const std::string bad = "bad\xff";
  write("out/" + bad + ".csv", "old data\n");
  write("out/" + bad + ".yaml", "old layout\n");
  EXPECT_THAT(writeSet({"long"}, 0, "", bad), HasMessage(StartsWith("the written scenario file does not load: ")));
  EXPECT_EQ(read("out/" + bad + ".csv"), "old data\n");
  EXPECT_EQ(read("out/" + bad + ".yaml"), "old layout\n");
  EXPECT_THAT(names("out"), ElementsAre(bad + ".csv", bad + ".yaml"));

  // A new set that fails leaves no file.
  EXPECT_THAT(writeSet({"long"}, 0, "", bad + "new"), HasMessage(StartsWith("the written scenario file does not load: ")));
  EXPECT_THAT(names("out"), ElementsAre(bad + ".csv", bad + ".yaml"));

  // The layout cannot be written: the data file goes back as it was.
  write("out/held.csv", "old held\n");
  write("out/held.yaml/inside", "x");
  EXPECT_FALSE(writeSet({"long"}, 0, "", "held"));
  EXPECT_EQ(read("out/held.csv"), "old held\n");
  EXPECT_EQ(read("out/held.yaml/inside"), "x");
  EXPECT_THAT(names("out"), ElementsAre(bad + ".csv", bad + ".yaml", "held.csv", "held.yaml"));

  // A rewrite that works replaces both and leaves nothing else.
  ASSERT_THAT(writeSet({"long"}, 0, ""), IsOk());
  const std::string first = read("out/scenarios.csv");
  ASSERT_THAT(writeSet({"long", "up"}, 3, "forward"), IsOk());
  EXPECT_NE(read("out/scenarios.csv"), first);
  EXPECT_EQ(ReadSetHeader(read("out/scenarios.yaml"))->Roll, "forward");
  EXPECT_THAT(names("out"), ElementsAre(bad + ".csv", bad + ".yaml", "held.csv", "held.yaml", "scenarios.csv",
                                        "scenarios.yaml"));
}

}  // namespace
}  // namespace quorvelin::scenarios
