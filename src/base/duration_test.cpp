#include "base/duration.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "testkit/matchers.h"

namespace quorvelin::base {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

TEST(Duration, String) {
  struct Case {
    int64_t ns;
    const char* want;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {999, "999ns"},
      {1000, "1µs"},
      {1100, "1.1µs"},
      {2200000, "2.2ms"},
      {250000000, "250ms"},
      {1000000000, "1s"},
      {1500000000, "1.5s"},
      {64250000000, "1m4.25s"},
      {3600000000000, "1h0m0s"},
      {3661000000000, "1h1m1s"},
      {-1500000000, "-1.5s"},
      {-1, "-1ns"},
      {4000000000000000, "1111h6m40s"},
      {9223372036854775807, "2562047h47m16.854775807s"},
      {INT64_MIN, "-2562047h47m16.854775808s"},
      {1000000001, "1.000000001s"},
      {60000000000, "1m0s"},
      {59999999999, "59.999999999s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ns);
    EXPECT_EQ(Duration(c.ns).String(), c.want);
  }
}

TEST(Duration, ParseDuration) {
  struct Case {
    const char* in;
    int64_t ns;
    const char* err;
  } cases[] = {
      {"0", 0, ""},
      {"5s", 5000000000, ""},
      {"30s", 30000000000, ""},
      {"1478s", 1478000000000, ""},
      {"-5s", -5000000000, ""},
      {"+5s", 5000000000, ""},
      {"-0", 0, ""},
      {"+0", 0, ""},
      {"5.0s", 5000000000, ""},
      {"5.6s", 5600000000, ""},
      {"5.s", 5000000000, ""},
      {".5s", 500000000, ""},
      {"1.004s", 1004000000, ""},
      {"1.0040s", 1004000000, ""},
      {"100.00100s", 100001000000, ""},
      {"10ns", 10, ""},
      {"11us", 11000, ""},
      {"12µs", 12000, ""},
      {"12μs", 12000, ""},
      {"13ms", 13000000, ""},
      {"14s", 14000000000, ""},
      {"15m", 900000000000, ""},
      {"16h", 57600000000000, ""},
      {"3h30m", 12600000000000, ""},
      {"10.5s4m", 250500000000, ""},
      {"-2m3.4s", -123400000000, ""},
      {"1h2m3s4ms5us6ns", 3723004005006, ""},
      {"39h9m14.425s", 140954425000000, ""},
      {"52763797000ns", 52763797000, ""},
      {"0.3333333333333333333h", 1200000000000, ""},
      {"9007199254740993ns", 9007199254740993, ""},
      {"9223372036854775807ns", 9223372036854775807, ""},
      {"9223372036854775.807us", 9223372036854775807, ""},
      {"9223372036854s775ms807us", 0, "time: invalid duration \"9223372036854s775ms807us\""},
      {"-9223372036854775808ns", INT64_MIN, ""},
      {"-9223372036854775.808us", INT64_MIN, ""},
      {"0.100000000000000000000h", 360000000000, ""},
      {"0.830103483285477580700h", 2988372539827, ""},
      {"", 0, "time: invalid duration \"\""},
      {"3", 0, "time: missing unit in duration \"3\""},
      {"-", 0, "time: invalid duration \"-\""},
      {"s", 0, "time: invalid duration \"s\""},
      {".", 0, "time: invalid duration \".\""},
      {"-.", 0, "time: invalid duration \"-.\""},
      {".s", 0, "time: invalid duration \".s\""},
      {"+.s", 0, "time: invalid duration \"+.s\""},
      {"1d", 0, "time: unknown unit \"d\" in duration \"1d\""},
      {"\x85\x85", 0, "time: invalid duration \"\\x85\\x85\""},
      {"\xff" "ff", 0, "time: invalid duration \"\\xffff\""},
      {"hello \xff" "ff world", 0, "time: invalid duration \"hello \\xffff world\""},
      {"9223372036854775808ns", 0, "time: invalid duration \"9223372036854775808ns\""},
      {"9223372036854775.808us", 0, "time: invalid duration \"9223372036854775.808us\""},
      {"-9223372036854775809ns", 0, "time: invalid duration \"-9223372036854775809ns\""},
      {"3000000h", 0, "time: invalid duration \"3000000h\""},
      {"9223372036854775807ns1ns", 0, "time: invalid duration \"9223372036854775807ns1ns\""},
      {"1.5 s", 0, "time: unknown unit \" s\" in duration \"1.5 s\""},
      {"1e3s", 0, "time: unknown unit \"e\" in duration \"1e3s\""},
      {"1h-5m", 0, "time: unknown unit \"h-\" in duration \"1h-5m\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto d = ParseDuration(c.in);
    if (*c.err) {
      EXPECT_THAT(d, HasMessage(c.err));
    } else {
      ASSERT_THAT(d, IsOk());
      EXPECT_EQ(d->Nanoseconds(), c.ns);
    }
  }
}

TEST(Duration, ConstantsArithmeticAndFractions) {
  EXPECT_EQ((Hour + 4 * Minute).String(), "1h4m0s");
  EXPECT_EQ((1500 * Millisecond).String(), "1.5s");
  EXPECT_EQ((Second / 4).String(), "250ms");
  EXPECT_EQ((-Microsecond).String(), "-1\u00b5s");
  EXPECT_EQ(Minute.Nanoseconds(), 60'000'000'000);
  EXPECT_EQ((90 * Second).Minutes(), 1.5);
  EXPECT_EQ((5400 * Second).Hours(), 1.5);
  EXPECT_EQ((1500 * Millisecond).Seconds(), 1.5);
  EXPECT_EQ((1500 * Millisecond).Milliseconds(), 1500);
  EXPECT_LT(Millisecond, Second);
  EXPECT_EQ((Duration(INT64_MAX) + Nanosecond).Nanoseconds(), INT64_MIN);  // wraps as Go does
  EXPECT_EQ(-Duration(INT64_MIN), Duration(INT64_MIN));
}

}  // namespace
}  // namespace quorvelin::base
