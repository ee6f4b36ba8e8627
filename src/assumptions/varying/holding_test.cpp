#include "assumptions/varying/holding.h"

#include <gtest/gtest.h>

#include "assumptions/varying/ratetable.h"

namespace quorvelin::assumptions {
namespace {

TEST(IndexSchedule, OneIndexStepsOrInterpolatesWithoutExtrapolating) {
  IndexSchedule s{.Index = "years_to_maturity", .At = {1, 5, 10}, .Values = {0.01, 0.05, 0.02}};
  struct {
    double x, stepped, interpolated;
  } cases[] = {
      {0, 0.01, 0.01},     // below the first value: the first
      {1, 0.01, 0.01},     // exactly an index value
      {3, 0.01, 0.03},     // between 1 and 5
      {5, 0.05, 0.05},
      {7.5, 0.05, 0.035},  // between 5 and 10, falling
      {10, 0.02, 0.02},
      {40, 0.02, 0.02},    // beyond the last: the last
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    s.Interpolate = false;
    EXPECT_DOUBLE_EQ(s.ValueAt(c.x, 0), c.stepped);
    s.Interpolate = true;
    EXPECT_DOUBLE_EQ(s.ValueAt(c.x, 0), c.interpolated);
  }
}

TEST(IndexSchedule, TwoIndexesInterpolateOnlyAlongMaturityOrTenor) {
  // years_to_maturity 1 and 3 by loan_age 0 and 10: row by row.
  IndexSchedule s{.Index = "years_to_maturity",
                  .SecondIndex = "loan_age",
                  .SecondAt = {0, 10},
                  .At = {1, 3},
                  .Values = {1, 2, 3, 4},
                  .Interpolate = true};
  EXPECT_DOUBLE_EQ(s.ValueAt(2, 0), 2);    // halfway between 1 and 3 on the first axis
  EXPECT_DOUBLE_EQ(s.ValueAt(2, 5), 2);    // the loan age steps: still the loan_age 0 column
  EXPECT_DOUBLE_EQ(s.ValueAt(2, 10), 3);   // the loan_age 10 column, interpolated along maturity
  EXPECT_DOUBLE_EQ(s.ValueAt(9, 99), 4);   // beyond both: the last cell
  EXPECT_DOUBLE_EQ(s.ValueAt(-1, -1), 1);  // below both: the first cell
  EXPECT_DOUBLE_EQ(s.Value(3), 3);         // Value reads the second index at 0
  s.Interpolate = false;
  EXPECT_DOUBLE_EQ(s.ValueAt(2.9, 9), 1);
  // A second axis along tenor interpolates too.
  IndexSchedule t{.Index = "loan_age", .SecondIndex = "tenor", .SecondAt = {12, 24}, .At = {0},
                  .Values = {0.01, 0.03}, .Interpolate = true};
  EXPECT_DOUBLE_EQ(t.ValueAt(4, 18), 0.02);
}

TEST(HoldingMisses, TallyNotesAndSummary) {
  rateTable a{.key = "spread", .file = "tables/spread.csv"};
  a.cols = {tableCol{.header = "Rating", .name = "rating"}, tableCol{.header = "tier", .name = "tier"}};
  rateTable b = a;  // a second input reading the same file: another table
  HoldingMisses m;
  for (int i = 1; i <= 5; ++i) m.add(a, Holding{.ID = "B" + std::to_string(i), .Rating = "BB"});
  m.add(a, Holding{.ID = "C1", .Rating = "", .Attrs = MakeAttrs({{"tier", "2"}})});
  m.add(b, Holding{.ID = "B1", .Rating = "BB"});
  EXPECT_EQ(m.Notes(), (std::vector<std::string>{
                           "spread.csv: 6 holdings have no row (rating BB, tier (blank): 5; rating (blank), tier 2: 1); "
                           "they ran at the default.",
                           "spread.csv: 1 holding has no row (rating BB, tier (blank)); it ran at the default."}));
  std::vector<HoldingTableMiss> s = m.Summary();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].Key, "spread");
  EXPECT_EQ(s[0].File, "tables/spread.csv");
  EXPECT_EQ(s[0].Missing, 6);
  ASSERT_EQ(s[0].Combos.size(), 2u);
  EXPECT_EQ(s[0].Combos[0].Records, 5);
  EXPECT_EQ(s[0].Combos[0].IDs, (std::vector<std::string>{"B1", "B2", "B3"}));  // the tally keeps four
  EXPECT_EQ(s[1].Missing, 1);
  EXPECT_TRUE(HoldingMisses().Notes().empty());
}

}  // namespace
}  // namespace quorvelin::assumptions
