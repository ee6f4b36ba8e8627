#include "base/path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "testkit/matchers.h"

namespace quorvelin::base::filepath {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::Not;

TEST(Path, Clean) {
  struct Case {
    const char* path;
    const char* want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"..", ".."},
      {"/", "/"},
      {"//", "/"},
      {"abc", "abc"},
      {"abc/def", "abc/def"},
      {"a/b/c", "a/b/c"},
      {"abc/", "abc"},
      {"abc/def/", "abc/def"},
      {"/abc", "/abc"},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/..", "abc"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"/../abc", "/abc"},
      {"../../a", "../../a"},
      {"a/../../b", "../b"},
      {"abc/./../def", "def"},
      {"abc//./../def", "def"},
      {"abc/../../././../def", "../../def"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Clean(c.path), c.want);
    EXPECT_EQ(Clean(c.want), c.want);  // cleaning is idempotent
  }
}

TEST(Path, Join) {
  EXPECT_EQ(Join({}), "");
  EXPECT_EQ(Join({"", ""}), "");
  EXPECT_EQ(Join({"a"}), "a");
  EXPECT_EQ(Join({"a", "b"}), "a/b");
  EXPECT_EQ(Join({"a", ""}), "a");
  EXPECT_EQ(Join({"", "b"}), "b");
  EXPECT_EQ(Join({"/", "a"}), "/a");
  EXPECT_EQ(Join({"/", ""}), "/");
  EXPECT_EQ(Join({"a/", "b"}), "a/b");
  EXPECT_EQ(Join({"a/", ""}), "a");
  EXPECT_EQ(Join({"", "", "a", "", "b"}), "a/b");
  EXPECT_EQ(Join({"models", "../x", "b"}), "x/b");
  EXPECT_EQ(Join(std::vector<std::string>{"/root", "a", "..", "c.yaml"}), "/root/c.yaml");
}

TEST(Path, Rel) {
  struct Case {
    const char* base;
    const char* targ;
    const char* want;
    const char* err;
  } cases[] = {
      {"a/b", "a/b", ".", ""},
      {"a/b/.", "a/b", ".", ""},
      {"a/b", "a/b/.", ".", ""},
      {"./a/b", "a/b", ".", ""},
      {"a/b", "./a/b", ".", ""},
      {"ab/cd", "ab/cde", "../cde", ""},
      {"ab/cd", "ab/c", "../c", ""},
      {"a/b", "a/b/c/d", "c/d", ""},
      {"a/b", "a/b/../c", "../c", ""},
      {"a/b/../c", "a/b", "../b", ""},
      {"a/b/c", "a/c/d", "../../c/d", ""},
      {"a/b", "c/d", "../../c/d", ""},
      {"a/b/c/d", "a/b", "../..", ""},
      {"a/b/c/d", "a/b/", "../..", ""},
      {"a/b/c/d/", "a/b", "../..", ""},
      {"a/b/c/d/", "a/b/", "../..", ""},
      {"../../a/b", "../../a/b/c/d", "c/d", ""},
      {"/a/b", "/a/b", ".", ""},
      {"/a/b/.", "/a/b", ".", ""},
      {"/a/b", "/a/b/.", ".", ""},
      {"/ab/cd", "/ab/cde", "../cde", ""},
      {"/ab/cd", "/ab/c", "../c", ""},
      {"/a/b", "/a/b/c/d", "c/d", ""},
      {"/a/b", "/a/b/../c", "../c", ""},
      {"/a/b/../c", "/a/b", "../b", ""},
      {"/a/b/c", "/a/c/d", "../../c/d", ""},
      {"/a/b", "/c/d", "../../c/d", ""},
      {"/a/b/c/d", "/a/b", "../..", ""},
      {"/a/b/c/d", "/a/b/", "../..", ""},
      {"/a/b/c/d/", "/a/b", "../..", ""},
      {"/a/b/c/d/", "/a/b/", "../..", ""},
      {"/../../a/b", "/../../a/b/c/d", "c/d", ""},
      {".", "a/b", "a/b", ""},
      {".", "..", "..", ""},
      {"/", "/a", "a", ""},
      {"..", "a", "", "Rel: can't make a relative to .."},
      {"../..", "..", "", "Rel: can't make .. relative to ../.."},
      {"a", "/a", "", "Rel: can't make /a relative to a"},
      {"/a", "a", "", "Rel: can't make a relative to /a"},
      {"../a", "a", "", "Rel: can't make a relative to ../a"},
      {"..", ".", "", "Rel: can't make . relative to .."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " -> " + c.targ);
    auto got = Rel(c.base, c.targ);
    if (*c.err) {
      EXPECT_THAT(got, HasMessage(c.err));
    } else {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(Path, DirBaseExtSplit) {
  struct Case {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
    const char* splitDir;
    const char* splitFile;
  } cases[] = {
      {"", ".", ".", "", "", ""},
      {".", ".", ".", ".", "", "."},
      {"/.", "/", ".", ".", "/", "."},
      {"/", "/", "/", "", "/", ""},
      {"////", "/", "/", "", "////", ""},
      {"/foo", "/", "foo", "", "/", "foo"},
      {"x/", "x", "x", "", "x/", ""},
      {"abc", ".", "abc", "", "", "abc"},
      {"abc/def", "abc", "def", "", "abc/", "def"},
      {"a/b/.x", "a/b", ".x", ".x", "a/b/", ".x"},
      {"a/b/c.", "a/b", "c.", ".", "a/b/", "c."},
      {"a/b/c.d", "a/b", "c.d", ".d", "a/b/", "c.d"},
      {"a/b/c.d/", "a/b/c.d", "c.d", "", "a/b/c.d/", ""},
      {"/a/b/c.d.e", "/a/b", "c.d.e", ".e", "/a/b/", "c.d.e"},
      {"a.dir/b", "a.dir", "b", "", "a.dir/", "b"},
      {"a.dir/b.go", "a.dir", "b.go", ".go", "a.dir/", "b.go"},
      {"///a//b//", "/a/b", "b", "", "///a//b//", ""},
      {"..", ".", "..", ".", "", ".."},
      {"a/..", "a", "..", ".", "a/", ".."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Dir(c.path), c.dir);
    EXPECT_EQ(Base(c.path), c.base);
    EXPECT_EQ(Ext(c.path), c.ext);
    EXPECT_EQ(Split(c.path), (std::pair<std::string, std::string>{c.splitDir, c.splitFile}));
  }
  EXPECT_TRUE(IsAbs("/a"));
  EXPECT_FALSE(IsAbs("a/b"));
  EXPECT_FALSE(IsAbs(""));
}

TEST(Path, IsElement) {
  for (std::string_view ok : {"pool", "a.b", "..a", "segment one", "_deal"}) EXPECT_TRUE(IsElement(ok)) << ok;
  for (std::string_view bad : {std::string_view(""), std::string_view("."), std::string_view(".."),
                               std::string_view("a/b"), std::string_view("/"), std::string_view("a\0b", 3)})
    EXPECT_FALSE(IsElement(bad)) << bad;
}

TEST(Path, AbsJoinsTheWorkingFolder) {
  char wd[4096];
  ASSERT_NE(getcwd(wd, sizeof wd), nullptr);
  EXPECT_EQ(Abs("/x/../y/").value(), "/y");
  EXPECT_EQ(Abs("a/../b").value(), Join({wd, "b"}));
  EXPECT_EQ(Abs("").value(), Clean(wd));
}

TEST(Path, Match) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
    bool bad;  // ErrBadPattern
  } cases[] = {
      {"abc", "abc", true, false},
      {"*", "abc", true, false},
      {"*c", "abc", true, false},
      {"a*", "a", true, false},
      {"a*", "abc", true, false},
      {"a*", "ab/c", false, false},
      {"a*/b", "abc/b", true, false},
      {"a*/b", "a/c/b", false, false},
      {"a*b*c*d*e*/f", "axbxcxdxe/f", true, false},
      {"a*b*c*d*e*/f", "axbxcxdxexxx/f", true, false},
      {"a*b*c*d*e*/f", "axbxcxdxe/xxx/f", false, false},
      {"a*b*c*d*e*/f", "axbxcxdxexxx/fff", false, false},
      {"a*b?c*x", "abxbbxdbxebxczzx", true, false},
      {"a*b?c*x", "abxbbxdbxebxczzy", false, false},
      {"ab[c]", "abc", true, false},
      {"ab[b-d]", "abc", true, false},
      {"ab[e-g]", "abc", false, false},
      {"ab[^c]", "abc", false, false},
      {"ab[^b-d]", "abc", false, false},
      {"ab[^e-g]", "abc", true, false},
      {"a\\*b", "a*b", true, false},
      {"a\\*b", "ab", false, false},
      {"a?b", "a☺b", true, false},
      {"a[^a]b", "a☺b", true, false},
      {"a???b", "a☺b", false, false},
      {"a[^a][^a][^a]b", "a☺b", false, false},
      {"[a-ζ]*", "α", true, false},
      {"*[a-ζ]", "A", false, false},
      {"a?b", "a/b", false, false},
      {"a*b", "a/b", false, false},
      {"[\\]a]", "]", true, false},
      {"[\\-]", "-", true, false},
      {"[x\\-]", "x", true, false},
      {"[x\\-]", "-", true, false},
      {"[x\\-]", "z", false, false},
      {"[\\-x]", "x", true, false},
      {"[\\-x]", "-", true, false},
      {"[\\-x]", "a", false, false},
      {"[]a]", "]", false, true},
      {"[-]", "-", false, true},
      {"[x-]", "x", false, true},
      {"[x-]", "-", false, true},
      {"[x-]", "z", false, true},
      {"[-x]", "x", false, true},
      {"[-x]", "-", false, true},
      {"[-x]", "a", false, true},
      {"\\", "a", false, true},
      {"[a-b-c]", "a", false, true},
      {"[", "a", false, true},
      {"[^", "a", false, true},
      {"[^bc", "a", false, true},
      {"a[", "a", false, true},
      {"a[", "ab", false, true},
      {"a[", "x", false, true},
      {"a/b[", "x", false, true},
      {"*x", "xxx", true, false},
      {"*.csv", "rates.csv", true, false},
      {"*.csv", "dir/rates.csv", false, false},
      {"", "", true, false},
      {"", "a", false, false},
      {"a", "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
    auto got = Match(c.pattern, c.name);
    if (c.bad) {
      ASSERT_THAT(got, Not(IsOk()));
      EXPECT_EQ(got.error(), ErrBadPattern());
      EXPECT_EQ(got.error().Message(), "syntax error in pattern");
    } else {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(*got, c.match);
    }
  }
  // A malformed part after a mismatch is still reported.
  EXPECT_EQ(Match("x*[", "y").error(), ErrBadPattern());
  EXPECT_EQ(Match("a*\\", "b").error(), ErrBadPattern());
}

}  // namespace
}  // namespace quorvelin::base::filepath
