#include "yamlx/checks.h"

#include <gtest/gtest.h>

#include "base/format.h"

#include <cmath>
#include <limits>
#include "yamlx/test_helpers.h"
#include "testkit/matchers.h"

namespace quorvelin::yamlx {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

using testutil::msg;

TEST(NumberChecks, RefuseWithTheirWording) {
  struct Case {
    base::Error got;
    std::string want;  // empty: accepted
  };
  const Case cases[] = {
      {Unit("lapse", 0), ""},
      {Unit("lapse", 1), ""},
      {Unit("lapse", 1.0000000000000002), "lapse = 1.0000000000000002 is outside [0, 1]"},
      {Unit("lapse", nan), "lapse = NaN is outside [0, 1]"},
      {Unit("lapse", -0.5), "lapse = -0.5 is outside [0, 1]"},
      {NonNegative("face", 0), ""},
      {NonNegative("face", -1e-7), "face = -1e-07 must not be negative"},
      {NonNegative("face", inf), "face = +Inf must not be negative"},
      {Positive("count", 0), "count = 0 must be positive"},
      {Positive("count", 2.5), ""},
      {AboveMinusOne("shock", -1), "shock = -1 must be greater than -1"},
      {AboveMinusOne("shock", -0.999), ""},
      {AboveMinusOne("shock", -inf), "shock = -Inf must be greater than -1"},
      {AtLeast("age", 17.5, 18), "age = 17.5 must be at least 18"},
      {AtLeast("age", 18, 18), ""},
      {AtLeast("age", nan, -inf), "age = NaN must be at least -Inf"},
      {Within("lapse", 2, 0, 1), "lapse = 2 is outside [0, 1]"},
      {Within("rate", 0.25, -0.5, 0.25), ""},
      {Within("rate", 1e6, 0, 0.5), "rate = 1e+06 is outside [0, 0.5]"},
      {NonNegativeInt("years", -3), "years = -3 must not be negative"},
      {NonNegativeInt("years", 0), ""},
      {PositiveInt("workers", 0), "workers = 0 must be positive"},
      {AtLeastInt("age", 17, 18), "age = 17 must be at least 18"},
      {AtLeastInt("age", 18, 18), ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(msg(cases[i].got), cases[i].want);
  }
}

TEST(ListChecks, NameTheFirstBadElement) {
  const std::vector<double> rates{0.1, -0.2, -0.3};
  EXPECT_EQ(msg(NonNegatives("rates", rates)), "rates[1] = -0.2 must not be negative");
  EXPECT_EQ(msg(Units("q", std::vector<double>{0, 1, 1.5})), "q[2] = 1.5 is outside [0, 1]");
  EXPECT_EQ(msg(AboveMinusOnes("s", std::vector<double>{-2})), "s[0] = -2 must be greater than -1");
  EXPECT_EQ(msg(Withins("w", std::vector<double>{0.5, nan}, 0, 2)), "w[1] = NaN is outside [0, 2]");
  EXPECT_EQ(msg(Withins("w", {}, 0, 2)), "");
}

TEST(Choice, TrimsCanonicalisesAndListsTheWords) {
  base::Result<std::string> mode = Choice("mode", "  Annual ", {"annual", "monthly"});
  ASSERT_THAT(mode, IsOk());
  EXPECT_EQ(*mode, "annual");
  base::Result<std::string> rating = ChoiceUpper("rating", "pbr1", {"PBR1", "PBR2"});
  ASSERT_THAT(rating, IsOk());
  EXPECT_EQ(*rating, "PBR1");
  base::Result<std::string> bad = Choice("mode", " weekly", {"annual", "quarterly", "monthly"});
  EXPECT_THAT(bad, HasMessage("mode \" weekly\" must be annual, quarterly or monthly"));
  // Allowed words are compared as given: they must be in the canonical case.
  EXPECT_FALSE(Choice("mode", "annual", {"Annual"}));

  EXPECT_EQ(OrList({}), "");
  EXPECT_EQ(OrList({"a"}), "a");
  EXPECT_EQ(OrList({"a", "b"}), "a or b");
  EXPECT_EQ(OrList(std::vector<std::string>{"rate", "per 1,000", "multiple", "amount"}),
            "rate, per 1,000, multiple or amount");
}

TEST(Hint, AddsAParenthesisAndUnwraps) {
  EXPECT_THAT(Hint(base::Error(), "try again"), IsOk());
  base::Error cause = base::New("bad");
  EXPECT_EQ(Hint(cause, ""), cause);
  base::Error hinted = Hint(cause, "try again");
  EXPECT_EQ(hinted.Message(), "bad (try again)");
  EXPECT_TRUE(base::Is(hinted, cause));
}

TEST(ParseDate, ReadsHyphensAndSlashes) {
  for (const char* text : {"2024-02-29", "2024/02/29", " 2024-02-29\n"}) {
    SCOPED_TRACE(text);
    base::Result<base::Date> d = ParseDate(text);
    ASSERT_THAT(d, IsOk());
    EXPECT_EQ(d->String(), "2024-02-29");
  }
  for (const char* text : {"2023-02-29", "2024-2-29", "29/02/2024", "2024-02/29", "2024-13-01",
                           "2024-00-10", "", "2024-04-31 "}) {
    SCOPED_TRACE(text);
    base::Result<base::Date> d = ParseDate(text);
    EXPECT_THAT(d, HasMessage(std::string("date \"") + text + "\" must be YYYY-MM-DD"));
  }
}

TEST(MonthEnd, NamesTheLastDay) {
  auto date = [](const char* s) { return *ParseDate(s); };
  EXPECT_THAT(MonthEnd("valuation_date", date("2024-02-29")), IsOk());
  EXPECT_THAT(MonthEnd("valuation_date", date("2023-06-30")), IsOk());
  EXPECT_EQ(msg(MonthEnd("valuation_date", date("2024-02-28"))),
            "valuation_date 2024-02-28 is not the last day of its month: a projection is valued "
            "at a month-end (2024-02-29)");
  EXPECT_EQ(msg(MonthEnd("start", date("2023-06-15"))),
            "start 2023-06-15 is not the last day of its month: a projection is valued at a "
            "month-end (2023-06-30)");
}

TEST(ParseYesNo, ReadsTheUsualSwitches) {
  struct Case {
    const char* text;
    int want;  // 1 yes, 0 no, -1 refused
  };
  const Case cases[] = {{"y", 1},  {"true", 1}, {"YES", 1}, {"1", 1},  {"0", 0},
                        {"n", 0},  {"False", 0}, {"no", 0}, {"yes ", -1}, {"T", -1},
                        {"", -1}, {" N", -1},
                        {"ye\u017f", 1}};  // long s upper-cases to S: the Unicode path reads it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<bool> r = ParseYesNo(c.text);
    if (c.want < 0) {
      EXPECT_THAT(r, HasMessage(std::string("\"") + c.text + "\" must be Y or N"));
    } else {
      ASSERT_THAT(r, IsOk());
      EXPECT_EQ(*r, c.want == 1);
    }
  }
}

}  // namespace
}  // namespace quorvelin::yamlx
