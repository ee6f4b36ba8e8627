#include "scenarios/tenor.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/strconv.h"
#include "testkit/matchers.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(ParseTenor, ReadsMonthsAndYears) {
  struct Case {
    std::string label;
    int64_t months;
  } cases[] = {{"3m", 3}, {"1y", 12}, {"10y", 120}, {"120m", 120},
               {"768614336404564650y", 768614336404564650 * 12},
               {"9223372036854775807m", INT64_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    base::Result<Tenor> t = ParseTenor(c.label);
    ASSERT_THAT(t, IsOk());
    EXPECT_EQ(t->Label, c.label);
    EXPECT_EQ(t->Months, c.months);
  }
}

TEST(ParseTenor, RefusesLabelsThatAreNotAWholeNumberOfMonthsOrYears) {
  for (std::string label : {"0m", "03m", "3M", "3 m", " 3m", "1.5y", "3w", "", "m", "-3m", "+3m", "3my"}) {
    SCOPED_TRACE(label);
    EXPECT_THAT(ParseTenor(label),
                HasMessage(base::Quote(label).insert(0, "tenor ") +
                           " must be a whole number of months or years, such as 3m or 10y"));
  }
}

TEST(ParseTenor, RefusesNumbersBeyondSixtyFourBits) {
  base::Result<Tenor> big = ParseTenor("9223372036854775808m");
  EXPECT_THAT(big, HasMessage("tenor \"9223372036854775808m\": strconv.ParseInt: parsing "
                              "\"9223372036854775808\": value out of range"));
  EXPECT_THAT(ParseTenor("768614336404564651y"),
              HasMessage("tenor \"768614336404564651y\" is too large in months"));
}

TEST(TenorIndex, FindsTheFirstTenorOfTheSameTerm) {
  const std::vector<Tenor> tenors = {{"3m", 3}, {"1y", 12}, {"10y", 120}};
  EXPECT_EQ(*TenorIndex(tenors, "12m"), 1);
  EXPECT_EQ(*TenorIndex(tenors, "1y"), 1);
  EXPECT_EQ(*TenorIndex(tenors, "120m"), 2);
  EXPECT_THAT(TenorIndex(tenors, "5y"), HasMessage("tenor 5y is not in the interest rate scenarios"));
  EXPECT_THAT(TenorIndex(tenors, "5Y"), HasMessage(testing::HasSubstr("must be a whole number")));
  EXPECT_THAT(SameTerm(tenors[1], Tenor{"12m", 12}), HasMessage("tenors 1y and 12m are the same term"));
  EXPECT_THAT(SameTerm(tenors[0], tenors[1]), IsOk());
}

TEST(RateDefinition, ReadsTheRatesBlock) {
  struct Case {
    std::optional<RatesBlock> block;
    RateDefinition want;
    bool annualSpot;
  } cases[] = {
      {std::nullopt, {"spot", "annual"}, true},
      {RatesBlock{}, {"spot", "annual"}, true},
      {RatesBlock{.Type = " PAR ", .Compounding = std::nullopt}, {"par", "annual"}, false},
      {RatesBlock{.Type = std::nullopt, .Compounding = "Continuous"}, {"spot", "continuous"}, false},
      {RatesBlock{.Type = "spot", .Compounding = "semiannual"}, {"spot", "semiannual"}, false},
  };
  for (const Case& c : cases) {
    base::Result<RateDefinition> def = Definition(c.block);
    ASSERT_THAT(def, IsOk());
    EXPECT_EQ(*def, c.want);
    EXPECT_EQ(def->IsAnnualSpot(), c.annualSpot);
  }
  EXPECT_TRUE(RateDefinition{}.IsAnnualSpot());  // empty texts are the defaults
}

TEST(RateDefinition, RefusesWrongWordsTypeFirst) {
  EXPECT_THAT(Definition(RatesBlock{.Type = "forward", .Compounding = "monthly"}),
              HasMessage("rates.type \"forward\" must be spot or par\n"
                         "rates.compounding \"monthly\" must be annual, semiannual or continuous"));
  EXPECT_THAT(Definition(RatesBlock{.Type = "", .Compounding = std::nullopt}),
              HasMessage("rates.type \"\" must be spot or par"));
}

}  // namespace
}  // namespace quorvelin::scenarios
