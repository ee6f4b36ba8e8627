#include "base/strings.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/error.h"

namespace quorvelin::base {
namespace {

using Strs = std::vector<std::string>;

TEST(Strings, IsSpaceIsGoSet) {
  for (char32_t r : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00a0', U'\u1680', U'\u2000',
                     U'\u200a', U'\u2028', U'\u2029', U'\u202f', U'\u205f', U'\u3000'}) {
    EXPECT_TRUE(IsSpace(r)) << static_cast<uint32_t>(r);
  }
  for (char32_t r : {U'x', U'\0', U'\u200b', U'\ufeff', U'\u180e', U'\u00ad', RuneError}) {
    EXPECT_FALSE(IsSpace(r)) << static_cast<uint32_t>(r);
  }
}

TEST(Strings, DecodeRuneFollowsUTF8Rules) {
  struct Case {
    std::string in;
    char32_t r;
    int size;
  } cases[] = {
      {"", RuneError, 0},
      {"a", 'a', 1},
      {"\u00e9x", 0xE9, 2},
      {"\u20ac", 0x20AC, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\xef\xbf\xbd", RuneError, 3},  // a real U+FFFD
      {"\xc3", RuneError, 1},          // truncated
      {"\xc0\xaf", RuneError, 1},      // overlong
      {"\xe0\x80\xaf", RuneError, 1},  // overlong
      {"\xed\xa0\x80", RuneError, 1},  // surrogate
      {"\xf4\x90\x80\x80", RuneError, 1},  // above U+10FFFF
      {"\x80", RuneError, 1},
      {"\xe2\x82", RuneError, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    auto [r, n] = DecodeRune(c.in);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(n, c.size);
    // Decoding from the end sees the same rune when the text is that one rune.
    auto [lr, ln] = DecodeLastRune(c.in);
    if (static_cast<size_t>(c.size) == c.in.size()) {
      EXPECT_EQ(lr, c.r);
      EXPECT_EQ(ln, c.size);
    }
  }
  EXPECT_EQ(DecodeLastRune("a\u20ac"), (std::pair<char32_t, int>{0x20AC, 3}));
  EXPECT_EQ(DecodeLastRune("a\xe2\x82"), (std::pair<char32_t, int>{RuneError, 1}));
}

TEST(Strings, EncodeCountAndValidate) {
  std::string out;
  for (char32_t r : {U'a', U'\u00e9', U'\u20ac', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}}) {
    AppendRune(out, r);
  }
  EXPECT_EQ(out, "a\u00e9\u20ac\U0001F600\ufffd\ufffd");
  EXPECT_TRUE(ValidUTF8(out));
  EXPECT_FALSE(ValidUTF8("ok\xff"));
  EXPECT_FALSE(ValidUTF8("\xed\xa0\x80"));
  EXPECT_EQ(RuneCount(out), 6);
  EXPECT_EQ(RuneCount("ab\xff\xfe"), 4);
}

TEST(Strings, CaseMappingAndFolding) {
  EXPECT_EQ(ToLower("Hello \u00c9COLE \u0394"), "hello \u00e9cole \u03b4");
  EXPECT_EQ(ToUpper("hello \u00e9cole \u03b4 \u00df"), "HELLO \u00c9COLE \u0394 \u00df");  // ß has no simple upper case
  EXPECT_EQ(ToLower("A\xffZ"), "a\ufffdz");
  struct Case {
    const char* s;
    const char* t;
    bool eq;
  } cases[] = {
      {"Go", "GO", true},
      {"tenor", "Tenor", true},
      {"\u00e9cole", "\u00c9COLE", true},
      {"kelvin", "\u212aelvin", true},     // Kelvin sign folds with k
      {"\u03c3", "\u03c2", true},          // σ and final ς share an orbit
      {"\u01c4", "\u01c5", true},          // Ǆ and ǅ
      {"stra\u00dfe", "STRASSE", false},   // simple folding only
      {"i", "\u0130", false},              // dotted capital I folds with nothing
      {"I", "\u0131", false},              // dotless i folds with nothing
      {"abc", "abcd", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " vs " + c.t);
    EXPECT_EQ(EqualFold(c.s, c.t), c.eq);
    EXPECT_EQ(EqualFold(c.t, c.s), c.eq);
  }
}

TEST(Strings, LowerASCIIGivesUpOutsideASCIIAndPastTheBuffer) {
  char buf[6];
  struct Case {
    std::string_view in;
    std::optional<std::string_view> want;
  } cases[] = {
      {"MaLe", "male"}, {"", ""}, {"A1_b-", "a1_b-"}, {"SMOKER", "smoker"},
      {"SMOKERS", std::nullopt},      // longer than the buffer
      {"\u00c9", std::nullopt},       // not ASCII: the caller's Unicode path
      {"ye\u017f", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(LowerASCII(c.in, buf), c.want);
  }
}

TEST(Strings, LowerSnakeCase) {
  for (std::string_view ok : {"a", "face_band", "x9_", "a__b"}) EXPECT_TRUE(IsLowerSnakeCase(ok)) << ok;
  for (std::string_view bad : {"", "_a", "9a", "Face", "face band", "face-band", "\xc3\xa9"})
    EXPECT_FALSE(IsLowerSnakeCase(bad)) << bad;
}

TEST(Strings, TrimFamily) {
  EXPECT_EQ(TrimSpace(" \t\n\u00a0 a b \u3000\r\n"), "a b");
  EXPECT_EQ(TrimSpace("\u200bx"), "\u200bx");
  EXPECT_EQ(TrimSpace("   "), "");
  EXPECT_EQ(Trim("xxhixyx", "xy"), "hi");
  EXPECT_EQ(TrimLeft("xxhixyx", "xy"), "hixyx");
  EXPECT_EQ(TrimRight("xxhixyx", "xy"), "xxhi");
  EXPECT_EQ(Trim("\u00e9a\u00e9", "\u00e9"), "a");
  EXPECT_EQ(Trim("abc", ""), "abc");
  EXPECT_EQ(Trim("\xff" "a\xff", "\ufffd"), "a");  // invalid bytes read as U+FFFD
  EXPECT_EQ(TrimPrefix("prefix-x", "prefix-"), "x");
  EXPECT_EQ(TrimPrefix("x", "prefix-"), "x");
  EXPECT_EQ(TrimSuffix("a.csv", ".csv"), "a");
  EXPECT_EQ(TrimSuffix("a.csv", ".yaml"), "a.csv");
  EXPECT_TRUE(HasPrefix("abc", "ab"));
  EXPECT_FALSE(HasPrefix("abc", "bc"));
  EXPECT_TRUE(HasSuffix("abc", "bc"));
  EXPECT_TRUE(HasSuffix("abc", ""));
}

TEST(Strings, SplittingAndJoining) {
  struct Case {
    std::string s, sep;
    int n;
    Strs want;
  } cases[] = {
      {"a,b,c", ",", -1, {"a", "b", "c"}},
      {"a,b,", ",", -1, {"a", "b", ""}},
      {"", ",", -1, {""}},
      {"abc", "", -1, {"a", "b", "c"}},
      {"a\u20ac\xff", "", -1, {"a", "\u20ac", "\xff"}},
      {"a=b=c", "=", 2, {"a", "b=c"}},
      {"a=b=c", "=", 0, {}},
      {"a=b=c", "=", 1, {"a=b=c"}},
      {"abc", "", 2, {"a", "bc"}},
      {"a--b----c", "--", -1, {"a", "b", "", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s + " / " + c.sep + " / " + std::to_string(c.n));
    EXPECT_EQ(SplitN(c.s, c.sep, c.n), c.want);
    if (c.n < 0) {
      EXPECT_EQ(Split(c.s, c.sep), c.want);
    }
  }
  EXPECT_EQ(Fields("  a  b\tc\u00a0d\n"), (Strs{"a", "b", "c", "d"}));
  EXPECT_EQ(Fields(" \t "), Strs{});
  EXPECT_EQ(Join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(Join({}, ","), "");
  EXPECT_EQ(Join({"x"}, ","), "x");
}

// The lines a YAML reader counts: every break it knows ends a line, a CR
// before LF is part of one break, and bytes that merely look alike do not.
TEST(Strings, EnglishList) {
  struct Case {
    std::vector<std::string> words;
    const char* conjunction;
    const char* want;
  } cases[] = {
      {{}, "and", ""},
      {{"a"}, "and", "a"},
      {{"a", "b"}, "and", "a and b"},
      {{"a", "b", "c"}, "and", "a, b and c"},
      {{"rate", "per 1,000", "amount"}, "or", "rate, per 1,000 or amount"},
      {{"", "b"}, "or", " or b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(EnglishList(c.words, c.conjunction), c.want);
    std::vector<std::string_view> views(c.words.begin(), c.words.end());
    EXPECT_EQ(EnglishList(views, c.conjunction), c.want);
  }
}

TEST(Strings, SplitLinesCutsAtEveryYAMLLineBreak) {
  struct Case {
    std::string s;
    Strs want;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\n", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\xC2\x85" "b", {"a", "b"}},
      {"a\u2028b\u2029c", {"a", "b", "c"}},
      {"a\xC2", {"a\xC2"}},                // a lone lead byte is no break
      {"a\xE2\x80\xA7" "b", {"a\u2027b"}},  // U+2027 is no break
      {"\u00e9\u20ac", {"\u00e9\u20ac"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.s));
    std::vector<std::string_view> got = SplitLines(c.s);
    EXPECT_EQ(Strs(got.begin(), got.end()), c.want);
    EXPECT_EQ(HasLineBreak(c.s), got.size() > 1);
    // Every byte of a line, and the break after it, lies on the line that starts where SplitLines cut.
    for (size_t l = 0; l < got.size(); ++l) {
      const size_t start = static_cast<size_t>(got[l].data() - c.s.data());
      const size_t end = l + 1 < got.size() ? static_cast<size_t>(got[l + 1].data() - c.s.data()) : c.s.size() + 1;
      for (size_t i = start; i < end; ++i) EXPECT_EQ(LineStart(c.s, i), start) << "byte " << i;
    }
  }
  EXPECT_EQ(LineBreakAt("a\r\n", 1), 2u);
  EXPECT_EQ(LineBreakAt("a\r\n", 2), 1u);
  EXPECT_EQ(LineBreakAt("a\u2029", 1), 3u);
  EXPECT_EQ(LineBreakAt("a", 1), 0u);
  EXPECT_EQ(LineBreakAt("a", 0), 0u);
}

TEST(Strings, ReplaceCountRepeat) {
  EXPECT_EQ(Replace("oink oink oink", "k", "ky", 2), "oinky oinky oink");
  EXPECT_EQ(Replace("oink oink oink", "oink", "moo", -1), "moo moo moo");
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(ReplaceAll("abc", "", "-"), "-a-b-c-");
  EXPECT_EQ(Replace("\u20acx", "", "-", 2), "-\u20ac-x");
  EXPECT_EQ(ReplaceAll("abc", "x", "y"), "abc");
  EXPECT_EQ(Count("cheese", "e"), 3);
  EXPECT_EQ(Count("five", ""), 5);
  EXPECT_TRUE(Contains("seafood", "foo"));
  EXPECT_FALSE(Contains("seafood", "bar"));
  EXPECT_TRUE(Contains("x", ""));
  EXPECT_EQ(Repeat("na", 3), "nanana");
  EXPECT_EQ(Repeat("na", 0), "");
  EXPECT_THROW(Repeat("na", -1), InternalError);
}

TEST(Strings, ReplaceWholeWordsCountsUnderscoresInWords) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"fixed_indexed_annuity.strategies[0].renewal.pricing.risk_free",
       "indexed_universal_life.strategies[0].renewal.pricing.risk_free"},
      {"indexed_universal_life.x", "indexed_universal_life.x"},
      {"universal_life: a universal_life_x (universal_life)",
       "indexed_universal_life: a universal_life_x (indexed_universal_life)"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceWholeWords(c.in, {"universal_life", "fixed_indexed_annuity"}, "indexed_universal_life"), c.want)
        << c.in;
  }
}

TEST(Strings, HasControlFindsC0AndC1) {
  EXPECT_TRUE(HasControl("A\tB"));
  EXPECT_TRUE(HasControl("x\x7f"));
  EXPECT_TRUE(HasControl("next\xc2\x85line"));  // U+0085, a C1 control
  EXPECT_FALSE(HasControl("caf\xc3\xa9 \xc2\xa0"));  // é and a no-break space
  EXPECT_FALSE(HasControl(""));
}

}  // namespace
}  // namespace quorvelin::base
