#include "scenarios/rate_source.h"

#include <gtest/gtest.h>

#include <limits>

#include "scenarios/interest_rates.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(RateSource, Validates) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string positive = "scalar = 0 must be positive (1 for the scenario rate as is)";
  struct Case {
    std::string name;
    RateSource src;
    std::string want;  // empty: valid
  } cases[] = {
      {"fixed", {.Rate = 0.03}, ""},
      {"fixed scalar 1", {.Rate = 0.03, .Scalar = 1}, ""},
      {"fixed spread", {.Rate = 0.03, .Spread = 0.01},
       "scalar and spread apply to a scenario tenor; with a specified rate, leave them at 1 and 0"},
      {"fixed scalar 2", {.Rate = 0.03, .Scalar = 2},
       "scalar and spread apply to a scenario tenor; with a specified rate, leave them at 1 and 0"},
      {"tenor", {.Tenor = "10y", .Scalar = 1.5, .Spread = -0.01}, ""},
      {"tenor scalar 0", {.Tenor = "10y"}, positive},
      {"tenor scalar inf", {.Tenor = "10y", .Scalar = inf},
       "scalar = +Inf must be positive (1 for the scenario rate as is)"},
      {"tenor and rate", {.Rate = 0.03, .Tenor = "10y"}, "give a rate or a tenor, not both\n" + positive},
      {"bad tenor and rate", {.Rate = 0.03, .Tenor = "10Y", .Scalar = 1},
       "tenor \"10Y\" must be a whole number of months or years, such as 3m or 10y\n"
       "give a rate or a tenor, not both"},
      {"portfolio", {.Portfolio = true}, ""},
      {"portfolio gross", {.Scalar = 3, .Spread = 1, .Portfolio = true, .Gross = true}, ""},
      {"portfolio rate", {.Rate = 0.02, .Portfolio = true}, "the portfolio's earned rate takes no rate or tenor"},
      {"portfolio tenor", {.Tenor = "1y", .Portfolio = true}, "the portfolio's earned rate takes no rate or tenor"},
      {"gross fixed", {.Rate = 0.02, .Gross = true}, "income: gross is for the portfolio's earned rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.want.empty()) EXPECT_THAT(c.src.Validate(), IsOk());
    else EXPECT_THAT(c.src.Validate(), HasMessage(c.want));
  }
  EXPECT_TRUE((RateSource{.Tenor = "1y"}).ReadsScenario());
  EXPECT_FALSE((RateSource{.Rate = 0.01}).ReadsScenario());
}

class RatePathTest : public testing::Test {
 protected:
  void SetUp() override {
    dir.write("r.csv", "scenario,time,r1y,r10y\n1,0,0.01,0.02\n1,6,0.015,0.025\n1,12,0.02,0.03\n");
    base::Result<InterestRatesPtr> got = LoadInterestRates(dir.write(
        "r.yaml",
        "file: {path: r.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
        "tenors:\n  - {tenor: 1y, column: r1y}\n  - {tenor: 10y, column: r10y}\n"));
    ASSERT_THAT(got, IsOk());
    set = *got;
  }
  testkit::TempDir dir;
  InterestRatesPtr set;
};

TEST_F(RatePathTest, RepeatsTheLastMonthPastTheScenariosEnd) {
  RateSource src{.Tenor = "120m", .Scalar = 2, .Spread = 0.001};
  base::Result<std::vector<double>> path = src.Path(set.get(), 1, 24);
  ASSERT_THAT(path, IsOk());
  ASSERT_EQ(path->size(), 24u);
  for (int t = 0; t < 24; ++t) {
    SCOPED_TRACE(t);
    const double rate = t < 6 ? 0.02 : t < 12 ? 0.025 : 0.03;
    EXPECT_EQ((*path)[t], 2 * rate + 0.001);
  }
  EXPECT_EQ(*RateSource{.Rate = 0.04}.Path(nullptr, 99, 3), (std::vector<double>{0.04, 0.04, 0.04}));
  EXPECT_EQ(*src.Path(set.get(), 1, 0), std::vector<double>{});
}

TEST_F(RatePathTest, FailsBeforeWritingAnyEntry) {
  struct Case {
    std::string name;
    RateSource src;
    bool withSet;
    int64_t scenario;
    std::string want;
  } cases[] = {
      {"portfolio", {.Portfolio = true}, true, 1, "the portfolio's earned rate is the run's: it has no scenario path"},
      {"no set", {.Tenor = "10y", .Scalar = 1}, false, 1,
       "tenor 10y reads an interest rate scenario, but the projection has none"},
      {"scenario 0", {.Tenor = "10y", .Scalar = 1}, true, 0, "scenario 0 is not in the interest rate scenarios (1 to 1)"},
      {"scenario 2", {.Tenor = "10y", .Scalar = 1}, true, 2, "scenario 2 is not in the interest rate scenarios (1 to 1)"},
      {"tenor", {.Tenor = "5y", .Scalar = 1}, true, 1, "tenor 5y is not in the interest rate scenarios"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> mine(5, -7);
    EXPECT_THAT(c.src.PathInto(mine, c.withSet ? set.get() : nullptr, c.scenario), HasMessage(c.want));
    EXPECT_EQ(mine, std::vector<double>(5, -7));
    EXPECT_THAT(c.src.Path(c.withSet ? set.get() : nullptr, c.scenario, 5), HasMessage(c.want));
  }
}

}  // namespace
}  // namespace quorvelin::scenarios
