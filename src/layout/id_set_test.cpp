#include "layout/id_set.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvelin::layout {
namespace {

TEST(IDSet, KeepsBothTextsWhoseHashesCollide) {
  IDSet ids;
  const uint64_t same = 42;
  EXPECT_TRUE(ids.Insert("P1", same));
  EXPECT_FALSE(ids.Contains("P2", same));  // a hash hit alone is no duplicate
  EXPECT_TRUE(ids.Insert("P2", same));
  EXPECT_FALSE(ids.Insert("P1", same));
  EXPECT_FALSE(ids.Insert("P2", same));
  EXPECT_TRUE(ids.Contains("P1", same));
  EXPECT_TRUE(ids.Contains("P2", same));
  EXPECT_EQ(ids.Size(), 2u);
  // Still told apart after the table grows under them.
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(ids.Insert("Q" + std::to_string(i), same));
  EXPECT_TRUE(ids.Contains("P2", same));
  EXPECT_TRUE(ids.Contains("Q1999", same));
  EXPECT_FALSE(ids.Contains("Q2000", same));
}

TEST(IDSet, ManyTextsSurviveGrowthWithTheEmptyTextAmongThem) {
  IDSet ids;
  EXPECT_FALSE(ids.Contains("anything"));
  EXPECT_TRUE(ids.Insert(""));
  for (int i = 0; i < 5000; ++i) ASSERT_TRUE(ids.Insert("P" + std::to_string(i)));
  for (int i = 0; i < 5000; ++i) ASSERT_FALSE(ids.Insert("P" + std::to_string(i)));
  EXPECT_TRUE(ids.Contains(""));
  EXPECT_FALSE(ids.Contains("P5000"));
  EXPECT_FALSE(ids.Contains("P"));  // a prefix of stored texts is not one of them
  EXPECT_EQ(ids.Size(), 5001u);
}

TEST(IDSet, ReservedRoomHoldsTheTextsWithoutGrowing) {
  IDSet ids;
  for (int i = 0; i < 600; ++i) ASSERT_TRUE(ids.Insert("P" + std::to_string(1000 + i)));
  // Reserved with texts held: they move into the larger table and stay found.
  ids.Reserve(3000, 3000 * 5);
  const size_t reserved = ids.Bytes();
  EXPECT_TRUE(ids.Contains("P1599"));
  EXPECT_FALSE(ids.Insert("P1000"));
  for (int i = 600; i < 3000; ++i) ASSERT_TRUE(ids.Insert("P" + std::to_string(1000 + i)));
  EXPECT_EQ(ids.Bytes(), reserved);
  EXPECT_TRUE(ids.Contains("P3999"));
  // A smaller reservation never shrinks it.
  ids.Reserve(10, 50);
  EXPECT_EQ(ids.Bytes(), reserved);
  // Past the reserved count it grows as before.
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(ids.Insert("Q" + std::to_string(i)));
  EXPECT_TRUE(ids.Contains("P1000"));
  EXPECT_EQ(ids.Size(), 6000u);
}

}  // namespace
}  // namespace quorvelin::layout
