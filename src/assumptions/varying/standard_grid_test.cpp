#include "assumptions/varying/standard_grid.h"

#include <gtest/gtest.h>

#include <functional>

#include "assumptions/varying/policy.h"
#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;

// A dense grid whose cell (row value a, column value b) is cell(a, b).
std::shared_ptr<stdGrid> gridOf(stdAxis rows, stdAxis cols, const std::function<double(int, int)>& cell) {
  auto g = std::make_shared<stdGrid>();
  g->name = "div.csv";
  g->ax = {rows, cols};
  for (int i = 0; i < std::max(rows.n, 1); i++)
    for (int j = 0; j < std::max(cols.n, 1); j++) g->cells.push_back(cell(rows.first + i, cols.first + j));
  return g;
}

// Issue age a in policy year y holds a + y / 100 (issue age 45, year 15: 45.15).
double gridCell(int a, int y) { return a + y / 100.0; }

TEST(StdGridTest, OutsideRulesOnEachAxis) {
  // A dividend scale by issue ages 20 to 40 (stop) and policy years 1 to 10 (stop).
  const stdGrid scale = *gridOf({"issue_age", 20, 21, outsideStop}, {"policy_year", 1, 10, outsideStop}, gridCell);
  stdGrid heldRows = scale;
  heldRows.pastRowHold = true;
  stdGrid heldColumns = scale;
  heldColumns.pastColumnHold = true;
  // A surrender charge table: issue ages to 80 (stop), policy years 1 to 10 (zero).
  const stdGrid sc = *gridOf({"issue_age", 0, 81, outsideStop}, {"policy_year", 1, 10, outsideZero}, gridCell);
  const stdGrid held = *gridOf({"issue_age", 20, 21, outsideHold}, {"policy_year", 1, 10, outsideHold}, gridCell);
  struct Case {
    const char* name;
    const stdGrid* g;
    int x, y;
    double value;
    int outside;
  };
  const Case cases[] = {
      {"inside", &scale, 30, 4, 30.04, -1},
      {"issue age past the last row", &scale, 45, 3, 0, 0},
      {"issue age before the first row", &scale, 15, 3, 0, 0},
      {"policy year past the last column", &scale, 30, 11, 0, 1},
      {"past last row hold reads the last row", &heldRows, 45, 3, 40.03, -1},
      {"past last row hold never holds before the first row", &heldRows, 15, 3, 0, 0},
      {"past last column hold", &heldColumns, 30, 11, 30.10, -1},
      {"zero past the last policy year", &sc, 50, 11, 0, -1},
      {"stop past the last issue age of a zero table", &sc, 90, 3, 0, 0},
      {"hold reads the nearest row and column", &held, 10, 40, 20.10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const stdLookup got = c.g->at(c.x, c.y);
    EXPECT_DOUBLE_EQ(got.value, c.value);
    EXPECT_EQ(got.outside, c.outside);
  }
  EXPECT_THAT(scale.outsideErr("dividend scale", 0, 45),
              HasMessage("dividend scale div.csv has no issue age 45 (it has 20 to 40)"));
  EXPECT_THAT(scale.outsideErr("dividend scale", 1, 11),
              HasMessage("dividend scale div.csv has no policy year 11 (it has 1 to 10)"));
}

TEST(StdGridTest, ContinuesByAttainedAgePastTheLastPolicyYear) {
  stdGrid g = *gridOf({"issue_age", 30, 31, outsideStop}, {"policy_year", 1, 15, outsideStop}, gridCell);
  g.continueByAge = true;
  EXPECT_DOUBLE_EQ(g.at(40, 20).value, 45.15);  // attained age 59 = issue age 45 in year 15
  EXPECT_DOUBLE_EQ(g.at(58, 20).value, 60.15);  // the row held at the last issue age
  EXPECT_DOUBLE_EQ(g.at(40, 15).value, 40.15);
}

TEST(StdGridTest, RowIsAViewOfTheStoredCells) {
  const stdGrid g = *gridOf({"issue_age", 20, 21, outsideStop}, {"policy_year", 1, 10, outsideStop}, gridCell);
  std::span<const double> cells;
  ASSERT_TRUE(g.row(25, cells));
  ASSERT_EQ(cells.size(), 10u);
  EXPECT_DOUBLE_EQ(cells[0], 25.01);
  EXPECT_EQ(cells.data(), g.cells.data() + 50);
  EXPECT_FALSE(g.row(41, cells));
  const stdGrid one = *gridOf({"issue_age", 20, 3, outsideHold}, {}, gridCell);
  ASSERT_TRUE(one.row(99, cells));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_DOUBLE_EQ(cells[0], 22.0);
}

TEST(StdGridTest, BindsEachAxisToThePolicy) {
  Policy p;
  p.IssueAge = 40;
  p.Clock = {.Start = 2026 * 12, .Duration = 30};
  p.LevelMonths = 120;
  struct Case {
    const char* kind;
    int64_t first, step;
  };
  const Case cases[] = {
      {"issue_age", 40, 0},
      {"years_waited", 0, 1},
      {"years_to_maturity", 25, -1},  // maturity age 65
      {"calendar_year", 2023, 1},     // issued 30 months before January 2026
      {"projection_year", -2, 1},     // projection year −2 in policy year 1, 1 in policy year 4
      {"attained_age", 40, 1},
      {"post_level_year", -9, 1},     // post-level year 1 in policy year 11
      {"policy_year", 1, 1},
      {"", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const stdAnnualAxis a = annualAxis(c.kind, 65, p);
    EXPECT_EQ(a.first, c.first);
    EXPECT_EQ(a.step, c.step);
  }
  p.Clock.Duration = 24;
  const stdAnnualAxis proj = annualAxis("projection_year", 0, p);
  EXPECT_EQ(proj.first + proj.step * 2, 1);  // policy year 3 reads projection year 1
}

TEST(StdGridTest, BoundGridReadsByPolicyYear) {
  // A premium rate table by attained age and policy year, bound to issue age 40.
  auto g = gridOf({"attained_age", 40, 20, outsideHold}, {"policy_year", 1, 5, outsideStop},
                  [](int a, int y) { return a * 10 + y; });
  g->alternative = true;
  Policy p;
  p.IssueAge = 40;
  const stdAnnual a = bindAnnual(g, 0, p);
  EXPECT_DOUBLE_EQ(a.at(3).value, 423);  // attained age 42 in policy year 3
  base::Result<double> r = a.rate("premium rate table", 5);
  ASSERT_TRUE(r.has_value());
  EXPECT_DOUBLE_EQ(*r, 445);
  EXPECT_THAT(a.rate("premium rate table", 6),
              HasMessage("premium rate table div.csv has no policy year 6 (it has 1 to 5)"));
}

}  // namespace
}  // namespace quorvelin::assumptions
