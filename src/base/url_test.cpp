#include "base/url.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::base::url {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::Not;

TEST(URL, Escape) {
  struct Case {
    std::string in;
    const char* query;
    const char* path;
  } cases[] = {
      {"", "", ""},
      {"abc", "abc", "abc"},
      {"one two", "one+two", "one%20two"},
      {"10%", "10%25", "10%25"},
      {" ?&=#+%!<>#\"{}|\\^[]`☺\t:/@$'()*,;", "+%3F%26%3D%23%2B%25%21%3C%3E%23%22%7B%7D%7C%5C%5E%5B%5D%60%E2%98%BA%09%3A%2F%40%24%27%28%29%2A%2C%3B", "%20%3F&=%23+%25%21%3C%3E%23%22%7B%7D%7C%5C%5E%5B%5D%60%E2%98%BA%09:%2F@$%27%28%29%2A%2C%3B"},
      {"-_.~AZaz09", "-_.~AZaz09", "-_.~AZaz09"},
      {"a/b;c,d?e", "a%2Fb%3Bc%2Cd%3Fe", "a%2Fb%3Bc%2Cd%3Fe"},
      {std::string("\xff\x00\n", 3), "%FF%00%0A", "%FF%00%0A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(QueryEscape(c.in), c.query);
    EXPECT_EQ(PathEscape(c.in), c.path);
    // What is escaped reads back.
    EXPECT_EQ(QueryUnescape(QueryEscape(c.in)).value(), c.in);
    EXPECT_EQ(PathUnescape(PathEscape(c.in)).value(), c.in);
  }
}

TEST(URL, Unescape) {
  struct Case {
    const char* in;
    const char* query;
    const char* queryErr;
    const char* path;
    const char* pathErr;
  } cases[] = {
      {"", "", "", "", ""},
      {"abc", "abc", "", "abc", ""},
      {"1%41", "1A", "", "1A", ""},
      {"1%41%42%43", "1ABC", "", "1ABC", ""},
      {"%4a", "J", "", "J", ""},
      {"%6F", "o", "", "o", ""},
      {"%", "", "invalid URL escape \"%\"", "", "invalid URL escape \"%\""},
      {"%a", "", "invalid URL escape \"%a\"", "", "invalid URL escape \"%a\""},
      {"%1", "", "invalid URL escape \"%1\"", "", "invalid URL escape \"%1\""},
      {"123%45%6", "", "invalid URL escape \"%6\"", "", "invalid URL escape \"%6\""},
      {"%zzzzz", "", "invalid URL escape \"%zz\"", "", "invalid URL escape \"%zz\""},
      {"a+b", "a b", "", "a+b", ""},
      {"a%20b", "a b", "", "a b", ""},
      {"%2B%2b", "++", "", "++", ""},
      {"%zz", "", "invalid URL escape \"%zz\"", "", "invalid URL escape \"%zz\""},
      {"%F0%9F%98%80", "😀", "", "😀", ""},
      {"x%4", "", "invalid URL escape \"%4\"", "", "invalid URL escape \"%4\""},
      {"%\xff", "", "invalid URL escape \"%\\xff\"", "", "invalid URL escape \"%\\xff\""},
      {"%4\xff", "", "invalid URL escape \"%4\\xff\"", "", "invalid URL escape \"%4\\xff\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto q = QueryUnescape(c.in);
    auto p = PathUnescape(c.in);
    if (*c.queryErr) {
      ASSERT_THAT(q, Not(IsOk()));
      EXPECT_NE(As<EscapeError>(q.error()), nullptr);
      EXPECT_EQ(q.error().Message(), c.queryErr);
      EXPECT_THAT(p, HasMessage(c.pathErr));
    } else {
      ASSERT_THAT(q, IsOk());
      EXPECT_EQ(*q, c.query);
      ASSERT_THAT(p, IsOk());
      EXPECT_EQ(*p, c.path);
    }
  }
}

}  // namespace
}  // namespace quorvelin::base::url
