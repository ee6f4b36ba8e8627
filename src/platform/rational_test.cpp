#include "platform/rational.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testkit/matchers.h"

namespace quorvelin::platform {
namespace {

using testkit::IsOk;
using ::testing::Not;

Rational parse(std::string_view s) {
  auto r = Rational::Parse(s);
  EXPECT_THAT(r, IsOk()) << s;
  return r ? *r : Rational();
}

TEST(Rational, ParsesDecimalAndFractionText) {
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"0", "0/1"},          {"-12.5", "-25/2"},   {"+.5", "1/2"},     {"5.", "5/1"},
      {"1e-3", "1/1000"},    {"2.5E+4", "25000/1"}, {"0.050", "1/20"}, {"-3/6", "-1/2"},
      {"007", "7/1"},        {"1e0000000002", "100/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text).String(), c.want);
  }
  for (const char* bad : {"", "-", ".", "1.2.3", "1e", "e5", "1/0", "1/-2", " 1", "1 ", "0x10",
                          "1e100001", "1e-9999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_THAT(Rational::Parse(bad), Not(IsOk()));
  }
  EXPECT_EQ(Rational::Parse("1/0").error().Message(), "rational: zero denominator in \"1/0\"");
  EXPECT_EQ(Rational::Parse("1.2.3").error().Message(), "rational: cannot parse \"1.2.3\"");
  EXPECT_EQ(Rational::Parse("1e999999").error().Message(), "rational: exponent of \"1e999999\" is out of range");
}

TEST(Rational, FromDoubleIsExactAndRefusesNonFinite) {
  EXPECT_EQ(Rational::FromDouble(0.1)->String(), "3602879701896397/36028797018963968");
  EXPECT_EQ(Rational::FromDouble(-0.0)->String(), "0/1");
  EXPECT_EQ(Rational::FromDouble(1e300)->ToDouble(), 1e300);
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(Rational::FromDouble(tiny)->ToDouble(), tiny);
  EXPECT_THAT(Rational::FromDouble(std::nan("")), Not(IsOk()));
  EXPECT_EQ(Rational::FromDouble(std::nan("")).error().Message(), "rational: NaN has no exact value");
  EXPECT_THAT(Rational::FromDouble(INFINITY), Not(IsOk()));
  EXPECT_THAT(Rational::FromDouble(-INFINITY), Not(IsOk()));
  EXPECT_EQ(Rational::FromDouble(-INFINITY).error().Message(), "rational: -Inf has no exact value");
  EXPECT_EQ(Rational::FromInts(1, 0).error().Message(), "rational: zero denominator in 1/0");
  EXPECT_EQ(Rational::FromInts(6, -4)->String(), "-3/2");
}

TEST(Rational, ArithmeticAndOrder) {
  const Rational tenth = parse("0.1");
  Rational sum;
  for (int i = 0; i < 10; ++i) sum = sum + tenth;
  EXPECT_EQ(sum, Rational(1));  // no drift, unlike adding doubles
  EXPECT_EQ((tenth * Rational(3)).ToDouble(), 0.3);
  EXPECT_EQ((Rational(1) / Rational(3)).String(), "1/3");
  EXPECT_EQ((Rational(1) - parse("3/2")).String(), "-1/2");
  EXPECT_EQ((-tenth).Sign(), -1);
  EXPECT_TRUE(*Rational::FromDouble(0.1) > tenth);
  EXPECT_TRUE(parse("-1/3") < parse("-1/4"));
  EXPECT_TRUE(parse("2/4") == parse("0.5"));
  EXPECT_TRUE(Rational(4).IsInt());
  EXPECT_FALSE(tenth.IsInt());
  EXPECT_THROW((void)(Rational(1) / Rational()), base::InternalError);

  Rational moved = std::move(sum);
  EXPECT_EQ(moved, Rational(1));
  Rational copy = moved;
  copy = copy + copy;
  EXPECT_EQ(moved, Rational(1));
  EXPECT_EQ(copy, Rational(2));
}

TEST(Rational, ToDoubleRoundsHalfToEven) {
  // 2^53 + 1 lies halfway between 2^53 and 2^53 + 2: the even one wins.
  EXPECT_EQ(parse("9007199254740993").ToDouble(), 9007199254740992.0);
  // 2^53 + 3 lies halfway between 2^53 + 2 and 2^53 + 4: the even mantissa is 2^53 + 4.
  EXPECT_EQ(parse("9007199254740995").ToDouble(), 9007199254740996.0);
  // Just above the halfway point rounds up.
  EXPECT_EQ(parse("90071992547409930001/10000").ToDouble(), 9007199254740994.0);
  // Decimal text converts like a correct strtod.
  for (const char* s : {"0.1", "2.2250738585072011e-308", "4.9406564584124654e-324", "1.7976931348623157e308",
                        "123456.789e-5", "0.3", "8.98846567431158e307"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(parse(s).ToDouble(), std::strtod(s, nullptr));
  }
  // Halfway between the smallest subnormal and zero rounds to zero (even);
  // just above it rounds to the smallest subnormal: rounded once, not twice.
  const Rational minSub = *Rational::FromDouble(std::numeric_limits<double>::denorm_min());
  EXPECT_EQ((minSub / Rational(2)).ToDouble(), 0.0);
  EXPECT_EQ((minSub * parse("0.5000001")).ToDouble(), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ((minSub * parse("1.5")).ToDouble(), 2 * std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(parse("1e400").ToDouble(), INFINITY);
  EXPECT_EQ(parse("-1e400").ToDouble(), -INFINITY);
}

}  // namespace
}  // namespace quorvelin::platform
