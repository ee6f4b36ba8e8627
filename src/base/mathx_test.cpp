#include "base/mathx.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvelin::base {
namespace {

TEST(Mathx, FloorDivAndModFollowTheDivisorsSign) {
  struct Case {
    int64_t a, b, div, mod;
  } cases[] = {
      {7, 2, 3, 1},   {-7, 2, -4, 1}, {7, -2, -4, -1}, {-7, -2, 3, -1},
      {6, 3, 2, 0},   {-6, 3, -2, 0}, {0, 5, 0, 0},    {-1, 12, -1, 11},
      {-12, 12, -1, 0}, {-13, 12, -2, 11}, {-7, -1, 7, 0},
      // The one quotient that does not fit wraps as in Go, never traps.
      {std::numeric_limits<int64_t>::min(), -1, std::numeric_limits<int64_t>::min(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    EXPECT_EQ(FloorDiv(c.a, c.b), c.div);
    EXPECT_EQ(FloorMod(c.a, c.b), c.mod);
  }
}

TEST(Mathx, MinMaxKeepNaNAndOrderZeros) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(Min(nan, 1)));
  EXPECT_TRUE(std::isnan(Min(1, nan)));
  EXPECT_TRUE(std::isnan(Max(nan, 1)));
  EXPECT_TRUE(std::isnan(Max(1, nan)));
  // Go's special cases put the infinities before NaN.
  EXPECT_EQ(Min(-inf, nan), -inf);
  EXPECT_EQ(Max(nan, inf), inf);
  EXPECT_TRUE(std::signbit(Min(-0.0, 0.0)));
  EXPECT_TRUE(std::signbit(Min(0.0, -0.0)));
  EXPECT_FALSE(std::signbit(Max(-0.0, 0.0)));
  EXPECT_FALSE(std::signbit(Max(0.0, -0.0)));
  EXPECT_EQ(Min(2, 3), 2);
  EXPECT_EQ(Max(2, 3), 3);
  EXPECT_TRUE(IsFinite(1e308));
  EXPECT_FALSE(IsFinite(inf));
  EXPECT_FALSE(IsFinite(nan));
}

}  // namespace
}  // namespace quorvelin::base
