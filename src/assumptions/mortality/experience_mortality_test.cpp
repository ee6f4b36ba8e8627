#include "assumptions/mortality/experience_mortality.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assumptions/mortality/rated_ages.h"
#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// Ultimate rates age/1000 for attained ages 0 to 120.
ExperienceMortality mortalityByAge() {
  std::vector<double> ult;
  for (int a = 0; a <= 120; a++) ult.push_back(a / 1000.0);
  ExperienceMortality m;
  m.Table = SelectUltimateTable::fromRates("ages.csv", 0, 0, {}, ult, false);
  return m;
}

ExperienceMortality flatTable(double q) {
  ExperienceMortality m;
  m.Table = SelectUltimateTable::fromRates("flat.csv", 0, 0, {}, std::vector<double>(121, q), false);
  return m;
}

TEST(ExperienceMortalityTest, ParsesTheMonthlyMethod) {
  for (const char* w : {"udd", " UDD "}) EXPECT_EQ(parseMonthlyMethod("k", w).value(), MonthlyMethod::UDD) << w;
  for (const char* w : {"exponential", "Constant_Force "})
    EXPECT_EQ(parseMonthlyMethod("k", w).value(), MonthlyMethod::Exponential) << w;
  EXPECT_THAT(parseMonthlyMethod("mortality.monthly_conversion", " daily"),
              HasMessage("mortality.monthly_conversion \" daily\" must be exponential or udd"));
}

TEST(ExperienceMortalityTest, AnnualRateIsHeldAndOneWinsOverItsParts) {
  struct Case {
    double table, scalar, additive, q;
  } cases[] = {
      {0.6, 2, 0, 1},          // held at 1
      {0.005, 1, -0.01, 0},    // held at 0
      {1, 0.5, -0.2, 1},       // a table rate of 1 always gives 1
      {0.01, 1.5, 0.002, 0.01 * 1.5 + 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ExperienceMortality m = flatTable(c.table);
    m.Scalar = c.scalar;
    m.Additive = c.additive;
    const MortalityRate r = m.Qx(40, 3, 2025, 2025);
    EXPECT_EQ(r, (MortalityRate{c.table, c.scalar, 1, c.additive, c.q}));
  }
  // Improvement multiplies the scaled rate, never the additive.
  ExperienceMortality m = flatTable(0.01);
  m.Scalar = 2;
  m.Additive = 0.001;
  m.Improvement = MortalityImprovement{.Rate = 0.01, .BaseYear = 2015}.withFlatFactors();
  const MortalityRate r = m.Qx(40, 1, 2025, 2025);
  EXPECT_EQ(r.Improvement, std::pow(0.99, 10));
  EXPECT_EQ(r.Q, ((2 * 0.01) * std::pow(0.99, 10)) + 0.001);
  // Past the table's last age (120) the rate is 1.
  EXPECT_EQ(m.Qx(110, 12, 2025, 2025).Q, 1);
  EXPECT_EQ(m.Qx(110, 12, 2025, 2025).Table, 0.01);
}

TEST(ExperienceMortalityTest, LastAttainableAge) {
  std::vector<double> ult(121, 0.5);
  for (int a = 110; a <= 120; a++) ult[static_cast<size_t>(a)] = 1;
  ExperienceMortality m;
  m.Table = SelectUltimateTable::fromRates("t.csv", 0, 0, {}, ult, false);
  EXPECT_EQ(m.LastAttainableAge(60), 110);
  ult.assign(121, 0.4);
  ult[105] = 0.5;
  m.Table = SelectUltimateTable::fromRates("t.csv", 0, 0, {}, ult, false);
  m.Scalar = 2;
  EXPECT_EQ(m.LastAttainableAge(60), 105);
  m.Scalar = 1;
  EXPECT_EQ(m.LastAttainableAge(60), 120);
}

TEST(ExperienceMortalityTest, MonthlyRates) {
  ExperienceMortality m = flatTable(0.12);
  for (int j = 0; j < 12; j++) EXPECT_EQ(m.MonthlyQ(0.12, j), 1 - std::pow(0.88, 1.0 / 12)) << j;
  m.Monthly = MonthlyMethod::UDD;
  EXPECT_DOUBLE_EQ(m.MonthlyQ(0.12, 0), 0.01);
  EXPECT_DOUBLE_EQ(m.MonthlyQ(0.12, 11), 0.12 / 10.68);
  double survive = 1;
  for (int j = 0; j < 12; j++) survive *= 1 - m.MonthlyQ(0.12, j);
  EXPECT_NEAR(survive, 0.88, 1e-15);
  EXPECT_DOUBLE_EQ(UDDMonthly(1, 0), 1.0 / 12);
  EXPECT_EQ(UDDMonthly(1, 11), 1);
  EXPECT_EQ(UDDMonthly(2, 6), 1);  // 12 − 6·2 is 0
}

// The months at which a schedule rebuilt its annual rate.
std::vector<int64_t>* rebuildLog = nullptr;
mortalityRebuild loggedRebuild(const ExperienceMortality& m, int64_t x, int64_t v, int64_t pm, int64_t y, int64_t r) {
  rebuildLog->push_back(pm);
  return rebuildPlainMortality(m, x, v, pm, y, r);
}

std::vector<int64_t> rebuildsOver(MortalitySchedule s, const std::vector<std::pair<int64_t, int64_t>>& months) {
  std::vector<int64_t> log;
  rebuildLog = &log;
  s.rebuild = loggedRebuild;
  for (auto [pm, y] : months) (void)s.Month(pm, y);
  rebuildLog = nullptr;
  return log;
}

TEST(ExperienceMortalityTest, ScheduleRebuildsAtAnniversariesAndNewYears) {
  // Policy months 0 to 23; the calendar year turns at months 5 and 17.
  std::vector<std::pair<int64_t, int64_t>> months;
  for (int64_t k = 0; k < 24; k++) months.emplace_back(k, 2025 + (k + 7) / 12);
  ExperienceMortality m = mortalityByAge();
  m.Improvement = MortalityImprovement{.Rate = 0.01, .BaseYear = 2015}.withFlatFactors();
  EXPECT_EQ(rebuildsOver(m.Schedule(40, 2025), months), (std::vector<int64_t>{0, 5, 12, 17}));
  m.Improvement.Type = ImprovementType::Static;
  EXPECT_EQ(rebuildsOver(m.Schedule(40, 2025), months), (std::vector<int64_t>{0, 12}));
  m.Improvement = {};
  EXPECT_EQ(rebuildsOver(m.Schedule(40, 2025), months), (std::vector<int64_t>{0, 12}));
  EXPECT_EQ(rebuildsOver(m.Schedule(40, 2025), {{30, 2027}, {10, 2027}}), (std::vector<int64_t>{30, 10}));
  // Under udd the annual rate is cached but the monthly rate moves each month.
  m.Monthly = MonthlyMethod::UDD;
  EXPECT_EQ(rebuildsOver(m.Schedule(40, 2025), months), (std::vector<int64_t>{0, 12}));
}

TEST(ExperienceMortalityTest, ScheduleGivesTheRatesOfEachMonth) {
  ExperienceMortality m = mortalityByAge();
  m.Improvement = MortalityImprovement{.Rate = 0.01, .BaseYear = 2015}.withFlatFactors();
  m.Monthly = MonthlyMethod::UDD;
  MortalitySchedule s = m.Schedule(40, 2025);
  for (int64_t pm = 0; pm < 24; pm++) {
    const int64_t y = 2025 + (pm + 7) / 12;
    const MonthlyMortality r = s.Month(pm, y);
    const MortalityRate want = m.Qx(40, pm / 12 + 1, y, 2025);
    EXPECT_EQ(r.Rate, want) << pm;
    EXPECT_EQ(r.Monthly, UDDMonthly(want.Q, pm % 12)) << pm;
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
