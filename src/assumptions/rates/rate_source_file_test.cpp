#include "assumptions/rates/rate_source_file.h"

#include <gtest/gtest.h>

#include "scenarios/interest_rates.h"
#include "scenarios/tenor.h"
#include "yamlx/decode.h"
#include "yamlx/numbers.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct SourceHolder {
  std::optional<rateSourceFile> rate;
  template <class V>
  void visitFields(V&& v) {
    v("rate", rate);
  }
};

TEST(RateSourceFile, BuildsWithItsBlanksAndRefusesWhatRateSourceRefuses) {
  struct Case {
    std::string yaml;  // "" for a file that writes no source
    std::string want;  // Rate/Tenor/Scalar/Spread, or the error
  } cases[] = {
      {"", "0 '' 1 0"},
      {"rate: {rate: 0.04}", "0.04 '' 1 0"},
      {"rate: {tenor: ' 5y ', spread: 0.01}", "0 '5y' 1 0.01"},
      {"rate: {tenor: 10y, scalar: 0.9}", "0 '10y' 0.9 0"},
      {"rate: {rate: 0.04, tenor: 5y}", "crediting.rate: give a rate or a tenor, not both"},
      {"rate: {rate: 0.04, spread: 0.01}",
       "crediting.rate: scalar and spread apply to a scenario tenor; with a specified rate, leave them at 1 and 0"},
      {"rate: {tenor: 5q}",
       "crediting.rate: tenor \"5q\" must be a whole number of months or years, such as 3m or 10y"},
      // YAML reads .nan and .inf as numbers; a source of them would give a NaN rate every month.
      {"rate: {tenor: 5y, spread: .nan}", "crediting.rate.spread = NaN is not a finite number"},
      {"rate: {rate: -.inf}", "crediting.rate.rate = -Inf is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    SourceHolder h;
    ASSERT_EQ(msg(yamlx::Decode(c.yaml, h)), "");
    base::Result<scenarios::RateSource> s = buildRateSource(h.rate ? &*h.rate : nullptr, "crediting.rate");
    EXPECT_EQ(s ? base::Sprintf("%v '%s' %v %v", s->Rate, s->Tenor, s->Scalar, s->Spread) : s.error().Message(),
              c.want);
  }
  SourceHolder nan;
  ASSERT_EQ(msg(yamlx::Decode("rate: {tenor: 5y, spread: .nan}", nan)), "");
  EXPECT_TRUE(base::Is(nan.rate->build("x").error(), yamlx::ErrNotFinite()));
  SourceHolder unknown;
  EXPECT_NE(msg(yamlx::Decode("rate: {rate: 0.04, floor: 0}", unknown)).find("floor"), std::string::npos);
}

TEST(RateSourceFile, TenorsMustBeInTheInterestScenarios) {
  scenarios::InterestRates rates;
  rates.LayoutFile = "scenarios/interest.yaml";
  rates.Tenors = {*scenarios::ParseTenor("1y"), *scenarios::ParseTenor("10y")};
  const scenarios::RateSource fixed{.Rate = 0.03, .Scalar = 1};
  const scenarios::RateSource tenor5{.Tenor = "5y", .Scalar = 1};
  const scenarios::RateSource tenor12m{.Tenor = "12m", .Scalar = 1};
  EXPECT_EQ(msg(checkTenor("fixed_indexed_annuity", nullptr, "k", fixed)), "");
  EXPECT_EQ(msg(checkTenor("fixed_indexed_annuity", nullptr, "k", tenor5)),
            "k reads a tenor, so give projection.scenarios.interest (or the deprecated "
            "fixed_indexed_annuity.interest_scenarios)");
  EXPECT_EQ(msg(checkTenor("fixed_indexed_annuity", &rates, "k", tenor5)), "k: tenor 5y is not in scenarios/interest.yaml");
  EXPECT_EQ(msg(checkTenor("fixed_indexed_annuity", &rates, "k", tenor12m)), "");
}

}  // namespace
}  // namespace quorvelin::assumptions
