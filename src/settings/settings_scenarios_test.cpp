#include "settings/settings_scenarios.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/strings.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"
#include "settings/settings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::projection {
namespace {

using testkit::IsOk;
using testing::HasSubstr;

class ScenarioSettingsTest : public testing::Test {
 protected:
  // An interest-rate set of `n` scenarios at rates.yaml.
  std::string interest(int n, std::string_view name = "rates") {
    std::string data = "scenario,time,r1y\n";
    for (int i = 1; i <= n; ++i) data += base::Sprintf("%d,0,0.03\n", i);
    dir.write(base::Sprintf("scen/%s.csv", name), data);
    return dir.write(base::Sprintf("scen/%s.yaml", name),
                     base::Sprintf("file: {path: %s.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
                                   "tenors:\n  - {tenor: 1y, column: r1y}\n",
                                   name));
  }
  // An index-level set of `n` scenarios at levels.yaml.
  std::string index(int n) {
    std::string data = "scenario,time,spx\n";
    for (int i = 1; i <= n; ++i) data += base::Sprintf("%d,0,100\n", i);
    dir.write("scen/levels.csv", data);
    return dir.write("scen/levels.yaml",
                     "file: {path: levels.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
                     "indices:\n  - {index: SP500, column: spx}\n");
  }
  const Settings& read(std::string_view block) {
    path = dir.write("projection.yaml", std::string("scenarios:\n") + std::string(block));
    base::Outcome<Settings> r = InspectSettings(path);
    err = r.ok() ? "" : base::TrimPrefix(r.error().Message(), path + ": ");
    got = std::move(r.value());
    return got;
  }

  testkit::TempDir dir;
  std::string path;
  std::string err;
  Settings got;
};

// The run list against a set of four scenarios (seven for the longer lists).
TEST_F(ScenarioSettingsTest, ReadsTheRunList) {
  const std::string four = interest(4);
  const std::string seven = interest(7, "seven");
  struct Case {
    std::string file, run, want;
    std::vector<int64_t> nums;
    std::string stored;
  };
  const Case cases[] = {
      {four, "", "", {1}, "1"},  // no run: scenario 1
      {four, "run: ALL", "", {1, 2, 3, 4}, "ALL"},
      {seven, "run: 1-3,7", "", {1, 2, 3, 7}, "1-3,7"},
      {seven, "run: 7,1-3", "", {7, 1, 2, 3}, "7,1-3"},
      {four, "run: 3,3,1", "", {3, 1}, "3,3,1"},
      {four, "run: ' 2 '", "", {2}, "2"},
      {four, "run: 0x3", "", {3}, "3"},  // a whole number as its decimal text
      {four, "run: 3-1", "projection.scenarios.run: range 3-1 runs backwards", {}, "3-1"},
      {four, "run: 0",
       "projection.scenarios.run: \"0\" must be a scenario number (1 or more), a range such as 1-3, or all", {}, "0"},
      {four, "run: 5", "projection.scenarios.run: scenario 5 is not in " + four + " (it has 4)", {}, "5"},
      {four, "run: 1.5",
       "projection.scenarios.run: 1.5 must be all, a scenario number or a list such as 1-3,7", {}, "1"},
      {four, "run: true",
       "projection.scenarios.run: true must be all, a scenario number or a list such as 1-3,7", {}, "1"},
      {four, "run: [1, 2]",
       "projection.scenarios.run: [1 2] must be all, a scenario number or a list such as 1-3,7", {}, "1"},
      {four, "run: {a: 1}",
       "projection.scenarios.run: map[a:1] must be all, a scenario number or a list such as 1-3,7", {}, "1"},
      {four, "run: '  '",
       "projection.scenarios.run is blank (give all, a scenario number or a list such as 1-3,7, or leave it out for "
       "scenario 1)",
       {}, "1"},
      {four, "run: 1-20000",
       "projection.scenarios.run: scenario list \"1-20000\" = 20000 scenarios is over the limit of 10000 (run fewer "
       "scenarios at once)",
       {}, "1-20000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    const Settings& s = read("  interest: " + c.file + "\n  " + c.run + "\n");
    EXPECT_EQ(err, c.want);
    EXPECT_EQ(s.ScenarioNums, c.nums);
    EXPECT_EQ(s.ScenarioRun, c.stored);
    EXPECT_TRUE(s.HasScenarios());
  }
}

TEST_F(ScenarioSettingsTest, LoadsAndChecksTheSets) {
  const std::string rates = interest(3);
  const std::string levels = index(2);

  // Both sets: they must agree in size.
  read("  interest: " + rates + "\n  index: scen/levels.yaml\n");
  EXPECT_EQ(err, "projection.scenarios: the interest rate scenarios (" + rates +
                     ") have 3 scenarios and the index scenarios (" + levels +
                     ") 2; scenario n must mean the same world in both, so give files with the same number");

  // Relative paths are resolved against the projection file's folder; the
  // count and the file come from the interest set when both are loaded.
  index(3);
  const Settings& both = read("  interest: scen/rates.yaml\n  index: scen/levels.yaml\n  run: all\n");
  ASSERT_EQ(err, "");
  ASSERT_NE(both.InterestRates, nullptr);
  ASSERT_NE(both.IndexLevels, nullptr);
  EXPECT_EQ(both.ScenarioCount(), 3);
  EXPECT_EQ(both.ScenarioFile(), rates);
  EXPECT_EQ(both.ScenarioNums, (std::vector<int64_t>{1, 2, 3}));

  // A blank interest key is reported; the index set still loads and stays.
  const Settings& blank = read("  interest: ' '\n  index: scen/levels.yaml\n  run: all\n");
  EXPECT_EQ(err, "projection.scenarios.interest: give a file");
  EXPECT_EQ(blank.InterestRates, nullptr);
  ASSERT_NE(blank.IndexLevels, nullptr);
  EXPECT_EQ(blank.ScenarioCount(), 3);
  EXPECT_EQ(blank.ScenarioFile(), levels);
  EXPECT_TRUE(blank.ScenarioNums.empty());  // the run list is not resolved after a problem

  // A set that does not load is not kept.
  const Settings& missing = read("  index: scen/none.yaml\n");
  EXPECT_THAT(err, HasSubstr("projection.scenarios.index: the file " + dir.path("scen/none.yaml") + " cannot be found"));
  EXPECT_EQ(missing.IndexLevels, nullptr);

  // A block that names no file, with a bad run as well: both reported.
  const Settings& none = read("  run: 1.5\n");
  EXPECT_EQ(err,
            "projection.scenarios.run: 1.5 must be all, a scenario number or a list such as 1-3,7\n"
            "projection.scenarios names no scenario file: give interest (an interest rate scenario layout YAML), index "
            "(an index scenario layout YAML) or both, or leave the block out");
  EXPECT_TRUE(none.HasScenarios());
  EXPECT_EQ(none.ScenarioCount(), 0);

  const Settings& empty = read("  {}\n");
  EXPECT_THAT(err, HasSubstr("names no scenario file"));
  EXPECT_EQ(empty.ScenarioRun, "1");
}

}  // namespace
}  // namespace quorvelin::projection
