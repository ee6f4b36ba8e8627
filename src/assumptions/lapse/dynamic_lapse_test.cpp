#include "assumptions/lapse/dynamic_lapse.h"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using ::testing::StartsWith;

TEST(DynamicLapse, FactorBetweenFloorAndCap) {
  struct Case {
    DynamicLapse d;
    double credited, market, want;
  };
  const Case cases[] = {
      {{.Sensitivity = 2}, 0.04, 0.06, 1.04},
      {{.Sensitivity = 100}, 0.06, 0.01, 0},             // stops at the floor
      {{.Sensitivity = 0}, 0.05, 0.05, 1},
      {{.Sensitivity = 0, .Floor = 1.2}, 0.05, 0.05, 1.2},
      {{.Sensitivity = 0, .Cap = 0.7}, 0.05, 0.05, 0.7},
      {{.Sensitivity = 1e6}, 0, 1, 1 + 1e6},             // no cap never limits
      {{.Sensitivity = 5, .Floor = 0.9, .Cap = 0.9}, 0, 1, 0.9},
      {{.Sensitivity = -2}, 0.04, 0.06, 0.96},
      {{.Sensitivity = 3}, 0.02, 0, 0.94},               // no market rate: 0
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.d.Factor(c.credited, c.market), c.want, 1e-12) << c.d.Sensitivity;
  }
}

TEST(DynamicLapse, Validate) {
  EXPECT_TRUE((DynamicLapse{.Sensitivity = 2, .Floor = 0.5, .Cap = 0.5}).Validate().ok());
  struct Case {
    DynamicLapse d;
    const char* want;
  };
  const Case cases[] = {
      {{.Floor = 0.8, .Cap = 0.5}, "cap 0.5 must not be below the floor 0.8"},
      {{.Floor = -0.1}, "floor = -0.1 must not be negative"},
      {{.Sensitivity = NAN}, "sensitivity NaN must be a number"},
      {{.Sensitivity = INFINITY, .Floor = 2, .Cap = 1},
       "sensitivity +Inf must be a number\ncap 1 must not be below the floor 2"},
  };
  for (const Case& c : cases) EXPECT_THAT(c.d.Validate(), HasMessage(c.want));
}

TEST(DynamicLapse, BuildTakesBlanksAndRefusesABadMarketRate) {
  base::Error err;
  const DynamicLapse d = dynamicLapseFile{}.build(err);
  EXPECT_TRUE(err.ok());
  EXPECT_EQ(d.Sensitivity, 0);
  EXPECT_EQ(d.Floor, 0);
  EXPECT_EQ(d.Cap, std::numeric_limits<double>::max());
  EXPECT_EQ(d.Market.Rate, 0);
  EXPECT_EQ(d.Market.Scalar, 1);

  const dynamicLapseFile both{.market_rate = rateSourceFile{.rate = 0.03, .tenor = "10y"}, .sensitivity = 2};
  const DynamicLapse b = both.build(err);
  EXPECT_THAT(err.Message(), StartsWith("dynamic_lapse.market_rate: "));
  EXPECT_EQ(b.Sensitivity, 2);  // returned even with the error

  err = {};
  dynamicLapseFile nan{.market_rate = rateSourceFile{.spread = NAN}};
  nan.build(err);
  EXPECT_FALSE(err.ok());
  EXPECT_THAT(err.Message(), StartsWith("dynamic_lapse.market_rate.spread = NaN"));
}

TEST(DynamicLapse, MarketRates) {
  const DynamicLapse fixed{.Market = {.Rate = 0.03, .Scalar = 1}};
  auto path = fixed.MarketRates(nullptr, 1, 3);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, (std::vector<double>{0.03, 0.03, 0.03}));
  const DynamicLapse tenor{.Market = {.Tenor = "10y", .Scalar = 1}};
  auto bad = tenor.MarketRates(nullptr, 1, 3);
  ASSERT_FALSE(bad.has_value());
  EXPECT_THAT(bad.error().Message(), StartsWith("dynamic lapse: market rate: "));
}

}  // namespace
}  // namespace quorvelin::assumptions
