#include "scenarios/index_levels.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using testing::HasSubstr;

constexpr std::string_view kIndexLayout =
    "file: {path: levels.csv}\n"
    "scenario: {column: scenario}\n"
    "time: {column: time}\n"
    "indices:\n"
    "  - {index: SP500, column: spx}\n"
    "  - {index: sp500, column: ndx, scale: 0.5}\n";

class IndexLevelsTest : public testing::Test {
 protected:
  base::Result<IndexLevelsPtr> load(std::string_view data) {
    dir.write("levels.csv", data);
    return LoadIndexLevels(dir.write("levels.yaml", kIndexLayout));
  }
  testkit::TempDir dir;
};

TEST_F(IndexLevelsTest, LoadsLevelsAndReadsTermReturns) {
  // Scenario 1 ends at month 6; scenario 2 at month 0.
  base::Result<IndexLevelsPtr> got =
      load("scenario,time,spx,ndx\n1,0,100,200\n1,3,110,180\n1,6,125,300\n2,0,50,60\n");
  ASSERT_THAT(got, IsOk());
  const IndexLevels& set = **got;
  EXPECT_FALSE(set.PriceReturns);
  EXPECT_EQ(set.Indices, (std::vector<std::string>{"SP500", "sp500"}));
  EXPECT_EQ(*set.IndexColumn("sp500"), 1);
  EXPECT_THAT(set.IndexColumn("NDX"),
              HasMessage("index NDX is not in " + dir.path("levels.yaml") + " (it has [SP500 sp500])"));
  EXPECT_EQ(set.Scenarios[0].Level(2, 1), 100);  // scaled and repeated
  EXPECT_EQ(set.Scenarios[0].Level(99, 1), 150);

  struct Case {
    int64_t scenario, start, term;
    double want;
  } cases[] = {
      {1, 0, 12, 125.0 / 100 - 1},  // past the end: the last month's level
      {1, 3, 3, 125.0 / 110 - 1},   {1, 2, 1, 110.0 / 100 - 1}, {1, 4, 0, 0},
      {1, 9, 5, 0},                 // starts past the end
      {1, 1, INT64_MAX, 125.0 / 100 - 1}, {2, 0, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scenario << " " << c.start << " " << c.term);
    base::Result<double> r = set.TermReturn(c.scenario, c.start, c.term, 0);
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(*r, c.want);
  }
  EXPECT_EQ(*set.TermLevels(1, 2, 5, 0), (std::vector<double>{100, 110, 110, 110, 125, 125}));
  EXPECT_EQ(*set.TermLevels(1, 4, 0, 0), (std::vector<double>{110}));

  const std::string lf = dir.path("levels.yaml");
  struct Bad {
    int64_t scenario, start, term;
    int k;
    std::string want;
  } bad[] = {
      {0, 0, 1, 0, "scenario 0 is not in " + lf + " (it has 2)"},
      {3, 0, 1, 0, "scenario 3 is not in " + lf + " (it has 2)"},
      {1, 0, 1, -1, "index column -1 is not in " + lf},
      {1, 0, 1, 2, "index column 2 is not in " + lf},
      {1, -1, 1, 0, "term from month -1 for 1 months: neither may be negative"},
      {1, 0, -1, 0, "term from month 0 for -1 months: neither may be negative"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.want);
    EXPECT_THAT(set.TermReturn(b.scenario, b.start, b.term, b.k), HasMessage(b.want));
    EXPECT_THAT(set.TermLevels(b.scenario, b.start, b.term, b.k), HasMessage(b.want));
  }
  EXPECT_THROW((void)set.Scenarios[0].Level(-1, 0), base::InternalError);
  EXPECT_THROW((void)set.Scenarios[0].Level(0, 2), base::InternalError);
}

TEST_F(IndexLevelsTest, RefusesLevelsThatAreNotPositive) {
  const std::string p = dir.path("levels.csv") + ": ";
  EXPECT_THAT(load("scenario,time,spx,ndx\n1,0,100,0\n"), HasMessage(p + "line 2: sp500 level = 0 must be positive"));
  EXPECT_THAT(load("scenario,time,spx,ndx\n1,0,-1,1\n"), HasMessage(p + "line 2: SP500 level = -1 must be positive"));
  EXPECT_THAT(load("scenario,time,spx\n1,0,1\n"),
              HasMessage(p + "scenario file header has no column \"ndx\" (for sp500 level)"));
  EXPECT_THAT(load("scenario,time,spx,ndx\n"), HasMessage(p + "no levels (at least one row)"));
  // Levels need not rise.
  EXPECT_THAT(load("scenario,time,spx,ndx\n1,0,100,1\n1,1,1e-9,1\n"), IsOk());
}

TEST_F(IndexLevelsTest, ReportsEveryFaultOfALayoutTogether) {
  EXPECT_THAT(ParseIndexLevels("I.yaml",
                               "file: {path: l.csv}\nscenario: {position: 1}\ntime: {position: 2}\n"
                               "indices:\n  - {index: SP500, position: 3}\n  - {index: SP500, position: 4}\n"
                               "  - {index: S&P 500, position: 5}\n  - {position: 6}\n"
                               "  - {index: NDX, column: '   '}\n  - {index: R2K, position: 7, scale: -1}\n"),
              HasMessage("I.yaml: indices[1]: index SP500 is listed twice\n"
                         "indices[2]: index \"S&P 500\" must be letters, digits and _ only\n"
                         "indices[3]: missing index (its name, such as SP500)\n"
                         "indices[4]: column is blank\n"
                         "indices[5]: scale = -1 must be positive"));
  EXPECT_THAT(ParseIndexLevels("I.yaml", "scenario: {position: 1}\ntime: {position: 2}\n"),
              HasMessage("I.yaml: missing required key \"file.path\" (the index levels CSV, relative to this file)\n"
                         "missing required key \"indices\" (at least one)"));
}

TEST_F(IndexLevelsTest, RefusesADataFileChosenAsTheLayout) {
  const std::string want =
      "levels.csv is a scenario data file, not its description. Choose it in the GUI to describe it, or write a "
      "description file that points at it.";
  base::Result<IndexLevelsPtr> byName = LoadIndexLevels(dir.write("levels.csv", "scenario,time,spx\n1,0,1\n"));
  EXPECT_THAT(byName, HasMessage(want));
  ASSERT_NE(base::As<DataFileError>(byName.error()), nullptr);
  EXPECT_EQ(base::As<DataFileError>(byName.error())->Example, "");
  EXPECT_THAT(ParseIndexLevels("x.yaml", "scenario,time,spx\n"), HasMessage(HasSubstr("x.yaml is a scenario data")));
}

TEST(PairedIndexLayout, PutsIndexBeforeTheExtension) {
  EXPECT_EQ(PairedIndexLayout("m/base.yaml"), "m/base.index.yaml");
  EXPECT_EQ(PairedIndexLayout("m/base"), "m/base.index");
  EXPECT_EQ(PairedIndexLayout("m.d/base"), "m.d/base.index");
  EXPECT_EQ(PairedIndexLayout("a.b.yml"), "a.b.index.yml");
}

TEST_F(IndexLevelsTest, ShiftKeepsAtLeastTheLastMonth) {
  base::Result<IndexLevelsPtr> got = load("scenario,time,spx,ndx\n1,0,1,2\n1,1,2,2\n1,2,3,2\n");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(Shift(*got, 0), *got);
  IndexLevelsPtr by5 = Shift(*got, 5);
  EXPECT_EQ(by5->Scenarios[0].LastMonth(), 0);
  EXPECT_EQ(by5->Scenarios[0].Level(0, 0), 3);
  EXPECT_EQ(*by5->TermReturn(1, 0, 12, 0), 0);
  IndexLevelsPtr by1 = Shift(*got, 1);
  EXPECT_EQ(*by1->TermReturn(1, 0, 1, 0), 3.0 / 2 - 1);
  EXPECT_EQ((*got)->Scenarios[0].Level(0, 0), 1);
}

}  // namespace
}  // namespace quorvelin::scenarios
