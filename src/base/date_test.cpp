#include "base/date.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::base {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

Date D(std::string_view text) { return ParseISODate(text).value(); }

TEST(Date, FromYMDAcceptsOnlyCalendarDays) {
  struct Case {
    int y, m, d;
    bool ok;
  } cases[] = {
      {2024, 2, 29, true}, {2023, 2, 29, false}, {2000, 2, 29, true}, {1900, 2, 29, false},
      {2023, 4, 30, true}, {2023, 4, 31, false}, {2023, 12, 31, true}, {2023, 13, 1, false},
      {2023, 0, 1, false}, {2023, 1, 0, false},  {0, 1, 1, true},      {40000, 1, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    auto d = Date::FromYMD(c.y, c.m, c.d);
    EXPECT_EQ(d.has_value(), c.ok);
    if (d) {
      EXPECT_EQ(d->Year(), c.y);
      EXPECT_EQ(d->Month(), c.m);
      EXPECT_EQ(d->Day(), c.d);
    }
  }
}

TEST(Date, ParseISODateReadsExactlyTheCanonicalForm) {
  for (std::string_view ok : {"2024-02-29", "0001-01-01", "9999-12-31", "1970-01-01"}) {
    SCOPED_TRACE(ok);
    auto d = ParseISODate(ok);
    ASSERT_THAT(d, IsOk());
    EXPECT_EQ(d->String(), ok);
  }
  for (std::string_view bad : {"2023-02-29", "2024-2-29", "2024/02/29", "29/02/2024", " 2024-02-29",
                               "2024-02-29 ", "2024-13-01", "", "2024-02-2x", "+024-02-29"}) {
    SCOPED_TRACE(bad);
    auto d = ParseISODate(bad);
    EXPECT_THAT(d, HasMessage("date \"" + std::string(bad) + "\" must be YYYY-MM-DD"));
  }
}

TEST(Date, DefaultIsTheEpochAndYearsPrintPadded) {
  EXPECT_EQ(Date().String(), "1970-01-01");
  EXPECT_EQ(Date::FromYMD(33, 3, 3)->String(), "0033-03-03");
  EXPECT_EQ(Date::FromYMD(-1, 12, 31)->String(), "-0001-12-31");
}

TEST(Date, InWords) {
  EXPECT_EQ(DateInWords(*Date::FromYMD(2024, 12, 31)), "December 31, 2024");
  EXPECT_EQ(DateInWords(*Date::FromYMD(2025, 7, 1), false), "July 1");
  EXPECT_EQ(DateInWords(*Date::FromYMD(33, 2, 9)), "February 9, 0033");
}

TEST(Date, LastDayOfMonthAndMonthEnd) {
  struct Case {
    int y, m, last;
  } cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2023, 1, 31},
               {2023, 4, 30}, {2023, 6, 30}, {2023, 9, 30}, {2023, 11, 30}, {2023, 12, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m);
    EXPECT_EQ(LastDayOfMonth(c.y, c.m), c.last);
  }
  EXPECT_TRUE(IsMonthEnd(D("2024-02-29")));
  EXPECT_FALSE(IsMonthEnd(D("2024-02-28")));
  EXPECT_TRUE(IsMonthEnd(D("2023-02-28")));
  EXPECT_TRUE(IsMonthEnd(D("2023-06-30")));
  EXPECT_FALSE(IsMonthEnd(D("2023-06-15")));
}

TEST(Date, AddMonthsClampsTheDayToTheTargetMonth) {
  struct Case {
    const char* from;
    int64_t n;
    const char* want;
  } cases[] = {
      {"2024-01-31", 1, "2024-02-29"},  {"2023-01-31", 1, "2023-02-28"},  {"2024-01-31", 13, "2025-02-28"},
      {"2024-03-31", -1, "2024-02-29"}, {"2024-02-29", -12, "2023-02-28"}, {"2024-02-29", 48, "2028-02-29"},
      {"2023-12-15", 1, "2024-01-15"},  {"2024-01-15", -25, "2021-12-15"}, {"2024-05-31", 0, "2024-05-31"},
      {"2024-08-31", 1, "2024-09-30"},  {"2024-02-29", 1, "2024-03-29"},   {"2024-01-01", -1, "2023-12-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " + " << c.n);
    EXPECT_EQ(AddMonthsClamped(D(c.from), c.n).String(), c.want);
  }
}

TEST(Date, DayArithmeticAndOrder) {
  EXPECT_EQ(AddDays(D("2024-02-28"), 1).String(), "2024-02-29");
  EXPECT_EQ(AddDays(D("2024-03-01"), -1).String(), "2024-02-29");
  EXPECT_EQ(AddDays(D("2023-12-31"), 1).String(), "2024-01-01");
  EXPECT_EQ(DaysBetween(D("2024-01-01"), D("2025-01-01")), 366);
  EXPECT_EQ(DaysBetween(D("2025-01-01"), D("2024-01-01")), -366);
  EXPECT_EQ(DaysBetween(D("1970-01-01"), D("2000-01-01")), 10957);
  EXPECT_LT(D("2023-12-31"), D("2024-01-01"));
  EXPECT_GT(D("2024-02-01"), D("2024-01-31"));
  EXPECT_EQ(D("2024-01-31"), *Date::FromYMD(2024, 1, 31));
  EXPECT_NE(D("2024-01-31"), D("2024-01-30"));
}

TEST(Date, ArithmeticBeyondTheCalendarRangeIsAnInternalError) {
  EXPECT_THROW(AddDays(D("9999-12-31"), int64_t{1} << 40), InternalError);
  EXPECT_THROW(AddMonthsClamped(D("9999-12-31"), int64_t{12} * 30000), InternalError);
  EXPECT_THROW(AddMonthsClamped(D("9999-12-31"), INT64_MIN), InternalError);
}

}  // namespace
}  // namespace quorvelin::base
