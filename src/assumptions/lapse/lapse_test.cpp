#include "assumptions/lapse/lapse.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "base/format.h"

namespace quorvelin::assumptions {
namespace {

TEST(ExperienceLapse, AnnualRatesByPolicyYear) {
  const ExperienceLapse l{.ByPolicyYear = {0.10, 0.05}, .Scalar = 1.2, .Additive = 0.01};
  struct Case {
    int64_t y;
    double w;
  };
  for (const Case& c : {Case{1, 0.13}, Case{2, 0.07}, Case{3, 0.07}, Case{40, 0.07}}) {
    EXPECT_NEAR(l.Wx(c.y).W, c.w, 1e-15) << c.y;
  }
  EXPECT_EQ(l.Wx(2), (LapseRate{.Base = 0.05, .Scalar = 1.2, .Additive = 0.01, .Factor = 1, .W = l.Wx(2).W}));
  // An empty list is a base of 0: the additive alone, held within [0, 1].
  EXPECT_EQ((ExperienceLapse{.Additive = 0.02}).Wx(5).W, 0.02);
  EXPECT_EQ((ExperienceLapse{.Additive = -0.02}).Wx(5).W, 0);
  // A scaled rate above 1 is held to 1, and every month then lapses all.
  ExperienceLapse over{.ByPolicyYear = {0.9}, .Scalar = 2};
  EXPECT_EQ(over.Wx(1).W, 1);
  EXPECT_EQ(over.Schedule().Month(5).second, 1);
}

TEST(ExperienceLapse, None) {
  EXPECT_TRUE((ExperienceLapse{.ByPolicyYear = {0, 0, 0}}).None());
  EXPECT_FALSE((ExperienceLapse{.ByPolicyYear = {0, 0, 0}, .Additive = 0.01}).None());
  EXPECT_FALSE((ExperienceLapse{.ByPolicyYear = {0, 0, 0.1}}).None());
}

TEST(LapseSchedule, MonthlyConversionsAndSkew) {
  // Constant force: the same rate in every month.
  LapseSchedule exp = ExperienceLapse{.ByPolicyYear = {0.05}}.Schedule();
  for (int64_t m : {0, 1, 11, 12, 400}) EXPECT_EQ(base::Sprintf("%.10f", exp.Month(m).second), "0.0042653188");

  // Spread evenly: a / (12 − j·a) in month j.
  LapseSchedule udd = ExperienceLapse{.ByPolicyYear = {0.12}, .Monthly = MonthlyMethod::UDD}.Schedule();
  EXPECT_NEAR(udd.Month(0).second, 0.01, 1e-15);
  EXPECT_NEAR(udd.Month(11).second, 0.12 / (12 - 11 * 0.12), 1e-15);
  EXPECT_NEAR(udd.Month(23).second, 0.12 / (12 - 11 * 0.12), 1e-15);

  // A skew puts k = s·w into the first month and keeps the year's survival,
  // under either conversion.
  for (MonthlyMethod mm : {MonthlyMethod::Exponential, MonthlyMethod::UDD}) {
    LapseSchedule s = ExperienceLapse{.ByPolicyYear = {0.2}, .Monthly = mm, .Skew = {0.5}}.Schedule();
    EXPECT_NEAR(s.Month(0).second, 0.1, 1e-15);
    const double rest = 1 - std::pow(0.8 / 0.9, 1.0 / 11);
    double survive = 1;
    for (int64_t m = 0; m < 12; ++m) {
      const double q = s.Month(m).second;
      if (m > 0) {
        EXPECT_NEAR(q, rest, 1e-15);
      }
      survive *= 1 - q;
    }
    EXPECT_NEAR(survive, 0.8, 1e-14);
  }
  // Past the skew's end a udd year is spread month by month again.
  LapseSchedule past = ExperienceLapse{.ByPolicyYear = {0.12}, .Monthly = MonthlyMethod::UDD, .Skew = {0.5}}.Schedule();
  EXPECT_NEAR(past.Month(12).second, 0.01, 1e-15);
  EXPECT_NEAR(past.Month(23).second, 0.12 / (12 - 11 * 0.12), 1e-15);

  LapseSchedule all = ExperienceLapse{.ByPolicyYear = {1}, .Skew = {1}}.Schedule();
  EXPECT_EQ(all.Month(0).second, 1);
  EXPECT_EQ(all.Month(1).second, 0);
}

TEST(LapseSchedule, DynamicFactorAppliesToOneMonth) {
  auto dyn = std::make_shared<DynamicLapse>();
  ExperienceLapse l{.ByPolicyYear = {0.4}, .Skew = {0, 0.5}, .Dynamic = dyn};
  LapseSchedule s = l.Schedule();
  LapseSchedule plain = l.Schedule();

  // Sensitivity 0: factor 1, exactly Month's pair.
  EXPECT_EQ(s.Dynamic(3, 0.04, 0.06), plain.Month(3));

  // Factor 3 on W 0.4 is held to 1.
  dyn->Sensitivity = 100;  // 1 + 0.02 × 100 = 3
  auto [r3, q3] = s.Dynamic(4, 0.04, 0.06);
  EXPECT_DOUBLE_EQ(r3.Factor, 3);
  EXPECT_EQ(r3.W, 1);
  EXPECT_EQ(q3, 1);
  // The next month has no factor.
  EXPECT_EQ(s.Month(5), plain.Month(5));

  // Factor 0: W 0, monthly 0.
  dyn->Sensitivity = 4;  // 1 − 0.25 × 4 = 0
  auto [r0, q0] = s.Dynamic(6, 0.5, 0.25);
  EXPECT_EQ(r0.W, 0);
  EXPECT_EQ(q0, 0);

  // In a skewed year the skew applies to the adjusted rate.
  dyn->Sensitivity = -25;  // 1 − 0.02 × 25 = 0.5: W 0.2
  EXPECT_NEAR(s.Dynamic(12, 0.04, 0.06).second, 0.1, 1e-15);
  EXPECT_NEAR(s.Dynamic(13, 0.04, 0.06).second, 1 - std::pow(0.8 / 0.9, 1.0 / 11), 1e-15);
  EXPECT_EQ(s.Month(13), plain.Month(13));

  // Without a dynamic lapse, Dynamic is Month.
  LapseSchedule none = ExperienceLapse{.ByPolicyYear = {0.4}}.Schedule();
  EXPECT_EQ(none.Dynamic(2, 0, 1).first.Factor, 1);
}

TEST(LapseSchedule, ShockAgainstTheYearsBaseRate) {
  auto shock = std::make_shared<ShockLapse>(ShockLapse{.Table = JumpTable{{1.5, 0.2}, {3, 0.5}}, .Basis = "total_year"});
  LapseSchedule s = ExperienceLapse{.ByPolicyYear = {0.1}, .Shock = shock}.Schedule();
  s.Month(119);
  EXPECT_NEAR(s.Shock(true, 1.25), 1 - 0.85 / 0.9, 1e-15);
  EXPECT_EQ(ExperienceLapse{.ByPolicyYear = {0.1}}.Schedule().Shock(true, 2), 0);
}

// However the months are asked for, each gives what a fresh schedule gives.
TEST(LapseSchedule, AnyOrderOfMonthsMatchesAFreshSchedule) {
  const ExperienceLapse cases[] = {
      {.ByPolicyYear = {0.10, 0.05, 0.08}, .Scalar = 1.1, .Skew = {0.3, 0, 0.6, 0.2}},
      {.ByPolicyYear = {0.12, 0.02}, .Monthly = MonthlyMethod::UDD, .Skew = {0, 0.4}},
      {.ByPolicyYear = {}, .Additive = 0.03, .Monthly = MonthlyMethod::UDD},
  };
  std::mt19937 rng(7);
  for (const ExperienceLapse& l : cases) {
    LapseSchedule s = l.Schedule();
    std::uniform_int_distribution<int64_t> month(0, 120);
    for (int i = 0; i < 2000; ++i) {
      const int64_t m = month(rng);
      EXPECT_EQ(s.Month(m), l.Schedule().Month(m)) << m;
    }
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
