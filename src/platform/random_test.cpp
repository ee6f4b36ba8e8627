#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

#include "testkit/matchers.h"

namespace quorvelin::platform {
namespace {

using testkit::IsOk;

TEST(Random, SizesAndHexForm) {
  for (size_t n : {0, 1, 16, 1000}) {
    SCOPED_TRACE(n);
    auto bytes = RandomBytes(n);
    ASSERT_THAT(bytes, IsOk());
    EXPECT_EQ(bytes->size(), n);
    auto hex = RandomHex(n);
    ASSERT_THAT(hex, IsOk());
    EXPECT_EQ(hex->size(), 2 * n);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

TEST(Random, DrawsDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) seen.insert(*RandomHex(16));
  EXPECT_EQ(seen.size(), 100u);
  // All 256 byte values turn up in a long draw (a stuck or narrowed generator would not).
  std::string many = *RandomBytes(1 << 16);
  std::set<unsigned char> values(many.begin(), many.end());
  EXPECT_EQ(values.size(), 256u);
}

}  // namespace
}  // namespace quorvelin::platform
