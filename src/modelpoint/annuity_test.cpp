#include "modelpoint/annuity.h"

#include <gtest/gtest.h>

namespace quorvelin::projection {
namespace {

TEST(OldPaymentTiming, MapsOnlyTheDeprecatedWords) {
  struct Case {
    const char* text;
    const char* word;
    bool old;
  };
  const Case cases[] = {{"arrears", "immediate", true}, {" Arrears ", "immediate", true},
                        {"ADVANCE", "due", true},       {"due", "", false},
                        {"immediate", "", false},       {"", "", false}};
  for (const Case& c : cases) {
    auto [word, old] = OldPaymentTiming(c.text);
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(old, c.old) << c.text;
  }
}

TEST(ParseChoices, GiveTheDefaultAsEmpty) {
  struct Case {
    const char* text;
    const char* word;
    const char* err;  // "" for none
  };
  const Case timings[] = {{" Due ", "due", ""},
                          {"immediate", "", ""},
                          {"arrears", "", ""},
                          {"advance", "due", ""},
                          {"   ", "", ""},
                          {"later", "", "payment_timing \"later\" must be immediate or due"}};
  for (const Case& c : timings) {
    SCOPED_TRACE(c.text);
    base::Outcome<std::string> w = parsePaymentTiming(c.text);
    EXPECT_EQ(*w, c.word);
    EXPECT_EQ(w.error().ok() ? "" : w.error().Message(), c.err);
  }
  const Case statuses[] = {{"alive", "", ""},
                           {"BOTH_ALIVE", "", ""},
                           {"primary_only", "primary_only", ""},
                           {"x", "", "annuitant_status \"x\" must be both_alive, primary_only, secondary_only, alive or deceased"}};
  for (const Case& c : statuses) {
    SCOPED_TRACE(c.text);
    base::Outcome<std::string> w = parseAnnuitantStatus(c.text);
    EXPECT_EQ(*w, c.word);
    EXPECT_EQ(w.error().ok() ? "" : w.error().Message(), c.err);
  }
  EXPECT_EQ(ParseDividendOption("x").error().Message(),
            "dividend_option \"x\" must be cash, pua, premium_reduction or accumulate");
}

TEST(ParseLumpSums, SortsAndRefuses) {
  base::Result<std::shared_ptr<const LumpSchedule>> s = ParseLumpSums("120:40000:Life; ;60:1.5");
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  ASSERT_EQ((*s)->Sums.size(), 2u);
  EXPECT_EQ((*s)->Sums[0].Month, 60);
  EXPECT_FALSE((*s)->Sums[0].Life);
  EXPECT_EQ((*s)->Sums[1].Amount, 40000);
  EXPECT_TRUE((*s)->Sums[1].Life);
  EXPECT_TRUE(ParseLumpSums("1800:1").has_value());
  EXPECT_TRUE(ParseLumpSums("0:1").has_value());
  EXPECT_TRUE(ParseLumpSums("+12:1").has_value());  // a signed month reads as Atoi reads it
  // Written either way round, the same schedule.
  for (const char* text : {"60:40000;120:40000:life", " 120 : 40000 : LIFE ; 60:40000 "}) {
    SCOPED_TRACE(text);
    base::Result<std::shared_ptr<const LumpSchedule>> l = ParseLumpSums(text);
    ASSERT_TRUE(l.has_value()) << l.error().Message();
    ASSERT_EQ((*l)->Sums.size(), 2u);
    EXPECT_EQ((*l)->Sums[0].Month, 60);
    EXPECT_EQ((*l)->Sums[0].Amount, 40000);
    EXPECT_FALSE((*l)->Sums[0].Life);
    EXPECT_EQ((*l)->Sums[1].Month, 120);
    EXPECT_TRUE((*l)->Sums[1].Life);
  }

  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"60", "lump sum \"60\": give policy month:amount, optionally :life or :certain (60:40000;120:40000:life)"},
      {"-1:5", "lump sum \"-1:5\": the policy month \"-1\" is not a whole number of 0 or more"},
      {"1801:5", "lump sum policy month = 1801 is over the limit of 1800 (a lump sum is due within the longest horizon)"},
      {"60:inf", "lump sum \"60:inf\": the amount \"inf\" is not a finite number"},
      {"60:0", "lump sum \"60:0\": the amount must be above 0"},
      {"60:5:joint", "lump sum \"60:5:joint\": \"joint\" is not life or certain"},
      {"60:5;60:6", "lump_sums: policy month 60 is given twice (one lump sum a month)"},
      {" ; ", "lump_sums \" ; \" gives no lump sum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<std::shared_ptr<const LumpSchedule>> r = ParseLumpSums(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), c.message);
  }
}

}  // namespace
}  // namespace quorvelin::projection
