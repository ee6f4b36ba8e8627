#include "assumptions/lapse/shock_lapse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;

JumpTable mustTable(const std::vector<std::vector<double>>& rows) {
  auto t = buildJumpTable(rows);
  EXPECT_TRUE(t.has_value()) << t.error().Message();
  return t.value_or(JumpTable{});
}

TEST(JumpTable, ReadsBetweenPointsAndFromOne) {
  const JumpTable t = mustTable({{1.2, 0.1}, {2, 0.3}});
  struct Case {
    double r, want;
  };
  for (const Case& c : {Case{0.5, 0.1}, Case{1.2, 0.1}, Case{1.6, 0.2}, Case{2, 0.3}, Case{9, 0.3}}) {
    EXPECT_NEAR(t.At(c.r), c.want, 1e-12) << c.r;
  }
  EXPECT_NEAR(t.FromOne(1.1, 0), 0.05, 1e-12);
  EXPECT_NEAR(t.FromOne(1.6, 0), 0.2, 1e-12);  // past the first point: the table alone
  EXPECT_EQ(JumpTable{}.At(3), 0);
}

TEST(JumpTable, RefusesBadRows) {
  struct Case {
    std::vector<std::vector<double>> rows;
    const char* want;
  };
  const Case cases[] = {
      {{}, "needs at least one [jump ratio, shock lapse] point"},
      {{{1.2, 0.1}, {1.5, 0.2, 3}}, "point 2 has 3 numbers, want [jump ratio, shock lapse]"},
      {{{0, 0.1}}, "point 1: jump ratio = 0 must be positive"},
      {{{1.2, 0.1}, {1.2, 0.2}}, "point 2: jump ratio 1.2 must be above the one before (1.2)"},
      {{{1.2, 1}}, "point 1: shock lapse 1 is outside [0, 1) (some policies must persist)"},
      {{{1.2, NAN}}, "point 1: shock lapse NaN is outside [0, 1) (some policies must persist)"},
  };
  for (const Case& c : cases) {
    auto t = buildJumpTable(c.rows);
    ASSERT_FALSE(t.has_value()) << c.want;
    EXPECT_THAT(t.error(), HasMessage(c.want));
  }
}

TEST(JumpLapseMode, TrimsLowerCasesAndRefuses) {
  auto m = parseJumpLapseMode("post_level_term.jump_ratio_lapse", "  Every_Jump ");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(*m, "every_jump");
  auto bad = parseJumpLapseMode("post_level_term.jump_ratio_lapse", "dynamic");
  ASSERT_FALSE(bad.has_value());
  EXPECT_THAT(bad.error(), HasMessage("post_level_term.jump_ratio_lapse \"dynamic\" must be "
                                      "first_jump, every_jump or none"));
}

TEST(ShockLapse, TableExcessAndTotalYear) {
  ShockLapse s{.Table = mustTable({{1.5, 0.2}, {3, 0.5}})};
  struct Case {
    double r, want;
  };
  for (const Case& c : {Case{1, 0}, Case{1.25, 0.1}, Case{1.5, 0.2}, Case{2, 0.3}, Case{3, 0.5}, Case{4, 0.5}}) {
    EXPECT_NEAR(s.At(true, c.r, 0.1), c.want, 1e-12) << c.r;
  }
  s.Basis = "total_year";
  EXPECT_NEAR(s.At(true, 1.25, 0.1), 1 - 0.85 / 0.9, 1e-12);
  EXPECT_NEAR(s.At(true, 2, 0.1), 1 - 0.7 / 0.9, 1e-12);
  EXPECT_EQ(s.At(true, 1.5, 0.6), 0);  // a total below the base lapse
  EXPECT_EQ(s.At(true, 2, 1), 0);
  EXPECT_NEAR(s.Rate(2), 0.3, 1e-12);  // Rate ignores the basis
}

TEST(ShockLapse, ModesAndLinearRule) {
  ShockLapse s{.PerJumpRatio = 0.1, .Max = 0.3};
  EXPECT_NEAR(s.At(true, 2.5, 0), 0.15, 1e-12);
  EXPECT_NEAR(s.At(true, 5, 0), 0.3, 1e-12);
  EXPECT_EQ(s.At(true, 1, 0), 0);
  EXPECT_EQ(s.At(false, 2.5, 0), 0);  // first_jump: not at a later jump
  s.Mode = "every_jump";
  EXPECT_NEAR(s.At(false, 2.5, 0), 0.15, 1e-12);
  s.Mode = "none";
  EXPECT_EQ(s.At(true, 5, 0), 0);
  s = ShockLapse{.PerJumpRatio = 0.1, .Max = 0};
  EXPECT_EQ(s.At(true, 5, 0), 0);
  EXPECT_EQ(ShockAt(nullptr, true, 5, 0), 0);
}

TEST(ShockLapse, TableStartingAtOrBelowOneHasNoLineFromOne) {
  const ShockLapse s{.Table = mustTable({{0.8, 0.1}, {2, 0.4}})};
  EXPECT_EQ(s.At(true, 1, 0), 0);
  EXPECT_NEAR(s.At(true, 1.4, 0), 0.25, 1e-12);
}

}  // namespace
}  // namespace quorvelin::assumptions
