#include "assumptions/varying/yearlist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace quorvelin::assumptions {
namespace {

TEST(RepeatingVectorTest, AtHoldsTheYearToTheList) {
  const RepeatingVector rates = {0.05, 0.04, 0.03};
  const std::pair<int64_t, double> cases[] = {{-1, 0.05}, {0, 0.05}, {1, 0.05}, {2, 0.04}, {3, 0.03}, {40, 0.03}};
  for (auto [year, want] : cases) EXPECT_EQ(rates.At(year), want) << "year " << year;
  EXPECT_EQ(RepeatingVector{}.At(3), 0);
  EXPECT_EQ(RepeatingVector{}.AtOr(3, 0.7), 0.7);
  EXPECT_EQ(rates.AtOr(3, 0.7), 0.03);
  EXPECT_EQ(RepeatingVector{}.AtMonthOr(ListIndex{}, 5, 0.7), 0.7);
  EXPECT_EQ(rates.AtMonthOr(ListIndex{}, 12, 0.7), 0.04);
}

TEST(RepeatingVectorTest, MinReadsBothListsYearByYear) {
  EXPECT_EQ((RepeatingVector{0.05, 0.04}.Min(RepeatingVector{0.045})), (RepeatingVector{0.045, 0.04}));
  EXPECT_EQ((RepeatingVector{}.Min(RepeatingVector{0.02, 0.03})), (RepeatingVector{0, 0}));  // empty reads 0
  EXPECT_TRUE(RepeatingVector{}.Min(RepeatingVector{}).empty());
  const RepeatingVector withNaN = RepeatingVector{std::nan(""), 0.0}.Min(RepeatingVector{0.01, -0.0});
  ASSERT_EQ(withNaN.size(), 2u);
  EXPECT_TRUE(std::isnan(withNaN[0]));  // a NaN is kept, not dropped for the other side
  EXPECT_TRUE(std::signbit(withNaN[1]));  // -0 orders below +0
}

TEST(EndingVectorTest, YearsOutsideTheListReadZero) {
  const EndingVector v = {0.5, 0.25};
  const std::pair<int64_t, double> cases[] = {{0, 0}, {1, 0.5}, {2, 0.25}, {3, 0}, {-4, 0}};
  for (auto [year, want] : cases) EXPECT_EQ(v.At(year), want) << "year " << year;
  EXPECT_EQ(EndingVector{}.At(1), 0);
}

TEST(RepeatingVectorTest, AtMonthReadsAPlainListByWholeYears) {
  const RepeatingVector rates = {0.05, 0.04, 0.03};
  struct Case {
    ListIndex ix;
    int k;
    double want;
  };
  const Case cases[] = {
      {{}, 0, 0.05},   {{}, 11, 0.05},  {{}, 12, 0.04},     {{}, 600, 0.03},  // the last carries on
      {{.shift = 6}, 5, 0.05},  {{.shift = 6}, 6, 0.04},                      // a month offset
      {{.off = -1}, 12, 0.05},  {{.off = 5}, 0, 0.03},                        // clamped to the list
      {{}, -30, 0.05},                                                        // before issue: the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shift " << c.ix.shift << " off " << c.ix.off << " k " << c.k);
    EXPECT_EQ(rates.AtMonth(c.ix, c.k), c.want);
  }
  EXPECT_EQ(RepeatingVector{}.AtMonth(ListIndex{}, 0), 0);
  EXPECT_EQ(RepeatingVector{}.AtMonth(ListIndex{.cols = -3}, 40), 0);
}

// Rows by issue age 40, 41, 42, 43; columns policy years 1 to 3: the value
// of row r, column c is 10 r + c.
TEST(RepeatingVectorTest, AtMonthReadsATwoWayTableRowByRow) {
  std::vector<double> cells;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 3; c++) cells.push_back(10 * r + c);
  const RepeatingVector grid(std::move(cells));
  struct Case {
    const char* what;
    ListIndex ix;
    int k;
    double want;
  };
  const Case cases[] = {
      // Issue age 41 fixed (shift 16), policy year moving from column 0.
      {"year 1", {.shift = 16, .off = 1, .cols = 3}, 0, 10},
      {"year 3", {.shift = 16, .off = 1, .cols = 3}, 24, 12},
      {"held at the last column", {.shift = 16, .off = 1, .cols = 3}, 120, 12},
      {"one year past the last column: the next row", {.shift = 16, .off = 1, .cols = -3}, 36, 22},
      {"two years past it: two rows on", {.shift = 16, .off = 1, .cols = -3}, 48, 32},
      {"held at the last row", {.shift = 16, .off = 1, .cols = -3}, 600, 32},
      {"a month offset on the column", {.shift = 16, .off = 0, .shift2 = 3, .cols = 3}, 9, 1},
      {"rows clamped below", {.shift = 16, .off = -5, .cols = 3}, 0, 0},
      {"a moving row", {.shift = 0, .off = 0, .shift2 = 16, .off2 = 2, .cols = 3}, 36, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(grid.AtMonth(c.ix, c.k), c.want);
  }
}

TEST(RepeatingVectorTest, AtMonthOfAListShorterThanARowStaysInside) {
  const RepeatingVector part = {1, 2};
  EXPECT_EQ(part.AtMonth(ListIndex{.shift = 16, .cols = 3}, 600), 2);
}

TEST(TablePathTest, NamesATableByItsFileOrItsFlatRate) {
  struct Case {
    const char* base;
    std::string value;
    std::string want;
  };
  const Case cases[] = {
      {"model/lapse.yaml", " 0.002 ", "0.002"},
      {"model/lapse.yaml", "1e-3", "1e-3"},
      {"model/lapse.yaml", "tables/q.csv", "model/tables/q.csv"},
      {"model/lapse.yaml", "./tables/../q.csv", "model/q.csv"},
      {"model/lapse.yaml", std::string("q.csv\0sheet=2", 13), std::string("model/q.csv\0sheet=2", 19)},
      {"model/lapse.yaml", std::string("q.csv\0", 6), "model/q.csv"},
      {"model/lapse.yaml", "/abs/q.csv", "/abs/q.csv"},
      {"model/lapse.yaml", "", ""},
      {"lapse.yaml", "q.csv", "q.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TablePath(c.base, c.value), c.want);
  }
  EXPECT_EQ(TablePath("a/b.yaml", "t/../q.csv"), TablePath("a/c.yaml", "q.csv"));
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST(FlatRateTest, ANumberStandsForAFlatTable) {
  EXPECT_EQ(FlatRate(" 0.002 "), 0.002);
  EXPECT_EQ(FlatRate("-1"), -1.0);
  EXPECT_EQ(FlatRate("mort.csv"), std::nullopt);
  EXPECT_EQ(FlatRate("NaN"), std::nullopt);
  EXPECT_EQ(FlatRate(""), std::nullopt);
  const auto one = flatRecords(0.00001, 1);
  ASSERT_EQ(one.size(), 122u);
  EXPECT_EQ(one[0], (std::vector<std::string>{"age", "rate"}));
  EXPECT_EQ(one[121], (std::vector<std::string>{"120", "1e-05"}));
  const auto three = flatRecords(2.5, 3);
  EXPECT_EQ(three[0], (std::vector<std::string>{"age", "1", "2", "3"}));
  EXPECT_EQ(three[1], (std::vector<std::string>{"0", "2.5", "2.5", "2.5"}));
}

}  // namespace
}  // namespace quorvelin::assumptions
