#include "projection/benefits.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

TEST(ParseDBOption, ReadsTheOptionWordsAndLetters) {
  struct Case {
    const char* text;
    const char* option;
  };
  const Case cases[] = {{"A", "level"},
                        {" level ", "level"},
                        {" B ", "increasing"},
                        {"Increasing", "increasing"},
                        {"FUND_PLUS_SA", "increasing"},
                        {"c", "return_of_premium"},
                        {"return_of_premium", "return_of_premium"}};
  for (const Case& c : cases) {
    base::Result<DBOption> o = ParseDBOption(c.text);
    ASSERT_TRUE(o) << c.text << ": " << o.error().Message();
    EXPECT_EQ(*o, c.option) << c.text;
  }
  // The text is quoted as given, blanks included.
  EXPECT_THAT(ParseDBOption("D"),
              testkit::HasMessage("\"D\" must be A (level), B (increasing) or C (return of premium)"));
  EXPECT_THAT(ParseDBOption(" d "),
              testkit::HasMessage("\" d \" must be A (level), B (increasing) or C (return of premium)"));
  EXPECT_THAT(ParseDBOption(""),
              testkit::HasMessage("\"\" must be A (level), B (increasing) or C (return of premium)"));
}

}  // namespace
}  // namespace quorvelin::projection
