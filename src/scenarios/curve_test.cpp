#include "scenarios/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/format.h"
#include "testkit/matchers.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

std::vector<Tenor> curveTenorsOf(std::initializer_list<const char*> labels) {
  std::vector<Tenor> out;
  for (const char* l : labels) out.push_back(*ParseTenor(l));
  return out;
}

const char* const compoundings[] = {"annual", "semiannual", "continuous"};

TEST(Interpolate, LinearInMonthsAndFlatBeyondTheEnds) {
  std::vector<Tenor> tenors = curveTenorsOf({"1y", "2y", "5y"});
  std::vector<double> rates = {0.02, 0.03, 0.06};
  struct Case {
    int64_t term;
    double want;
  } cases[] = {{1, 0.02}, {12, 0.02}, {18, 0.025}, {24, 0.03}, {42, 0.045}, {60, 0.06}, {600, 0.06}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_DOUBLE_EQ(Interpolate(tenors, rates, c.term), c.want);
  }
  std::vector<Tenor> one = curveTenorsOf({"1y"});
  std::vector<double> rate = {0.04};
  EXPECT_EQ(Interpolate(one, rate, 1), 0.04);
  EXPECT_EQ(Interpolate(one, rate, 100), 0.04);
}

TEST(Compounding, ConvertsEachWay) {
  EXPECT_DOUBLE_EQ(Compounded("continuous", 0.05), std::exp(0.05) - 1);
  EXPECT_DOUBLE_EQ(Compounded("semiannual", 0.04), 1.02 * 1.02 - 1);
  EXPECT_EQ(Compounded("annual", 0.04), 0.04);
  EXPECT_EQ(Compounded("", 0.04), 0.04);  // any other word is annual
  for (const char* c : compoundings) {
    SCOPED_TRACE(c);
    double coupon = SemiannualCoupon(c, 0.05);
    EXPECT_NEAR((1 + coupon / 2) * (1 + coupon / 2) - 1, Compounded(c, 0.05), 1e-15);
  }
}

TEST(AnnualSpots, SpotCurvesRunToTheLastTenor) {
  std::vector<Tenor> one = curveTenorsOf({"12m"});
  std::vector<double> rate = {0.05};
  base::Result<std::vector<double>> s = AnnualSpots(one, rate, {.Type = "spot", .Compounding = "annual"});
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(*s, std::vector<double>(13, 0.05));

  s = AnnualSpots(one, rate, {.Type = "spot", .Compounding = "continuous"});
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(*s, std::vector<double>(13, std::exp(0.05) - 1));

  std::vector<Tenor> two = curveTenorsOf({"1m", "3m"});
  std::vector<double> rates = {0.01, 0.03};
  s = AnnualSpots(two, rates, {});  // an empty definition is annual spot
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(*s, (std::vector<double>{0.01, 0.01, 0.02, 0.03}));
}

TEST(AnnualSpots, AParCurveReachesTheHalfYearAtOrPastItsLastTenor) {
  struct Case {
    const char* last;
    size_t entries;
  } cases[] = {{"10y", 121}, {"3m", 7}, {"25m", 31}, {"6m", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    std::vector<Tenor> tenors = curveTenorsOf({c.last});
    std::vector<double> rates = {0.03};
    base::Result<std::vector<double>> s = AnnualSpots(tenors, rates, {.Type = "par", .Compounding = "annual"});
    ASSERT_THAT(s, IsOk());
    EXPECT_EQ(s->size(), c.entries);
    EXPECT_EQ((*s)[0], (*s)[1]);
    // A flat annual par curve is a flat spot curve at the same rate.
    for (size_t m = 6; m < s->size(); m += 6) EXPECT_NEAR((*s)[m], 0.03, 1e-14) << m;
  }
}

TEST(AnnualSpots, ASteepParCurveFailsAtTheHalfYearWhereTheDiscountFactorEnds) {
  // Coupons 0% then 300% (semiannual): d(1) = 1, d(2) = (1 − 1.5 × 1) / 2.5 < 0.
  std::vector<Tenor> tenors = curveTenorsOf({"6m", "1y", "10y"});
  std::vector<double> rates = {0, 3.0, 3.0};
  EXPECT_THAT(AnnualSpots(tenors, rates, {.Type = "par", .Compounding = "semiannual"}),
              HasMessage("the par curve implies a discount factor ≤ 0 at month 12; check the curve's long end"));
  // Between tenors the coupon of month 18 is already too steep: 6m at 0%, 25m at 300%.
  tenors = curveTenorsOf({"6m", "25m"});
  rates = {0, 3.0};
  EXPECT_THAT(AnnualSpots(tenors, rates, {.Type = "par", .Compounding = "semiannual"}),
              HasMessage("the par curve implies a discount factor ≤ 0 at month 18; check the curve's long end"));
}

TEST(AnnualSpots, ASteppedParCurveHoldsEachRateUntilTheNextTenor) {
  std::vector<Tenor> tenors = curveTenorsOf({"1y", "5y"});
  std::vector<double> rates = {0.03, 0.04};
  RateDefinition stepped{.Type = "par", .Compounding = "semiannual", .stepTenors = true};
  base::Result<std::vector<double>> s = AnnualSpots(tenors, rates, stepped);
  ASSERT_THAT(s, IsOk());
  ASSERT_EQ(s->size(), 61u);
  // Half-years 1 to 9 bootstrap as a flat 3% curve would; half-year 10 at 4%.
  std::vector<double> flat = {0.03};
  std::vector<Tenor> fiveYears = curveTenorsOf({"5y"});
  base::Result<std::vector<double>> at3 = AnnualSpots(fiveYears, flat, stepped);
  ASSERT_THAT(at3, IsOk());
  for (size_t m = 0; m <= 54; ++m) EXPECT_EQ((*s)[m], (*at3)[m]) << m;
  EXPECT_GT((*s)[60], (*at3)[60]);
  std::vector<double> d = Discounts(*s, 60);
  EXPECT_NEAR(Quote(stepped, 54, ListDiscounts(d)), 0.03, 1e-14);
  EXPECT_NEAR(Quote(stepped, 60, ListDiscounts(d)), 0.04, 1e-14);

  // Interpolated, the coupons of months 18 to 54 rise towards 4%.
  stepped.stepTenors = false;
  base::Result<std::vector<double>> interpolated = AnnualSpots(tenors, rates, stepped);
  ASSERT_THAT(interpolated, IsOk());
  EXPECT_GT((*interpolated)[24], (*s)[24]);
}

TEST(AnnualSpots, ShortParTermsAreSemiannualZeroRates) {
  std::vector<Tenor> tenors = curveTenorsOf({"3m", "1y"});
  std::vector<double> rates = {0.02, 0.04};
  base::Result<std::vector<double>> s = AnnualSpots(tenors, rates, {.Type = "par", .Compounding = "semiannual"});
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ((*s)[3], 1.01 * 1.01 - 1);
  // Months 7 to 11 lie on the line between the half-year spots.
  EXPECT_DOUBLE_EQ((*s)[9], 0.5 * (*s)[6] + 0.5 * (*s)[12]);
}

TEST(AnnualSpots, ATenorPastTheCurveHorizonIsRefused) {
  std::vector<Tenor> tenors = curveTenorsOf({"1y", "151y"});
  std::vector<double> rates = {0.02, 0.04};
  EXPECT_THAT(AnnualSpots(tenors, rates, {}),
              HasMessage("tenor 151y: months = 1812 is over the limit of 1800 (a curve runs at most 150 years)"));
  tenors = curveTenorsOf({"1y", "150y"});
  rates = {0.03, 0.03};
  base::Result<std::vector<double>> s = AnnualSpots(tenors, rates, {.Type = "par"});
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->size(), 1801u);
}

TEST(Quote, GivesBackTheQuotedRatesInEveryCompounding) {
  std::vector<Tenor> tenors = curveTenorsOf({"6m", "1y", "2y", "3y", "5y", "7y", "10y", "20y", "30y"});
  std::vector<double> rates = {0.011, 0.014, 0.019, 0.023, 0.028, 0.031, 0.034, 0.037, 0.036};
  for (const char* type : {"par", "spot"}) {
    for (const char* comp : compoundings) {
      SCOPED_TRACE(base::Sprintf("%s %s", type, comp));
      RateDefinition def{.Type = type, .Compounding = comp};
      base::Result<std::vector<double>> s = AnnualSpots(tenors, rates, def);
      ASSERT_THAT(s, IsOk());
      std::vector<double> d = Discounts(*s, 360);
      for (size_t i = 0; i < tenors.size(); ++i)
        EXPECT_NEAR(Quote(def, tenors[i].Months, ListDiscounts(d)), rates[i], 1e-13) << tenors[i].Label;
    }
  }
}

TEST(Quote, ParBetweenHalfYearsAndUnderSix) {
  std::vector<double> spots(25);
  for (size_t m = 0; m < spots.size(); ++m) spots[m] = 0.02 + 0.001 * static_cast<double>(m);
  std::vector<double> d = Discounts(spots, 24);
  RateDefinition semi{.Type = "par", .Compounding = "semiannual"};
  double at6 = Quote(semi, 6, ListDiscounts(d));
  double at12 = Quote(semi, 12, ListDiscounts(d));
  EXPECT_DOUBLE_EQ(Quote(semi, 9, ListDiscounts(d)), 0.5 * at6 + 0.5 * at12);
  EXPECT_DOUBLE_EQ(Quote(semi, 6, ListDiscounts(d)), 2 * (1 - d[6]) / d[6]);
  EXPECT_DOUBLE_EQ(Quote(semi, 3, ListDiscounts(d)), 2 * (std::sqrt(std::pow(d[3], -4.0)) - 1));
  // The same coupon expressed annually and continuously.
  double c9 = Quote(semi, 9, ListDiscounts(d));
  EXPECT_DOUBLE_EQ(Quote({.Type = "par", .Compounding = "annual"}, 9, ListDiscounts(d)),
                   (1 + c9 / 2) * (1 + c9 / 2) - 1);
  EXPECT_DOUBLE_EQ(Quote({.Type = "par", .Compounding = "continuous"}, 9, ListDiscounts(d)),
                   2 * std::log(1 + c9 / 2));
}

TEST(Discounts, ContinueTheLastMonthsForwardRate) {
  std::vector<double> spots(13);
  for (size_t m = 0; m < spots.size(); ++m) spots[m] = 0.03 + 0.001 * static_cast<double>(m);
  std::vector<double> d = Discounts(spots, 24);
  ASSERT_EQ(d.size(), 25u);
  EXPECT_EQ(d[0], 1);
  EXPECT_EQ(d[12], std::pow(1 + spots[12], -1.0));
  const double step = d[12] / d[11];
  for (size_t m = 13; m <= 24; ++m) EXPECT_DOUBLE_EQ(d[m] / d[m - 1], step) << m;
  EXPECT_EQ(Discounts(spots, 5).size(), 13u);  // never shorter than the curve
}

TEST(ForwardCurve, QuotesTheCurveSeenLater) {
  std::vector<double> flat(121, 0.04);
  std::vector<double> d = Discounts(flat, 240);
  RateDefinition spot{.Type = "spot", .Compounding = "annual"};
  EXPECT_NEAR(Quote(spot, 60, ForwardCurve(d, 24)), 0.04, 1e-14);
  EXPECT_THROW(Quote(spot, 300, ForwardCurve(d, 24)), base::InternalError);
}

TEST(RollForward, KeepsTheLengthAndAFlatCurve) {
  std::vector<double> flat(61, 0.035);
  std::vector<double> rolled = RollForward(flat, 12);
  ASSERT_EQ(rolled.size(), flat.size());
  for (double r : rolled) EXPECT_NEAR(r, 0.035, 1e-14);

  // A rising curve rolled a year: month m is the forward from 12 to 12 + m.
  std::vector<double> rising(25);
  for (size_t m = 0; m < rising.size(); ++m) rising[m] = 0.01 + 0.001 * static_cast<double>(m);
  rising[0] = rising[1];
  std::vector<double> r = RollForward(rising, 12);
  ASSERT_EQ(r.size(), 25u);
  std::vector<double> d = Discounts(rising, 36);
  EXPECT_DOUBLE_EQ(r[12], std::pow(d[24] / d[12], -1.0) - 1);
  EXPECT_EQ(r[0], r[1]);
  std::vector<double> still = RollForward(rising, 0);
  for (size_t m = 0; m < rising.size(); ++m) EXPECT_NEAR(still[m], rising[m], 1e-15) << m;
}

}  // namespace
}  // namespace quorvelin::scenarios
