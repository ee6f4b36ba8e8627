#include "base/walltime.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include "testkit/matchers.h"

namespace quorvelin::base {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(WallTime, ParseRFC3339) {
  struct Case {
    std::string in;
    int64_t sec;
    int nsec;
    int offset;
    const char* err;
  } cases[] = {
      {"2024-03-05T14:07:09Z", 1709647629, 0, 0, ""},
      {"2024-03-05T14:07:09+01:00", 1709644029, 0, 3600, ""},
      {"2024-03-05T14:07:09-05:30", 1709667429, 0, -19800, ""},
      {"2024-03-05T14:07:09.5Z", 1709647629, 500000000, 0, ""},
      {"2024-03-05T14:07:09,25+02:00", 1709640429, 250000000, 7200, ""},
      {"2024-03-05T14:07:09.123456789123Z", 1709647629, 123456789, 0, ""},
      {"2024-02-29T00:00:00Z", 1709164800, 0, 0, ""},
      {"0001-01-01T00:00:00Z", -62135596800, 0, 0, ""},
      {"9999-12-31T23:59:59.999999999-23:59", 253402387139, 999999999, -86340, ""},
      {"1969-12-31T23:59:59.999Z", -1, 999000000, 0, ""},
      {"2024-03-05T4:07:09Z", 1709611629, 0, 0, ""},
      {"x", 0, 0, 0, "parsing time \"x\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"x\" as \"2006\""},
      {"yesterday", 0, 0, 0, "parsing time \"yesterday\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"yesterday\" as \"2006\""},
      {"", 0, 0, 0, "parsing time \"\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"\" as \"2006\""},
      {"2024", 0, 0, 0, "parsing time \"2024\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"\" as \"-\""},
      {"20x4-03-05T14:07:09Z", 0, 0, 0, "parsing time \"20x4-03-05T14:07:09Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"-03-05T14:07:09Z\" as \"2006\""},
      {"2024/03/05T14:07:09Z", 0, 0, 0, "parsing time \"2024/03/05T14:07:09Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"/03/05T14:07:09Z\" as \"-\""},
      {"2024-3-05T14:07:09Z", 0, 0, 0, "parsing time \"2024-3-05T14:07:09Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"3-05T14:07:09Z\" as \"01\""},
      {"2024-13-05T14:07:09Z", 0, 0, 0, "parsing time \"2024-13-05T14:07:09Z\": month out of range"},
      {"2024-00-05T14:07:09Z", 0, 0, 0, "parsing time \"2024-00-05T14:07:09Z\": month out of range"},
      {"2024-03-5T14:07:09Z", 0, 0, 0, "parsing time \"2024-03-5T14:07:09Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"5T14:07:09Z\" as \"02\""},
      {"2024-03-05 14:07:09Z", 0, 0, 0, "parsing time \"2024-03-05 14:07:09Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \" 14:07:09Z\" as \"T\""},
      {"2024-03-05T24:07:09Z", 0, 0, 0, "parsing time \"2024-03-05T24:07:09Z\": hour out of range"},
      {"2024-03-05T14:60:09Z", 0, 0, 0, "parsing time \"2024-03-05T14:60:09Z\": minute out of range"},
      {"2024-03-05T14:07:60Z", 0, 0, 0, "parsing time \"2024-03-05T14:07:60Z\": second out of range"},
      {"2024-03-05T14:07Z", 0, 0, 0, "parsing time \"2024-03-05T14:07Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"Z\" as \":\""},
      {"2024-03-05T14:07:09", 0, 0, 0, "parsing time \"2024-03-05T14:07:09\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"\" as \"Z07:00\""},
      {"2024-03-05T14:07:09z", 0, 0, 0, "parsing time \"2024-03-05T14:07:09z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"z\" as \"Z07:00\""},
      {"2024-03-05T14:07:09+0100", 0, 0, 0, "parsing time \"2024-03-05T14:07:09+0100\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"+0100\" as \"Z07:00\""},
      {"2024-03-05T14:07:09+01:00x", 0, 0, 0, "parsing time \"2024-03-05T14:07:09+01:00x\": extra text: \"x\""},
      {"2024-03-05T14:07:09Zjunk", 0, 0, 0, "parsing time \"2024-03-05T14:07:09Zjunk\": extra text: \"junk\""},
      {"2024-02-30T00:00:00Z", 0, 0, 0, "parsing time \"2024-02-30T00:00:00Z\": day out of range"},
      {"2023-02-29T00:00:00Z", 0, 0, 0, "parsing time \"2023-02-29T00:00:00Z\": day out of range"},
      {"2024-03-05T14:07:09.Z", 0, 0, 0, "parsing time \"2024-03-05T14:07:09.Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \".Z\" as \"Z07:00\""},
      {"2024-03-05T14:07:09*01:00", 0, 0, 0, "parsing time \"2024-03-05T14:07:09*01:00\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"\" as \"Z07:00\""},
      {"2024-03-05T14:07:09+1a:00", 0, 0, 0, "parsing time \"2024-03-05T14:07:09+1a:00\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"\" as \"Z07:00\""},
      {"2024-03-05T14:07:09+99:59", 1709287689, 0, 359940, ""},
      {"2024-03-05t14:07:09Z", 0, 0, 0, "parsing time \"2024-03-05t14:07:09Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"t14:07:09Z\" as \"T\""},
      {"2024-03-05T14:07:9Z", 0, 0, 0, "parsing time \"2024-03-05T14:07:9Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"9Z\" as \"05\""},
      {"2024-03-05T14:7:09Z", 0, 0, 0, "parsing time \"2024-03-05T14:7:09Z\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"7:09Z\" as \"04\""},
      {"2024-04-31T00:00:00Z", 0, 0, 0, "parsing time \"2024-04-31T00:00:00Z\": day out of range"},
      {"\xff", 0, 0, 0, "parsing time \"\\xff\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \"\\xff\" as \"2006\""},
      {"2024-03-05T14:07:09 +01:00", 0, 0, 0, "parsing time \"2024-03-05T14:07:09 +01:00\" as \"2006-01-02T15:04:05Z07:00\": cannot parse \" +01:00\" as \"Z07:00\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto t = ParseRFC3339(c.in);
    if (*c.err) {
      EXPECT_THAT(t, HasMessage(c.err));
    } else {
      ASSERT_THAT(t, IsOk());
      EXPECT_EQ(t->Unix(), c.sec);
      EXPECT_EQ(t->Nanosecond(), c.nsec);
      EXPECT_EQ(t->Offset(), c.offset);
    }
  }
}

TEST(WallTime, FormatRFC3339) {
  struct Case {
    int64_t sec, nsec;
    int offset;
    const char* want;
    const char* wantNano;
  } cases[] = {
      {0, 0, 0, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {1709647629, 0, 3600, "2024-03-05T15:07:09+01:00", "2024-03-05T15:07:09+01:00"},
      {1709647629, 500000000, 3600, "2024-03-05T15:07:09+01:00", "2024-03-05T15:07:09.5+01:00"},
      {1709647629, 123456789, -19800, "2024-03-05T08:37:09-05:30", "2024-03-05T08:37:09.123456789-05:30"},
      {1709647629, 100, 0, "2024-03-05T14:07:09Z", "2024-03-05T14:07:09.0000001Z"},
      {-1, 999000000, 0, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.999Z"},
      {-62135596800, 0, 0, "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {253402300799, 999999999, 0, "9999-12-31T23:59:59Z", "9999-12-31T23:59:59.999999999Z"},
      {1709647629, 0, -30, "2024-03-05T14:06:39+00:00", "2024-03-05T14:06:39+00:00"},
      {1709647629, 0, 20700, "2024-03-05T19:52:09+05:45", "2024-03-05T19:52:09+05:45"},
      {-62135596801, 0, 0, "0000-12-31T23:59:59Z", "0000-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    const Time t = Time::Unix(c.sec, c.nsec).In(c.offset);
    EXPECT_EQ(FormatRFC3339(t), c.want);
    EXPECT_EQ(FormatRFC3339Nano(t), c.wantNano);
    // The nano form reads back to the same instant (offsets are written in whole minutes).
    if (c.offset % 60 != 0) continue;
    auto back = ParseRFC3339(c.wantNano);
    ASSERT_THAT(back, IsOk());
    EXPECT_TRUE(back->Equal(t));
  }
}

TEST(WallTime, ArithmeticAndOrder) {
  const Time t = Time::Unix(100, 900'000'000);
  const Time u = t.Add(250 * Millisecond);
  EXPECT_EQ(u.Unix(), 101);
  EXPECT_EQ(u.Nanosecond(), 150'000'000);
  EXPECT_EQ(u.Sub(t), 250 * Millisecond);
  EXPECT_EQ(t.Sub(u), -250 * Millisecond);
  EXPECT_EQ(t.Add(-Second).Unix(), 99);
  EXPECT_TRUE(t.Before(u));
  EXPECT_TRUE(u.After(t));
  EXPECT_TRUE(t.In(3600).Equal(t));
  EXPECT_EQ(Time::Unix(0, -1).Unix(), -1);
  EXPECT_EQ(Time::Unix(0, -1).Nanosecond(), 999'999'999);
  EXPECT_EQ(Time::Unix(INT64_MAX / 2, 0).Sub(Time::Unix(-INT64_MAX / 2, 0)), Duration(INT64_MAX));
}

TEST(WallTime, ClockAndNowUseTheLocalZone) {
  const char* old = getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "CET-1", 1);  // one hour east of UTC, no summer time
  tzset();
  const Time t = *ParseRFC3339("2024-03-05T23:30:05Z");
  EXPECT_EQ(ClockHHMMSS(t), "00:30:05");
  EXPECT_EQ(ClockHHMMSS(t.In(-18000)), "00:30:05");  // the shown offset does not matter
  EXPECT_EQ(FormatRFC3339(t.Local()), "2024-03-06T00:30:05+01:00");
  EXPECT_EQ(Now().Offset(), 3600);
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
}  // namespace quorvelin::base
