#include "base/strconv.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testkit/matchers.h"

namespace quorvelin::base {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::Not;

TEST(FormatFloat, MatchesGo) {
  struct tc {
    double v;
    char fmt;
    int prec;
    int bitSize;
    std::string_view want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<tc> cases = {
      {123456, 'g', -1, 64, "123456"},
      {1e6, 'g', -1, 64, "1e+06"},
      {1234567, 'g', -1, 64, "1.234567e+06"},
      {1e-5, 'g', -1, 64, "1e-05"},
      {0.0001, 'g', -1, 64, "0.0001"},
      {1e21, 'g', -1, 64, "1e+21"},
      {0, 'g', -1, 64, "0"},
      {-0.0, 'g', -1, 64, "-0"},
      {5e-324, 'g', -1, 64, "5e-324"},
      {1.7976931348623157e308, 'g', -1, 64, "1.7976931348623157e+308"},
      {0.1, 'g', -1, 32, "0.1"},
      {0.1, 'g', 20, 32, "0.10000000149011611938"},
      {1e6, 'f', -1, 64, "1000000"},
      {0.000123, 'f', -1, 64, "0.000123"},
      {1e6, 'e', -1, 64, "1e+06"},
      {1.5e-7, 'e', -1, 64, "1.5e-07"},
      {1e100, 'E', 3, 64, "1.000E+100"},
      {0, 'e', 2, 64, "0.00e+00"},
      {1234.5678, 'g', 3, 64, "1.23e+03"},
      {1234.5678, 'G', 6, 64, "1234.57"},
      {100, 'g', 3, 64, "100"},
      {1, 'g', 5, 64, "1"},
      {0.000012345, 'g', 2, 64, "1.2e-05"},
      {2.5, 'f', 0, 64, "2"},
      {3.5, 'f', 0, 64, "4"},
      {0.125, 'f', 2, 64, "0.12"},
      {-0.0, 'f', 2, 64, "-0.00"},
      {1e23, 'f', 0, 64, "99999999999999991611392"},
      {0.1, 'f', 30, 64, "0.100000000000000005551115123126"},
      {1, 'b', -1, 64, "4503599627370496p-52"},
      {1, 'x', -1, 64, "0x1p+00"},
      {0.1, 'x', 3, 64, "0x1.99ap-04"},
      {-0.0, 'X', -1, 64, "-0X0P+00"},
      {inf, 'f', 2, 64, "+Inf"},
      {-inf, 'g', -1, 64, "-Inf"},
      {std::nan(""), 'e', 3, 64, "NaN"},
      // The shortest %v form's own route: whole numbers, both sides of the
      // switch to exponent form, short and long fractions.
      {999999, 'g', -1, 64, "999999"},
      {999999.5, 'g', -1, 64, "999999.5"},
      {100000, 'g', -1, 64, "100000"},
      {-50000, 'g', -1, 64, "-50000"},
      {1.0053, 'g', -1, 64, "1.0053"},
      {0.5, 'g', -1, 64, "0.5"},
      {0.00012345, 'g', -1, 64, "0.00012345"},
      {1.5e-5, 'g', -1, 64, "1.5e-05"},
      {1e100, 'g', -1, 64, "1e+100"},
      {-1.25e-100, 'g', -1, 64, "-1.25e-100"},
      {2.5e6, 'g', -1, 64, "2.5e+06"},
      {9007199254740993.0, 'g', -1, 64, "9.007199254740992e+15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.want));
    EXPECT_EQ(FormatFloat(c.v, c.fmt, c.prec, c.bitSize), c.want);
  }
}

TEST(FormatFloat, ShortestFormReadsBack) {
  uint64_t bits = 0x9E3779B97F4A7C15ull;
  for (int k = 0; k < 20000; ++k) {
    bits = bits * 6364136223846793005ull + 1442695040888963407ull;
    const double v = std::bit_cast<double>(bits);
    if (!std::isfinite(v)) continue;
    const std::string text = FormatFloat(v, 'g', -1, 64);
    const auto back = ParseFloat(text);
    ASSERT_THAT(back, IsOk()) << text;
    ASSERT_EQ(std::bit_cast<uint64_t>(*back), bits) << text;
  }
}

// 'g' with the shortest precision has a route of its own (whole numbers,
// short decimals); 'G' takes the general one. They must agree.
TEST(FormatFloat, ShortestGMatchesGeneralRoute) {
  std::vector<double> values = {0.1, 0.3, 1.0 / 3, 2.675, 1e-4, 9.9999e-5, 123456.78901234, 999999999999999.0,
                                1e15, 1234567.8, 0.00012345678, 5e-324, 1e300, 0.30000000000000004};
  uint64_t state = 0x13198A2E03707344ull;
  for (int k = 0; k < 20000; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto n = static_cast<double>((state >> 11) % (uint64_t{1} << (state % 53)));
    const double div[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e12, 3, 7};
    const double v = n / div[(state >> 7) % 13];
    values.push_back(v);
    values.push_back(-v);
    values.push_back(std::nextafter(v, 1e300));
  }
  for (double v : values) {
    std::string general = FormatFloat(v, 'G', -1);
    for (char& c : general) c = c == 'E' ? 'e' : c;
    ASSERT_EQ(FormatFloat(v, 'g', -1), general) << std::bit_cast<uint64_t>(v);
  }
}

TEST(ParseFloat, AcceptsGoSyntax) {
  struct tc {
    std::string_view in;
    double want;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<tc> cases = {
      {"0", 0},
      {"+1", 1},
      {"-1.5", -1.5},
      {".5", 0.5},
      {"5.", 5},
      {"1e10", 1e10},
      {"1E+10", 1e10},
      {"1e-10", 1e-10},
      {"1_000.5", 1000.5},
      {"1_23.50_0_0e+1_2", 1.235e14},
      {"0x1.8p1", 3},
      {"0X1P-2", 0.25},
      {"0x_1p0", 1},
      {"0x1p-1074", 5e-324},
      {"inf", inf},
      {"+Inf", inf},
      {"-infinity", -inf},
      {"INFINITY", inf},
      {"1e-400", 0},
      {"4.9e-324", 5e-324},
      {"0.1", 0.1},
      {"9007199254740993", 9007199254740992},
      {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    const auto got = ParseFloat(c.in);
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_TRUE(std::isnan(*ParseFloat("NaN")));
  EXPECT_TRUE(std::signbit(*ParseFloat("-1e-400")));
  EXPECT_TRUE(std::signbit(*ParseFloat("-0")));
  EXPECT_EQ(*ParseFloat("3.4028235e38", 32), static_cast<double>(std::numeric_limits<float>::max()));
}

// Plain decimal texts take a short route; it must give the correctly
// rounded double of every such text, on both sides of its limits (15
// significant digits, 22 fractional digits), as std::from_chars does.
TEST(ParseFloat, PlainDecimalsRoundCorrectly) {
  std::vector<std::string> texts = {
      "999999999999999",      "9999999999999999",        "123456789012345.6",     "0.0000000000000000000001",
      "0.00000000000000000000001", "00000000000000000000001.5", "-0.0",            "+0.5",
      "100.53",               "0.1",                     "2.675",                 "1.00000000000000011102230246251565",
      "9007199254740993",     "4503599627370497.5",      "0.3000000000000000444", "123.000000000000000000"};
  uint64_t state = 0x243F6A8885A308D3ull;
  for (int k = 0; k < 20000; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const int len = 1 + static_cast<int>((state >> 33) % 24);
    std::string t;
    uint64_t r = state;
    for (int i = 0; i < len; ++i) {
      t += static_cast<char>('0' + r % 10);
      r = r / 10 ^ (r << 7);
    }
    const int dot = static_cast<int>((state >> 50) % static_cast<uint64_t>(len + 1));
    if (dot > 0 && dot < len) t.insert(static_cast<size_t>(dot), ".");
    if ((state >> 60) & 1) t.insert(0, "-");
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const auto got = ParseFloat(t);
    ASSERT_THAT(got, IsOk());
    double want = 0;
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    ASSERT_EQ(std::from_chars(first, t.data() + t.size(), want).ec, std::errc());
    EXPECT_EQ(std::bit_cast<uint64_t>(*got), std::bit_cast<uint64_t>(want));
  }
}

TEST(ParseFloat, RefusesWithGoMessages) {
  struct tc {
    std::string_view in;
    int bitSize;
    bool range;
  };
  const std::vector<tc> cases = {
      {"", 64, false},       {" 1", 64, false},     {"1 ", 64, false},    {"x", 64, false},
      {"1e", 64, false},     {"1e+", 64, false},    {"1.2.3", 64, false}, {"_1000", 64, false},
      {"1000_", 64, false},  {"1__0", 64, false},   {"1_.5", 64, false},  {"0x1", 64, false},
      {"0x1p", 64, false},   {"0xp1", 64, false},   {"+nan", 64, false},  {"-nan", 64, false},
      {"infin", 64, false},  {"infinityx", 64, false}, {"0b101", 64, false}, {".", 64, false},
      {"1e400", 64, true},   {"-1e400", 64, true},  {"0x1p1024", 64, true}, {"1e39", 32, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    const auto got = ParseFloat(c.in, c.bitSize);
    ASSERT_THAT(got, Not(IsOk()));
    const std::string want = "strconv.ParseFloat: parsing " + Quote(c.in) + ": " +
                             (c.range ? "value out of range" : "invalid syntax");
    EXPECT_EQ(got.error().Message(), want);
    EXPECT_TRUE(Is(got.error(), c.range ? ErrRange() : ErrSyntax()));
    const NumError* ne = As<NumError>(got.error());
    ASSERT_NE(ne, nullptr);
    EXPECT_EQ(ne->Func, "ParseFloat");
    EXPECT_EQ(ne->Num, c.in);
  }
}

TEST(ParseInt, BasesRangesAndErrors) {
  struct tc {
    std::string_view in;
    int base;
    int bitSize;
    int64_t want;
    std::string_view err;  // empty for success
  };
  const std::vector<tc> cases = {
      {"123", 10, 64, 123, ""},
      {"-123", 10, 64, -123, ""},
      {"+7", 10, 64, 7, ""},
      {"9223372036854775807", 10, 64, 9223372036854775807LL, ""},
      {"-9223372036854775808", 10, 64, std::numeric_limits<int64_t>::min(), ""},
      {"9223372036854775808", 10, 64, 0, "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"-9223372036854775809", 10, 64, 0, "strconv.ParseInt: parsing \"-9223372036854775809\": value out of range"},
      {"99999999999999999999x", 10, 64, 0, "strconv.ParseInt: parsing \"99999999999999999999x\": value out of range"},
      {"127", 10, 8, 127, ""},
      {"128", 10, 8, 0, "strconv.ParseInt: parsing \"128\": value out of range"},
      {"-128", 10, 8, -128, ""},
      {"0x1F", 0, 64, 31, ""},
      {"0o17", 0, 64, 15, ""},
      {"017", 0, 64, 15, ""},
      {"0b101", 0, 64, 5, ""},
      {"-0x10", 0, 64, -16, ""},
      {"1_000", 0, 64, 1000, ""},
      {"0x_1F", 0, 64, 31, ""},
      {"1_000", 10, 64, 0, "strconv.ParseInt: parsing \"1_000\": invalid syntax"},
      {"1__000", 0, 64, 0, "strconv.ParseInt: parsing \"1__000\": invalid syntax"},
      {"08", 0, 64, 0, "strconv.ParseInt: parsing \"08\": invalid syntax"},
      {"0x", 0, 64, 0, "strconv.ParseInt: parsing \"0x\": invalid syntax"},
      {"ff", 16, 64, 255, ""},
      {"zz", 36, 64, 1295, ""},
      {"12a", 10, 64, 0, "strconv.ParseInt: parsing \"12a\": invalid syntax"},
      {"", 10, 64, 0, "strconv.ParseInt: parsing \"\": invalid syntax"},
      {" 1", 10, 64, 0, "strconv.ParseInt: parsing \" 1\": invalid syntax"},
      {"1", 1, 64, 0, "strconv.ParseInt: parsing \"1\": invalid base 1"},
      {"1", 10, 65, 0, "strconv.ParseInt: parsing \"1\": invalid bit size 65"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    const auto got = ParseInt(c.in, c.base, c.bitSize);
    if (c.err.empty()) {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_THAT(got, HasMessage(c.err));
    }
  }
  EXPECT_TRUE(Is(ParseInt("128", 10, 8).error(), ErrRange()));
  EXPECT_EQ(*ParseUint("18446744073709551615", 10, 64), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(ParseUint("18446744073709551616", 10, 64).error().Message(),
            "strconv.ParseUint: parsing \"18446744073709551616\": value out of range");
  EXPECT_EQ(ParseUint("-1", 10, 64).error().Message(), "strconv.ParseUint: parsing \"-1\": invalid syntax");
}

TEST(Atoi, SmallAndLargeWithAtoiInMessages) {
  EXPECT_EQ(*Atoi("42"), 42);
  EXPECT_EQ(*Atoi("-42"), -42);
  EXPECT_EQ(*Atoi("+0"), 0);
  EXPECT_EQ(*Atoi("9223372036854775807"), 9223372036854775807LL);
  EXPECT_EQ(Atoi("x").error().Message(), "strconv.Atoi: parsing \"x\": invalid syntax");
  EXPECT_EQ(Atoi("-").error().Message(), "strconv.Atoi: parsing \"-\": invalid syntax");
  EXPECT_EQ(Atoi("1_000").error().Message(), "strconv.Atoi: parsing \"1_000\": invalid syntax");
  EXPECT_EQ(Atoi("12345678901234567890").error().Message(),
            "strconv.Atoi: parsing \"12345678901234567890\": value out of range");
  EXPECT_EQ(As<NumError>(Atoi("x").error())->Func, "Atoi");
}

TEST(FormatInt, Bases) {
  EXPECT_EQ(Itoa(-42), "-42");
  EXPECT_EQ(FormatInt(std::numeric_limits<int64_t>::min(), 10), "-9223372036854775808");
  EXPECT_EQ(FormatInt(-255, 16), "-ff");
  EXPECT_EQ(FormatInt(35, 36), "z");
  EXPECT_EQ(FormatUint(5, 2), "101");
}

TEST(Quote, GoEscapes) {
  struct tc {
    std::string_view in;
    std::string_view quote;
    std::string_view ascii;
  };
  const std::vector<tc> cases = {
      {"", "\"\"", "\"\""},
      {"a\tb\n", "\"a\\tb\\n\"", "\"a\\tb\\n\""},
      {"\"q\" 's' \\", "\"\\\"q\\\" 's' \\\\\"", "\"\\\"q\\\" 's' \\\\\""},
      {std::string_view("\x00\x7f\x1b", 3), "\"\\x00\\x7f\\x1b\"", "\"\\x00\\x7f\\x1b\""},
      {"\xff\xc3", "\"\\xff\\xc3\"", "\"\\xff\\xc3\""},
      {"é日本", "\"é日本\"", "\"\\u00e9\\u65e5\\u672c\""},
      {"\u00a0\u00ad\u200b\u2028\ufeff", "\"\\u00a0\\u00ad\\u200b\\u2028\\ufeff\"",
       "\"\\u00a0\\u00ad\\u200b\\u2028\\ufeff\""},
      {"\U0001F600", "\"\U0001F600\"", "\"\\U0001f600\""},
      {"\U000E0001", "\"\\U000e0001\"", "\"\\U000e0001\""},
      {"\u0301", "\"\u0301\"", "\"\\u0301\""},
      {"\u3000", "\"\\u3000\"", "\"\\u3000\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.quote));
    EXPECT_EQ(Quote(c.in), c.quote);
    EXPECT_EQ(QuoteToASCII(c.in), c.ascii);
    // What Quote writes, Unquote reads back (invalid bytes included).
    const auto back = Unquote(Quote(c.in));
    ASSERT_THAT(back, IsOk());
    EXPECT_EQ(*back, c.in);
    EXPECT_EQ(*Unquote(QuoteToASCII(c.in)), c.in);
  }
  EXPECT_EQ(QuoteRune('x'), "'x'");
  EXPECT_EQ(QuoteRune('\''), "'\\''");
  EXPECT_EQ(QuoteRune('"'), "'\"'");
  EXPECT_EQ(QuoteRune(0xD800), "'\xef\xbf\xbd'");
  EXPECT_EQ(QuoteRuneToASCII(0x1F600), "'\\U0001f600'");
  EXPECT_TRUE(CanBackquote("a\tb \\ \"x\""));
  EXPECT_FALSE(CanBackquote("a`b"));
  EXPECT_FALSE(CanBackquote("a\nb"));
  EXPECT_FALSE(CanBackquote("\xff"));
  EXPECT_FALSE(CanBackquote("\ufeff"));
}

TEST(Unquote, AllThreeQuotesAndRefusals) {
  struct tc {
    std::string_view in;
    std::string_view want;
    bool ok;
  };
  const std::vector<tc> cases = {
      {"\"abc\"", "abc", true},
      {"\"\\x41\\u00e9\\U0001F600\"", "Aé\U0001F600", true},
      {"\"\\377\"", "\xff", true},
      {"\"\\xff\"", "\xff", true},
      {"\"\\a\\b\\f\\n\\r\\t\\v\\\\\"", "\a\b\f\n\r\t\v\\", true},
      {"\"'\"", "'", true},
      {"'a'", "a", true},
      {"'é'", "é", true},
      {"'\\''", "'", true},
      {"'\"'", "\"", true},
      {"''", "", true},
      {"`raw\\n`", "raw\\n", true},
      {"`a\rb`", "ab", true},
      {"\"\xff\\n\"", "\xef\xbf\xbd\n", true},
      {"\"\\400\"", "", false},
      {"\"\\ud800\"", "", false},
      {"\"\\U00110000\"", "", false},
      {"\"a", "", false},
      {"a\"", "", false},
      {"\"\\\"", "", false},
      {"\"\\q\"", "", false},
      {"'ab'", "", false},
      {"'\\\"'", "", false},
      {"\"\\'\"", "", false},
      {"`a`b`", "", false},
      {"\"\n\"", "", false},
      {"\"a\"b", "", false},
      {"x", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    const auto got = Unquote(c.in);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_TRUE(Is(got.error(), ErrSyntax()));
      EXPECT_EQ(got.error().Message(), "invalid syntax");
    }
  }
}

TEST(IsPrint, GoCategories) {
  EXPECT_TRUE(IsPrint(' '));
  EXPECT_TRUE(IsPrint('~'));
  EXPECT_TRUE(IsPrint(0xE9));
  EXPECT_TRUE(IsPrint(0x65E5));
  EXPECT_TRUE(IsPrint(0x1F600));
  EXPECT_TRUE(IsPrint(0x0301));  // a combining mark
  EXPECT_FALSE(IsPrint('\t'));
  EXPECT_FALSE(IsPrint(0x7F));
  EXPECT_FALSE(IsPrint(0xA0));    // no-break space
  EXPECT_FALSE(IsPrint(0xAD));    // soft hyphen
  EXPECT_FALSE(IsPrint(0x3000));  // ideographic space
  EXPECT_FALSE(IsPrint(0x0378));  // unassigned
  EXPECT_FALSE(IsPrint(0xD800));
  EXPECT_FALSE(IsPrint(0x110000));
}

}  // namespace
}  // namespace quorvelin::base
