#include "base/format.h"

#include "base/duration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvelin::base {
namespace {

struct fmtCase {
  std::string got;
  std::string_view want;
};

void checkAll(const std::vector<fmtCase>& cases) {
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE("case " + std::to_string(k) + ": " + std::string(cases[k].want));
    EXPECT_EQ(cases[k].got, cases[k].want);
  }
}

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Sprintf, FloatsInGoShortestForm) {
  volatile double a = 0.1, b = 0.2, c = 0.65, d = 1.1;  // computed at run time, as Go variables
  checkAll({
      {Sprintf("%v", 123456.0), "123456"},
      {Sprintf("%v", 1e6), "1e+06"},
      {Sprintf("%v", 1234567.0), "1.234567e+06"},
      {Sprintf("%v", 1e-5), "1e-05"},
      {Sprintf("%v", 0.0001), "0.0001"},
      {Sprintf("%v", a + b), "0.30000000000000004"},
      {Sprintf("%v", c * d), "0.7150000000000001"},
      {Sprintf("%v", 1e21), "1e+21"},
      {Sprintf("%v", 1e100), "1e+100"},
      {Sprintf("%v", 5e-324), "5e-324"},
      {Sprintf("%v", 0.0), "0"},
      {Sprintf("%v", -0.0), "-0"},
      {Sprintf("%v", nan), "NaN"},
      {Sprintf("%v", inf), "+Inf"},
      {Sprintf("%v", -inf), "-Inf"},
      {Sprintf("%f", inf), "+Inf"},
      {Sprintf("%5.2f", -inf), " -Inf"},
      {Sprintf("%05.2f", inf), " +Inf"},
      {Sprintf("% f", nan), " NaN"},
      {Sprintf("%+f", nan), "+NaN"},
      {Sprintf("%v", 1.5f), "1.5"},
      {Sprintf("%v", 0.1f), "0.1"},
      {Sprintf("%g", 1e6), "1e+06"},
      {Sprintf("%G", 1e-7), "1E-07"},
      {Sprintf("%.3g", 1234.5678), "1.23e+03"},
      {Sprintf("%.3g", 100.0), "100"},
      {Sprintf("%#g", 1.0), "1.00000"},
      {Sprintf("%#.3g", 0.5), "0.500"},
      {Sprintf("%e", 1e6), "1.000000e+06"},
      {Sprintf("%e", 1.5e-7), "1.500000e-07"},
      {Sprintf("%E", 1e100), "1.000000E+100"},
      {Sprintf("%.0e", 5.0), "5e+00"},
      {Sprintf("%10.3e", 1234.5678), " 1.235e+03"},
      {Sprintf("%f", 3.14159), "3.141590"},
      {Sprintf("%F", 2.5), "2.500000"},
      {Sprintf("%5.2f", 3.14159), " 3.14"},
      {Sprintf("%.0f", 2.5), "2"},
      {Sprintf("%.0f", 3.5), "4"},
      {Sprintf("%.1f", 0.25), "0.2"},
      {Sprintf("%.2f", c * d), "0.72"},
      {Sprintf("%-10.2f|", 1.5), "1.50      |"},
      {Sprintf("%010.2f", -1.5), "-000001.50"},
      {Sprintf("%+.3g", 2.0), "+2"},
      {Sprintf("% .2f", 2.0), " 2.00"},
      {Sprintf("%8v|", 0.5), "     0.5|"},
      {Sprintf("%08v", -0.5), "-00000.5"},
      {Sprintf("%.20f", 0.1), "0.10000000000000000555"},
      {Sprintf("%.17g", 0.1), "0.10000000000000001"},
      {Sprintf("%x", 1.0), "0x1p+00"},
      {Sprintf("%b", 1.0), "4503599627370496p-52"},
      {Sprintf("%.1f", 1e23), "99999999999999991611392.0"},
  });
}

TEST(Sprintf, Integers) {
  checkAll({
      {Sprintf("%d", 42), "42"},
      {Sprintf("%v", 42), "42"},
      {Sprintf("%v", int64_t{-7}), "-7"},
      {Sprintf("%03d", 7), "007"},
      {Sprintf("%03d", -7), "-07"},
      {Sprintf("%+d", 7), "+7"},
      {Sprintf("% d", 7), " 7"},
      {Sprintf("%5d|", 42), "   42|"},
      {Sprintf("%-5d|", 42), "42   |"},
      {Sprintf("%-05d|", 42), "42   |"},
      {Sprintf("%.3d", 7), "007"},
      {Sprintf("%8.3d", -7), "    -007"},
      {Sprintf("%.0d", 0), ""},
      {Sprintf("%x", 255), "ff"},
      {Sprintf("%X", 255), "FF"},
      {Sprintf("%#x", 255), "0xff"},
      {Sprintf("%#X", 255), "0XFF"},
      {Sprintf("%x", -255), "-ff"},
      {Sprintf("%#08x", 255), "0x000000ff"},
      {Sprintf("%o", 8), "10"},
      {Sprintf("%#o", 8), "010"},
      {Sprintf("%O", 8), "0o10"},
      {Sprintf("%b", 5), "101"},
      {Sprintf("%#b", 5), "0b101"},
      {Sprintf("%d", uint64_t{18446744073709551615ull}), "18446744073709551615"},
      {Sprintf("%c", 65), "A"},
      {Sprintf("%c", 0x65E5), "日"},
      {Sprintf("%c", -1), "\xef\xbf\xbd"},
      {Sprintf("%c", 0xD800), "\xef\xbf\xbd"},
      {Sprintf("%q", 'x'), "'x'"},
      {Sprintf("%q", 10), "'\\n'"},
      {Sprintf("%q", 0x1F600), "'\U0001F600'"},
      {Sprintf("%+q", 0x1F600), "'\\U0001f600'"},
      {Sprintf("%U", 0x41), "U+0041"},
      {Sprintf("%U", 0x1F600), "U+1F600"},
      {Sprintf("%#U", 0x41), "U+0041 'A'"},
      {Sprintf("%d", 'x'), "120"},
      {Sprintf("%v", true), "true"},
      {Sprintf("%t", false), "false"},
      {Sprintf("%6t|", true), "  true|"},
  });
}

TEST(Sprintf, Texts) {
  checkAll({
      {Sprintf("%s", "plain"), "plain"},
      {Sprintf("%-12s|", "projection"), "projection  |"},
      {Sprintf("%12s|", "projection"), "  projection|"},
      {Sprintf("%.12s", "0123456789abcdef"), "0123456789ab"},
      {Sprintf("%.3s", "日本語テキスト"), "日本語"},
      {Sprintf("%5s|", "日本"), "   日本|"},
      {Sprintf("%05s", "ab"), "000ab"},
      {Sprintf("%-05s|", "ab"), "ab   |"},
      {Sprintf("%x", "hi"), "6869"},
      {Sprintf("%X", "hi"), "6869"},
      {Sprintf("% x", "abc"), "61 62 63"},
      {Sprintf("%#x", "abc"), "0x616263"},
      {Sprintf("%# x", "abc"), "0x61 0x62 0x63"},
      {Sprintf("%q", "a\tb\nc"), "\"a\\tb\\nc\""},
      {Sprintf("%q", "say \"hi\" \\ bye"), "\"say \\\"hi\\\" \\\\ bye\""},
      {Sprintf("%q", "\a\b\f\r\v"), "\"\\a\\b\\f\\r\\v\""},
      {Sprintf("%q", std::string("\x00\x01\x7f", 3)), "\"\\x00\\x01\\x7f\""},
      {Sprintf("%q", "bad \xff\xfe byte"), "\"bad \\xff\\xfe byte\""},
      {Sprintf("%q", "caf\xc3"), "\"caf\\xc3\""},
      {Sprintf("%q", "héllo 日本"), "\"héllo 日本\""},
      {Sprintf("%q", "\u00a0nb\u00adsp"), "\"\\u00a0nb\\u00adsp\""},
      {Sprintf("%q", "\u2028"), "\"\\u2028\""},
      {Sprintf("%q", "\U000E0001"), "\"\\U000e0001\""},
      {Sprintf("%q", "\U0001F600"), "\"\U0001F600\""},
      {Sprintf("%+q", "héllo"), "\"h\\u00e9llo\""},
      {Sprintf("%#q", "back\\slash"), "`back\\slash`"},
      {Sprintf("%#q", "has `tick`"), "\"has `tick`\""},
      {Sprintf("%#q", "\ufeffbom"), "\"\\ufeffbom\""},
      {Sprintf("%8q|", "a"), "     \"a\"|"},
      {Sprintf("%.2q", "abcdef"), "\"ab\""},
      {Sprintf("%T", "x"), "string"},
  });
}

TEST(Sprintf, Lists) {
  const std::vector<int> ints{1, 2, 3};
  const std::vector<std::string> texts{"a", "b c"};
  const std::vector<double> floats{1e6, 0.5};
  const std::map<std::string, int> m{{"b", 2}, {"a", 1}};
  const std::vector<std::vector<int>> nested{{1}, {2, 3}};
  const std::vector<bool> bools{true, false};
  const std::vector<unsigned char> bytes{1, 255};
  checkAll({
      {Sprintf("%v", ints), "[1 2 3]"},
      {Sprintf("%d", ints), "[1 2 3]"},
      {Sprintf("%3d|", ints), "[  1   2   3]|"},
      {Sprintf("%x", ints), "[1 2 3]"},
      {Sprintf("%v", texts), "[a b c]"},
      {Sprintf("%q", texts), "[\"a\" \"b c\"]"},
      {Sprintf("%v", floats), "[1e+06 0.5]"},
      {Sprintf("%v", std::vector<int>{}), "[]"},
      {Sprintf("%v", nested), "[[1] [2 3]]"},
      {Sprintf("%v", bools), "[true false]"},
      {Sprintf("%t", ints), "[%!t(int=1) %!t(int=2) %!t(int=3)]"},
      {Sprintf("%T", ints), "[]int"},
      {Sprintf("%#v", texts), "[]string{\"a\", \"b c\"}"},
      // The top-level byte list is Go's []byte; reflection below it says uint8.
      {Sprintf("%#v", bytes), "[]byte{0x1, 0xff}"},
      {Sprintf("%#v", std::vector<std::vector<unsigned char>>{bytes}), "[][]uint8{[]uint8{0x1, 0xff}}"},
      {Sprintf("%T", bytes), "[]uint8"},
      {Sprintf("%v", m), "map[a:1 b:2]"},
      {Sprintf("%T", m), "map[string]int"},
      {Sprintf("%v", std::map<int, std::vector<std::string>>{{2, {"x"}}, {1, {"y", "z"}}}), "map[1:[y z] 2:[x]]"},
      {Sprintf("%v|%v", std::optional<int>(3), std::optional<int>()), "3|<nil>"},
  });
}

// A Duration is Go's time.Duration: an int64 with a String method. The text
// verbs call String; every other verb sees the integer.
TEST(Sprintf, DurationIsAnIntegerWithAStringMethod) {
  const Duration d = 1500 * Millisecond;
  const std::vector<Duration> list{d, 2 * Second};
  checkAll({
      {Sprintf("%v", d), "1.5s"},
      {Sprintf("%s|%6v|%-6s|", d, d, d), "1.5s|  1.5s|1.5s  |"},
      {Sprintf("%q", d), "\"1.5s\""},
      {Sprintf("%x", d), "312e3573"},
      {Sprintf("%X", d), "312E3573"},
      {Sprintf("%d", d), "1500000000"},
      {Sprintf("%d", -d), "-1500000000"},
      {Sprintf("%12d|%+d", d, d), "  1500000000|+1500000000"},
      {Sprintf("%#v", d), "1500000000"},
      {Sprintf("%o", d), "13132027400"},
      {Sprintf("%b", d), "1011001011010000010111100000000"},
      {Sprintf("%c", d), "\ufffd"},
      {Sprintf("%U", d), "U+59682F00"},
      {Sprintf("%t", d), "%!t(time.Duration=1500000000)"},
      {Sprintf("%e", d), "%!e(time.Duration=1500000000)"},
      {Sprintf("%T", d), "time.Duration"},
      {Sprintf("%*d|", Duration(3), 7), "  7|"},
      {Sprintf("%v", list), "[1.5s 2s]"},
      {Sprintf("%d", list), "[1500000000 2000000000]"},
      {Sprintf("%T", list), "[]time.Duration"},
      {Sprintf("%#v", list), "[]time.Duration{1500000000, 2000000000}"},
  });
}

TEST(Sprintf, WrongMissingAndExtraArguments) {
  checkAll({
      {Sprintf("%d", "x"), "%!d(string=x)"},
      {Sprintf("%s", 5), "%!s(int=5)"},
      {Sprintf("%d", 1.5), "%!d(float64=1.5)"},
      {Sprintf("%t", 1), "%!t(int=1)"},
      {Sprintf("%z", 1), "%!z(int=1)"},
      {Sprintf("%s"), "%!s(MISSING)"},
      {Sprintf("%d %s", 1), "1 %!s(MISSING)"},
      {Sprintf("%d", 1, "x", 3), "1%!(EXTRA string=x, int=3)"},
      {Sprintf("x", nullptr), "x%!(EXTRA <nil>)"},
      {Sprintf("%"), "%!(NOVERB)"},
      {Sprintf("abc%", 1), "abc%!(NOVERB)%!(EXTRA int=1)"},
      {Sprintf("%-", 1), "%!(NOVERB)%!(EXTRA int=1)"},
      {Sprintf("%%d %d", 5), "%d 5"},
      {Sprintf("%5%"), "%"},
      {Sprintf("%!", 1), "%!!(int=1)"},
      {Sprintf("%é", 1), "%!é(int=1)"},
      {Sprintf("%.*f", 2, 3.14159), "3.14"},
      {Sprintf("%*d|", -5, 3), "3    |"},
      {Sprintf("%*d", "x", 3), "%!(BADWIDTH)3"},
      {Sprintf("%.*d", -2, 3), "%!(BADPREC)3"},
      {Sprintf("%v", nullptr), "<nil>"},
      {Sprintf("%s", nullptr), "%!s(<nil>)"},
      {Sprintf("%T", nullptr), "<nil>"},
  });
}

TEST(Sprintf, Errors) {
  const Error boom = New("boom");
  checkAll({
      {Sprintf("%v", boom), "boom"},
      {Sprintf("%s", boom), "boom"},
      {Sprintf("%q", boom), "\"boom\""},
      {Sprintf("%10v|", boom), "      boom|"},
      {Sprintf("%d", boom), "&{%!d(string=boom)}"},
      {Sprintf("%w", boom), "%!w(*errors.errorString=&{boom})"},
      {Sprintf("%v", Error()), "<nil>"},
      {Sprintf("%s", Error()), "%!s(<nil>)"},
      {Sprintf("%v", std::vector<Error>{boom, Error()}), "[boom <nil>]"},
      {Sprintf("%#v", boom), "&errors.errorString{s:\"boom\"}"},
      // Width and precision apply to the quoted text, as for any string field.
      {Sprintf("%#9.2v|", boom), "&errors.errorString{s:     \"bo\"}|"},
  });
}

// Below the top level Go reaches the pointer behind the error interface and
// prints the pointer, not the &{...} form of the value it points to.
TEST(Sprintf, ErrorsInsideListsAndMaps) {
  const Error boom = New("boom");
  const std::string address = Sprintf("%#x", reinterpret_cast<uintptr_t>(boom.node()));
  const std::string decimal = Sprintf("%d", reinterpret_cast<uintptr_t>(boom.node()));
  const std::vector<Error> list{boom};
  const std::map<std::string, Error> map{{"k", boom}};
  checkAll({
      {Sprintf("%v|%s|%q", list, list, list), "[boom]|[boom]|[\"boom\"]"},
      {Sprintf("%#v", list), "[]error{(*errors.errorString)(" + address + ")}"},
      {Sprintf("%#v", map), "map[string]error{\"k\":(*errors.errorString)(" + address + ")}"},
      {Sprintf("%d", list), "[" + decimal + "]"},
      {Sprintf("%t", map), "map[%!t(string=k):%!t(*errors.errorString=&{boom})]"},
      {Sprintf("%w", list), "%!w([]error=[" + address + "])"},
  });
}

struct typedError : ErrorNode {
  std::string Message() const override { return "typed"; }
};

TEST(Errorf, WrapsEachErrorOperand) {
  const Error inner = MakeError<typedError>();
  const Error other = New("other");
  const Error one = Errorf("%s: %w", "outer", inner);
  EXPECT_EQ(one.Message(), "outer: typed");
  EXPECT_TRUE(Is(one, inner));
  EXPECT_NE(As<typedError>(one), nullptr);

  const Error two = Errorf("x %w y %w", inner, other);
  EXPECT_EQ(two.Message(), "x typed y other");
  EXPECT_TRUE(Is(two, inner));
  EXPECT_TRUE(Is(two, other));

  const Error notAnError = Errorf("%w", 1);
  EXPECT_EQ(notAnError.Message(), "%!w(int=1)");
  // Go prints a byte list itself, byte by byte, so each byte is refused;
  // other lists are refused whole.
  EXPECT_EQ(Errorf("%w", std::vector<unsigned char>{1, 2}).Message(), "[%!w(uint8=1) %!w(uint8=2)]");
  EXPECT_EQ(Errorf("%w", std::vector<int>{1, 2}).Message(), "%!w([]int=[1 2])");
  EXPECT_FALSE(Is(notAnError, inner));

  const Error plain = Errorf("%v %d", inner, 3);
  EXPECT_EQ(plain.Message(), "typed 3");
  EXPECT_FALSE(Is(plain, inner));
  EXPECT_EQ(As<typedError>(plain), nullptr);

  EXPECT_EQ(Errorf("%v|%s", nullptr, Error()).Message(), "<nil>|%!s(<nil>)");
}

}  // namespace
}  // namespace quorvelin::base
