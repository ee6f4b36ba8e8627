#include "numeric/stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/format.h"
#include "testkit/matchers.h"

namespace quorvelin::numeric {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

const std::vector<double> oneToTen = {3, 1, 4, 10, 5, 9, 2, 6, 8, 7};

TEST(CTE, AveragesTheTailCountingAPartValue) {
  base::Result<double> r = CTE(oneToTen, 0.7);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(*r, 9);  // 10 × 0.3 is 3.0000000000000004 before it snaps to 3

  r = CTE(oneToTen, 0.65);
  ASSERT_THAT(r, IsOk());
  EXPECT_DOUBLE_EQ(*r, (10 + 9 + 8 + 0.5 * 7) / 3.5);

  r = CTE(oneToTen, 0);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(*r, 5.5);

  r = CTE(oneToTen, 0.9999999999999);  // a tail that rounds to nothing: the largest
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(*r, 10);

  std::vector<double> copy = oneToTen;
  ASSERT_THAT(CTE(copy, 0.5), IsOk());
  EXPECT_EQ(copy, oneToTen);  // the input keeps its order
}

TEST(CTE, Refusals) {
  const std::vector<double> withNaN = {1, 2, NAN, 4};
  struct Case {
    std::vector<double> values;
    double level;
    const char* want;
  } cases[] = {
      {{}, 0.5, "numeric: CTE of no values"},
      {oneToTen, 1, "numeric: CTE level 1 is not in [0, 1)"},
      {oneToTen, -0.1, "numeric: CTE level -0.1 is not in [0, 1)"},
      {oneToTen, NAN, "numeric: CTE level NaN is not in [0, 1)"},
      {withNaN, 0.5, "numeric: value 2 is NaN, not a finite number"},
      {{1, -INFINITY}, 0.5, "numeric: value 1 is -Inf, not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_THAT(CTE(c.values, c.level), HasMessage(c.want));
  }
}

TEST(TailAverage, AveragesTheLargest) {
  base::Result<double> r = TailAverage(oneToTen, 4);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(*r, 8.5);
  std::vector<double> three = {1, 2, 3};
  EXPECT_THAT(TailAverage(three, 4), HasMessage("numeric: TailAverage of the 4 largest of 3 values"));
  EXPECT_THAT(TailAverage(three, 0), HasMessage("numeric: TailAverage of the 0 largest of 3 values"));
  std::vector<double> inf = {1, INFINITY};
  EXPECT_THAT(TailAverage(inf, 1), HasMessage("numeric: value 1 is +Inf, not a finite number"));
}

TEST(MaxAndMean, SkipNaNAndTakeTheFirstOfEqual) {
  std::vector<double> v = {NAN, 3, 7, 7};
  MaxResult m = Max(v);
  EXPECT_EQ(m.Place, 2);
  EXPECT_EQ(m.Value, 7);
  std::vector<double> onlyNaN = {NAN};
  m = Max(onlyNaN);
  EXPECT_EQ(m.Place, -1);
  EXPECT_TRUE(std::isnan(m.Value));
  EXPECT_EQ(Max({}).Place, -1);

  EXPECT_EQ(Mean(oneToTen), 5.5);
  EXPECT_TRUE(std::isnan(Mean({})));
}

TEST(CorrelationAggregate, SumsThroughTheMatrix) {
  const std::vector<double> charges = {3, 4};
  struct Case {
    const char* name;
    std::vector<std::vector<double>> rho;
    double want;
  } cases[] = {
      {"independent", {{1, 0}, {0, 1}}, 5},
      {"fully correlated", {{1, 1}, {1, 1}}, 7},
      {"opposed", {{1, -1}, {-1, 1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<double> r = CorrelationAggregate(charges, c.rho);
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(*r, c.want);
  }
  // Equal charges fully opposed: the sum is 0 up to rounding, never a
  // refusal for a root of a tiny negative.
  const std::vector<double> equal = {0.1, 0.1};
  const std::vector<std::vector<double>> opposed = {{1, -1}, {-1, 1}};
  base::Result<double> r = CorrelationAggregate(equal, opposed);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(*r, 0);
}

TEST(CorrelationAggregate, Refusals) {
  struct Case {
    std::vector<double> charges;
    std::vector<std::vector<double>> rho;
    const char* want;
  } cases[] = {
      {{}, {}, "numeric: correlation aggregate of no charges"},
      {{1, 2}, {{1, 0}}, "numeric: correlation matrix has 1 rows for 2 charges"},
      {{1, NAN}, {{1, 0}, {0, 1}}, "numeric: value 1 is NaN, not a finite number"},
      {{1, 2}, {{1, 0}, {0}}, "numeric: correlation matrix is not square: row 1 has 1 entries, want 2"},
      {{1, 2}, {{1, 0}, {INFINITY, 1}},
       "numeric: correlation matrix row 1: numeric: value 0 is +Inf, not a finite number"},
      {{1, 2}, {{0.5, 0}, {0, 1}}, "numeric: correlation matrix diagonal [0][0] is 0.5, want 1"},
      {{1, 2}, {{1, 0.5}, {0.4, 1}}, "numeric: correlation matrix is not symmetric: [0][1] = 0.5, [1][0] = 0.4"},
      {{3, 4}, {{1, -2}, {-2, 1}}, "numeric: correlation aggregate of 2 charges has -23 under the root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_THAT(CorrelationAggregate(c.charges, c.rho), HasMessage(c.want));
  }
}

TEST(AllocateByDriver, SharesInProportion) {
  struct Case {
    std::vector<double> drivers;
    double total;
    std::vector<double> want;
  } cases[] = {
      {{1, 3}, 100, {25, 75}},
      {{0, 0}, 0, {0, 0}},
      {{-1, 3}, 100, {-50, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.drivers));
    base::Result<std::vector<double>> r = AllocateByDriver(c.drivers, c.total);
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(*r, c.want);
  }
  EXPECT_THAT(AllocateByDriver(std::vector<double>{0, 0}, 100),
              HasMessage("numeric: cannot allocate 100 by drivers summing to 0"));
  EXPECT_THAT(AllocateByDriver({}, 100), HasMessage("numeric: cannot allocate 100 by drivers summing to 0"));
  EXPECT_THAT(AllocateByDriver(std::vector<double>{1}, NAN),
              HasMessage("numeric: allocation total NaN is not a finite number"));
  EXPECT_THAT(AllocateByDriver(std::vector<double>{1, NAN}, 0),
              HasMessage("numeric: value 1 is NaN, not a finite number"));
}

TEST(TwoMomentPoints, KeepsMeanAndVariance) {
  struct Case {
    double lo, hi, mean, variance;
    TwoPoints want;
  } cases[] = {
      {0, 10, 5, 4, {3, 7, 0.5}},
      {4, 10, 5, 4, {4, 9, 0.8}},     // the lower point stops at lo
      {0, 6, 5, 4, {1, 6, 0.2}},      // the upper point stops at hi
      {0, 10, 5, 100, {0, 10, 0.5}},  // capped at the most [0, 10] allows
      {0, INFINITY, 1, 4, {0, 5, 0.8}},
      {0, 10, 5, 0, {5, 5, 1}},
      {5, 10, 5, 4, {5, 5, 1}},
      {0, 5, 5, 4, {5, 5, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Sprintf("lo %g hi %g mean %g variance %g", c.lo, c.hi, c.mean, c.variance));
    TwoPoints p = TwoMomentPoints(c.lo, c.hi, c.mean, c.variance);
    EXPECT_DOUBLE_EQ(p.Lower, c.want.Lower);
    EXPECT_DOUBLE_EQ(p.Upper, c.want.Upper);
    EXPECT_DOUBLE_EQ(p.Weight, c.want.Weight);
  }
}

}  // namespace
}  // namespace quorvelin::numeric
