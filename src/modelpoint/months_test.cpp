#include "modelpoint/months.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace quorvelin::projection {
namespace {

TEST(Months, WindowsShareABlockThatLivesAsLongAsAnyOfThem) {
  const size_t n = 3;
  std::weak_ptr<double[]> watch;
  Months b;
  {
    auto block = Months::Block(2 * n);
    watch = block;
    Months a = Months::Window(block, 0, n);
    b = Months::Window(block, n, n);
    a[2] = 1;
    EXPECT_EQ(b[0], 0) << "a window ends where the next begins";
    Months copy = a;  // a real copy, outside the block
    copy[0] = 5;
    EXPECT_EQ(a[0], 0);
    a = Months::Zeros(n);  // replacing one window leaves the other valid
    EXPECT_FALSE(watch.expired());
  }
  b[2] = 4;
  EXPECT_FALSE(watch.expired());
  b = Months{};
  EXPECT_TRUE(watch.expired());
}

TEST(Months, ZeroGivesPositiveZerosAndIndexesAreChecked) {
  Months m = {-1.5, -0.0, 2};
  m.zero();
  for (double v : m) EXPECT_FALSE(std::signbit(v));
  EXPECT_EQ(m.size(), 3u);
  try {
    (void)m.at(3);
    ADD_FAILURE() << "no fault";
  } catch (const base::InternalError& e) {
    EXPECT_STREQ(e.what(), "projection: month 3 outside a column of 3 months");
  }
  Months empty;
  empty.zero();
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(Months::Zeros(0).data(), nullptr);
}

}  // namespace
}  // namespace quorvelin::projection
