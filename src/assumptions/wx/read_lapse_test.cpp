#include "assumptions/wx/read_lapse.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/policy.h"

namespace quorvelin::assumptions {
namespace {

using ::testing::HasSubstr;

TEST(ReadLapse, EmptyTextGivesEveryDefault) {
  auto [b, err] = ReadLapse("");
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(err) << err.Message();
  const Policy p;
  EXPECT_EQ(b->RatesTable, "");
  EXPECT_EQ(**b->Rates.For(p), std::vector<double>{});
  EXPECT_EQ(**b->Skew.For(p), std::vector<double>{});
  EXPECT_EQ(**b->Scalar.For(p), 1);
  EXPECT_EQ(**b->Additive.For(p), 0);
  EXPECT_FALSE(b->Dynamic.IsSet());
}

TEST(ReadLapse, Problems) {
  struct Case {
    const char* text;
    const char* want;  // the whole joined message
  };
  const Case cases[] = {
      {"rates_by_policy_year: [0.05, 1.5]\n", "lapse.rates_by_policy_year[1] = 1.5 is outside [0, 1]"},
      {"skew_by_policy_year: [1, -0.1]\n", "lapse.skew_by_policy_year[1] = -0.1 is outside [0, 1]"},
      {"scalar: -0.5\n", "lapse.scalar = -0.5 must not be negative"},
      {"additive: 1\n", "lapse.additive = 1 is outside (-1, 1) (an annual rate: 0.01 = 1% a year)"},
      {"rates_table: r.csv\nrates_by_policy_year: [0.1]\n",
       "give lapse.rates_by_policy_year or lapse.rates_table, not both"},
      {"dynamic: {floor: 0.8, cap: 0.5}\n", "lapse.dynamic: cap 0.5 must not be below the floor 0.8"},
      {"rates_by_policy_year: [2]\nscalar: -1\ndynamic: {floor: -1}\n",
       "lapse.rates_by_policy_year[0] = 2 is outside [0, 1]\nlapse.scalar = -1 must not be negative\n"
       "lapse.dynamic: floor = -1 must not be negative"},
  };
  for (const Case& c : cases) {
    auto [b, err] = ReadLapse(c.text);
    EXPECT_TRUE(b.has_value()) << c.text;
    EXPECT_EQ(err.Message(), c.want) << c.text;
  }
}

TEST(ReadLapse, AcceptsEdgesAndRefusesUnknownKeys) {
  auto [ok, err] = ReadLapse("skew_by_policy_year: [1]\nscalar: 0\nadditive: -0.99\nmonthly_conversion: weekly\n");
  EXPECT_TRUE(ok.has_value());
  EXPECT_FALSE(err) << err.Message();

  auto [bad, derr] = ReadLapse("rate: [0.1]\n");
  EXPECT_FALSE(bad.has_value());
  EXPECT_TRUE(derr);

  auto [t, terr] = ReadLapse("rates_table: lapse.csv\n");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->RatesTable, "lapse.csv");
  EXPECT_FALSE(terr);
}

TEST(ReadLapse, DynamicMarketRateMustBeFinite) {
  auto [b, err] = ReadLapse("dynamic:\n  market_rate: {spread: .nan}\n");
  ASSERT_TRUE(b.has_value());
  EXPECT_THAT(err.Message(), HasSubstr("lapse.dynamic: "));
  EXPECT_THAT(err.Message(), HasSubstr("dynamic_lapse.market_rate.spread = NaN"));
  EXPECT_FALSE(b->Dynamic.IsSet());

  auto [both, berr] = ReadLapse("dynamic:\n  market_rate: {rate: 0.03, tenor: 10y}\n");
  EXPECT_THAT(berr.Message(), HasSubstr("dynamic_lapse.market_rate: "));

  auto [good, gerr] = ReadLapse("dynamic: {sensitivity: 2, market_rate: {rate: 0.06}}\n");
  ASSERT_TRUE(good.has_value());
  EXPECT_FALSE(gerr) << gerr.Message();
  auto d = good->Dynamic.For(Policy{});
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_NEAR((**d)->Factor(0.04, (**d)->Market.Rate), 1.04, 1e-12);
}

}  // namespace
}  // namespace quorvelin::assumptions
