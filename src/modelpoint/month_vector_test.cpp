#include "modelpoint/month_vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace quorvelin::projection {
namespace {

TEST(MonthVector, WindowsShareABlockThatLivesAsLongAsAnyOfThem) {
  const size_t n = 3;
  std::weak_ptr<double[]> watch;
  MonthVector b;
  {
    auto block = MonthVector::Block(2 * n);
    watch = block;
    MonthVector a = MonthVector::Window(block, 0, n);
    b = MonthVector::Window(block, n, n);
    a[2] = 1;
    EXPECT_EQ(b[0], 0) << "a window ends where the next begins";
    MonthVector copy = a;  // a real copy, outside the block
    copy[0] = 5;
    EXPECT_EQ(a[0], 0);
    a = MonthVector::Zeros(n);  // replacing one window leaves the other valid
    EXPECT_FALSE(watch.expired());
  }
  b[2] = 4;
  EXPECT_FALSE(watch.expired());
  b = MonthVector{};
  EXPECT_TRUE(watch.expired());
}

TEST(MonthVector, ZeroGivesPositiveZerosAndIndexesAreChecked) {
  MonthVector m = {-1.5, -0.0, 2};
  m.zero();
  for (double v : m) EXPECT_FALSE(std::signbit(v));
  EXPECT_EQ(m.size(), 3u);
  try {
    (void)m.at(3);
    ADD_FAILURE() << "no fault";
  } catch (const base::InternalError& e) {
    EXPECT_STREQ(e.what(), "projection: month 3 outside a column of 3 months");
  }
  MonthVector empty;
  empty.zero();
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(MonthVector::Zeros(0).data(), nullptr);
}

}  // namespace
}  // namespace quorvelin::projection
