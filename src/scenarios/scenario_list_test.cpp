#include "scenarios/scenario_list.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(ParseList, ReadsAllNumbersAndRanges) {
  struct Case {
    std::string text;
    bool all;
    std::vector<int64_t> numbers;
  } cases[] = {
      {"all", true, {}},         {"ALL", true, {}},         {" all ", true, {}},
      {"5,1-3,2", false, {5, 1, 2, 3}}, {"1 - 3", false, {1, 2, 3}}, {" 7 ", false, {7}},
      {"3,3,2-4", false, {3, 2, 4}}, {"+2", false, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<ScenarioList> got = ParseList(c.text);
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(got->All, c.all);
    EXPECT_EQ(got->Numbers, c.numbers);
  }
  base::Result<ScenarioList> big = ParseList("1-10000");
  ASSERT_THAT(big, IsOk());
  EXPECT_EQ(big->Numbers.size(), 10000u);
  EXPECT_EQ(big->Numbers.back(), 10000);
}

TEST(ParseList, RefusesTheFirstFault) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"", "\"\" must be a scenario number (1 or more), a range such as 1-3, or all"},
      {"1,,2", "\"\" must be a scenario number (1 or more), a range such as 1-3, or all"},
      {"-", "\"\" must be a scenario number (1 or more), a range such as 1-3, or all"},
      {"1-", "\"\" must be a scenario number (1 or more), a range such as 1-3, or all"},
      {"-2", "\"\" must be a scenario number (1 or more), a range such as 1-3, or all"},
      {"0", "\"0\" must be a scenario number (1 or more), a range such as 1-3, or all"},
      {"2, x-3", "\"x\" must be a scenario number (1 or more), a range such as 1-3, or all"},
      {"3-1", "range 3-1 runs backwards"},
      {"1, 3 - 1 ", "range 3 - 1 runs backwards"},
      {"1-10001",
       "scenario list \"1-10001\" = 10001 scenarios is over the limit of 10000 (run fewer scenarios at once)"},
      {"1-6000,1-6000",
       "scenario list \"1-6000,1-6000\" = 12000 scenarios is over the limit of 10000 (run fewer scenarios at once)"},
      // The sum with the count gathered passes 2^63: it must not wrap round.
      {"5,1-9223372036854775807",
       "scenario list \"5,1-9223372036854775807\" = 9223372036854775808 scenarios is over the limit of 10000 "
       "(run fewer scenarios at once)"},
      {"9223372036854775808", "\"9223372036854775808\" must be a scenario number (1 or more), a range such as 1-3, "
                              "or all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(ParseList(c.text), HasMessage(c.want));
  }
}

TEST(ResolveList, GivesNumbersWithinTheSet) {
  EXPECT_EQ(*ResolveList("all", 3, "r.yaml"), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(*ResolveList("all", 0, "r.yaml"), (std::vector<int64_t>{}));
  EXPECT_EQ(*ResolveList("4,2", 5, "r.yaml"), (std::vector<int64_t>{4, 2}));
  EXPECT_THAT(ResolveList("2,9,7", 5, "r.yaml"), HasMessage("scenario 9 is not in r.yaml (it has 5)"));
  EXPECT_THAT(ResolveList("0", 5, "r.yaml"), HasMessage(testing::HasSubstr("must be a scenario number")));
}

}  // namespace
}  // namespace quorvelin::scenarios
