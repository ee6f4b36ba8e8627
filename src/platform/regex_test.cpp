#include "platform/regex.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::platform {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

Regex re(std::string_view pattern) {
  auto r = Regex::Compile(pattern);
  EXPECT_THAT(r, IsOk()) << pattern;
  return std::move(r).value();  // throws, failing the test, when the pattern did not compile
}

TEST(Regex, CompileErrorsInGoWording) {
  struct Case {
    const char* pattern;
    const char* message;
  };
  const Case cases[] = {
      {"(abc", "error parsing regexp: missing closing ): `(abc`"},
      {"abc)", "error parsing regexp: unexpected ): `abc)`"},
      {"[a", "error parsing regexp: missing closing ]: `[a`"},
      {"a**", "error parsing regexp: invalid nested repetition operator: `**`"},
      {"*", "error parsing regexp: missing argument to repetition operator: `*`"},
      {"\\q", "error parsing regexp: invalid escape sequence: `\\q`"},
      {"x{1001}", "error parsing regexp: invalid repeat count: `{1001}`"},
      {"(?<", "error parsing regexp: invalid or unsupported Perl syntax: `(?<`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto r = Regex::Compile(c.pattern);
    EXPECT_THAT(r, HasMessage(c.message));
  }
  EXPECT_THROW(Regex::MustCompile("("), base::InternalError);
}

TEST(Regex, MatchFullMatchAndMultiLineAnchors) {
  const Regex version = re(R"((?m)^format_version[ \t]*:[ \t]*([^\s#]*)[ \t]*(#.*)?$)");
  const std::string text = "a: 1\nformat_version: 3 # note\n  format_version: 9\n";
  EXPECT_TRUE(version.Match(text));
  auto m = version.FindSubmatch(text);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], "format_version: 3 # note");
  EXPECT_EQ(m[1], "3");
  EXPECT_EQ(m[2], "# note");
  EXPECT_EQ(version.NumSubexp(), 2);

  auto noComment = version.FindSubmatch("format_version: 2");
  ASSERT_EQ(noComment.size(), 3u);
  EXPECT_EQ(noComment[1], "2");
  EXPECT_EQ(noComment[2].data(), nullptr);  // group 2 took no part

  const Regex name = re("^[A-Za-z0-9_-]+$");
  EXPECT_TRUE(name.Match("term_10"));
  EXPECT_FALSE(name.Match("a b"));
  EXPECT_FALSE(name.Match("ok\n"));  // $ without (?m) is the end of the text only
  EXPECT_TRUE(re("b").Match("abc"));
  EXPECT_FALSE(re("b").FullMatch("abc"));
  EXPECT_TRUE(re("a.c").FullMatch("abc"));
  EXPECT_TRUE(re(R"(\P{Cc}+)").FullMatch("héllo"));
  EXPECT_FALSE(re(R"(\P{Cc}+)").FullMatch("a\tb"));
  EXPECT_TRUE(re("(?i)LAPSE").Match("base lapse"));
  EXPECT_TRUE(re("x").FindSubmatch("abc").empty());
  // Linear time on a long input that makes backtracking engines explode.
  EXPECT_FALSE(re("(a+)+$").Match(std::string(20000, 'a') + "!"));
}

TEST(Regex, FindAllIndexFollowsGo) {
  struct Case {
    const char* pattern;
    const char* input;
    int n;
    std::vector<std::pair<size_t, size_t>> want;
  };
  const Case cases[] = {
      {"a", "banana", -1, {{1, 2}, {3, 4}, {5, 6}}},
      {"a", "banana", 2, {{1, 2}, {3, 4}}},
      {"a*", "baaab", -1, {{0, 0}, {1, 4}, {5, 5}}},  // no empty match right after "aaa"
      {"", "héj", -1, {{0, 0}, {1, 1}, {3, 3}, {4, 4}}},  // steps over é whole
      {R"(\bx)", "xx x", -1, {{0, 1}, {3, 4}}},  // \b sees the text before the start
      {"z", "abc", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.input);
    EXPECT_EQ(re(c.pattern).FindAllIndex(c.input, c.n), c.want);
  }
}

TEST(Regex, ReplaceAllExpandsLikeGo) {
  struct Case {
    const char* pattern;
    const char* src;
    const char* repl;
    const char* want;
  };
  const Case cases[] = {
      {"(\\w+)@(\\w+)", "ann@x bob@y", "$2:$1", "x:ann y:bob"},
      {"(\\w+)@", "ann@x", "${1}_at_", "ann_at_x"},
      {"(\\w+)@", "ann@x", "$1_at_", "x"},            // "$1_at_" names a group "1_at_"
      {"(?P<user>\\w+)@", "ann@x", "<$user>", "<ann>x"},
      {"a", "cat", "$$", "c$t"},
      {"a", "cat", "${1", "c${1t"},                   // malformed: "$" kept
      {"(a)|(b)", "ab", "[$2]", "[][b]"},             // a group that took no part is empty
      {"a", "cat", "$9", "ct"},                       // no such group
      {"a*", "baaac", "-", "-b-c-"},
      {"", "ab", "-", "-a-b-"},
      {"x*", "", "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.repl);
    EXPECT_EQ(re(c.pattern).ReplaceAll(c.src, c.repl), c.want);
  }
  EXPECT_EQ(re("[0-9]+").ReplaceAllFunc("a1 b22", [](std::string_view m) {
    return "<" + std::string(m) + ">";
  }),
            "a<1> b<22>");
}

TEST(Regex, CopiesShareOneCompiledPattern) {
  Regex a = re("b+");
  Regex b = a;
  EXPECT_EQ(b.String(), "b+");
  EXPECT_EQ(b.ReplaceAll("abbbc", "B"), "aBc");
}

}  // namespace
}  // namespace quorvelin::platform
