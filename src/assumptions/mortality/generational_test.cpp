#include "assumptions/mortality/generational.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::assumptions {
namespace {

using testing::HasSubstr;
using testkit::HasMessage;
using testkit::IsOk;

// A period table by attained age 20 to 120: 0.01 at every age, 1 at 120.
std::shared_ptr<const SelectUltimateTable> periodTable() {
  std::vector<double> ult(101, 0.01);
  ult.back() = 1;
  return std::make_shared<SelectUltimateTable>(SelectUltimateTable::fromRates("period.csv", 20, 0, {}, ult, false));
}

std::shared_ptr<const ImprovementScale> scaleFile(testkit::TempDir& d, const std::string& name, const std::string& rows) {
  base::Result<std::shared_ptr<const ImprovementScale>> s = LoadImprovementScaleCSV(d.write(name, rows));
  EXPECT_THAT(s, IsOk());
  return s ? *s : nullptr;
}

TEST(GenerationalTest, ImprovesTheRateByItsAgesScale) {
  testkit::TempDir d;
  // AA 0.01 at ages 30 to 100.
  auto scale = scaleFile(d, "aa.csv", "attained_age,rate\n30,0.01\n100,0.01\n");
  base::Result<GenTable> g = GenerationalValuation(periodTable(), scale, 2012, roundingPer1000);
  ASSERT_THAT(g, IsOk());
  EXPECT_DOUBLE_EQ(g->Unrounded(70, 2022, {}).value(), 0.01 * std::pow(0.99, 10));
  EXPECT_EQ(g->Q(70, 2022, {}).value(), 0.009044);
  EXPECT_EQ(g->Q(110, 2022, {}).value(), 0.01);   // past the scale's last age: unimproved
  EXPECT_EQ(g->Q(120, 2122, {}).value(), 1);      // a rate of 1 stays 1
  EXPECT_THAT(g->Q(25, 2022, {}), HasMessage(d.path("aa.csv") + ": age 25 is below the scale's first age 30"));
  EXPECT_THAT(g->Q(121, 2022, {}), HasMessage("period.csv: age 121 is outside the table (ages 20 to 120)"));

  base::Result<std::vector<double>> life = g->Diagonal(65, 2030, {});
  ASSERT_THAT(life, IsOk());
  ASSERT_EQ(life->size(), 56u);
  EXPECT_EQ(life->at(5), g->Q(70, 2035, {}).value());
  EXPECT_EQ(life->back(), 1);
  EXPECT_THAT(g->Diagonal(10, 2030, {}), HasMessage("period.csv: issue age 10 is outside the table (ages 20 to 120)"));
}

TEST(GenerationalTest, RefusesWhatItCannotProject) {
  testkit::TempDir d;
  auto byAge = scaleFile(d, "aa.csv", "attained_age,rate\n30,0.01\n");
  auto byYear = scaleFile(d, "mp.csv", "attained_age,calendar_year,rate\n30,2020,0.01\n30,2021,0.02\n");
  auto bySex = scaleFile(d, "sex.csv", "sex,attained_age,rate\nM,30,0.01\nF,30,0.02\n");
  const auto select = std::make_shared<SelectUltimateTable>(SelectUltimateTable::fromRates(
      "select.csv", 20, 25, std::vector<double>(41 * 25, 0.001), std::vector<double>(60, 0.01), false));
  EXPECT_THAT(GenerationalValuation(nullptr, byAge, 2012, 0),
              HasMessage("generational valuation table: need a base table and an improvement scale"));
  EXPECT_THAT(GenerationalValuation(select, byAge, 2012, 0),
              HasMessage("select.csv: a generational valuation table needs an ultimate-only period table, not a "
                         "select table"));
  EXPECT_THAT(GenerationalValuation(periodTable(), byYear, 2012, 0),
              HasMessage(HasSubstr("needs an improvement scale by age only (one rate per age)")));
  EXPECT_THAT(GenerationalValuation(periodTable(), byAge, 2012, 2),
              HasMessage("generational valuation table: unknown rounding 2"));
  base::Result<GenTable> sexed = GenerationalValuation(periodTable(), bySex, 2012, roundingNone);
  ASSERT_THAT(sexed, IsOk());
  EXPECT_DOUBLE_EQ(sexed->Q(30, 2013, TableKey{Sex::Female}).value(), 0.01 * 0.98);
  EXPECT_DOUBLE_EQ(sexed->Q(30, 2013, TableKey{Sex::Male}).value(), 0.01 * 0.99);
}

TEST(GenerationalTest, RoundsPer1000OnTheDecimalDigits) {
  EXPECT_EQ(roundPer1000HalfUp(0.0012345), 0.001235);  // reads 1.2345 per 1,000
  EXPECT_EQ(roundPer1000HalfUp(0.0012344), 0.001234);
  EXPECT_EQ(roundPer1000HalfUp(1), 1);
  EXPECT_EQ(roundPer1000HalfUp(0), 0);
  EXPECT_TRUE(std::isnan(roundPer1000HalfUp(-0.001)));
  EXPECT_TRUE(std::isnan(roundPer1000HalfUp(std::nan(""))));
}

TEST(GenerationalTest, Conversions) {
  const std::vector<double> q{0.1, 0.2};
  auto [anb, changed] = ConvertAgeBasis(q, AgeBasis::ALB, AgeBasis::ANB);
  EXPECT_TRUE(changed);
  ASSERT_EQ(anb.size(), 3u);
  EXPECT_DOUBLE_EQ(anb[0], 0.1);
  EXPECT_DOUBLE_EQ(anb[1], 0.15);
  EXPECT_DOUBLE_EQ(anb[2], 0.6);
  auto [alb, changed2] = ConvertAgeBasis(q, AgeBasis::ANB, AgeBasis::ALB);
  EXPECT_TRUE(changed2);
  ASSERT_EQ(alb.size(), 2u);
  EXPECT_DOUBLE_EQ(alb[0], 0.28 / 1.9);
  EXPECT_DOUBLE_EQ(alb[1], 5.0 / 9);
  EXPECT_EQ(ConvertAgeBasis(q, AgeBasis::ANB, AgeBasis::ANB), std::pair(q, false));
  EXPECT_EQ(ConvertAgeBasis({}, AgeBasis::ALB, AgeBasis::ANB), std::pair(std::vector<double>{}, true));

  EXPECT_EQ(WithConstantExtra({0.5, 0.98}, 0.05), (std::vector<double>{0.55, 1}));
  EXPECT_EQ(CompleteLE({1}, MonthlyMethod::UDD).value(), 0.5);
  EXPECT_EQ(CompleteLE({0.5, 1}, MonthlyMethod::UDD).value(), 1.0);
  EXPECT_THAT(CompleteLE({0.5}, MonthlyMethod::Exponential),
              HasMessage("complete life expectancy: fractional ages \"exponential\" are not supported (use udd)"));
}

}  // namespace
}  // namespace quorvelin::assumptions
