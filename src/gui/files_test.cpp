#include "gui/files.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testkit::IsOk;

TEST(LocalFiles, WriteKeepsPermissionsAndMakesFolders) {
  testkit::TempDir d;
  const std::string secret = d.write("a/secret.yaml", "old");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  ASSERT_THAT(disk().Write(secret, "new"), IsOk());
  EXPECT_EQ(d.read("a/secret.yaml"), "new");
  EXPECT_EQ(platform::Stat(secret)->Perm(), 0600u);
  const std::string fresh = d.path("b/c/new.yaml");
  ASSERT_THAT(disk().Write(fresh, "x"), IsOk());
  EXPECT_EQ(platform::Stat(fresh)->Perm(), 0644u);
  EXPECT_EQ(d.names("a"), std::vector<std::string>{"secret.yaml"});  // no temporary left
}

TEST(PathHelpers, InsideAndRelInside) {
  struct Case {
    std::string dir, path;
    bool in;
  };
  const Case cases[] = {
      {"/m", "/m", false},
      {"/m", "/m/config/run.yaml", true},
      {"/m", "/model/run.yaml", false},
      {"/m", "/m/config/../../etc/passwd", false},
      {"/m/", "/m/a", true},
  };
  for (const Case& c : cases) EXPECT_EQ(inside(c.dir, c.path), c.in) << c.dir << " " << c.path;
  EXPECT_EQ(relInside("/m", "/m/config/run.yaml"), "config/run.yaml");
  EXPECT_EQ(relInside("/m", "/other/run.yaml"), "/other/run.yaml");
  EXPECT_EQ(relInside("/m", "none"), "none");
}

TEST(GlobFiles, MatchesAcrossFoldersInByteOrder) {
  testkit::TempDir d;
  d.write("t/b.csv", "");
  d.write("t/.a.csv", "");
  d.write("t/c.txt", "");
  d.write("x1/tables/q.csv", "");
  d.write("x2/tables/p.csv", "");
  d.write("x3", "not a folder");
  struct Case {
    std::string pattern;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {d.path("t/*.csv"), {d.path("t/.a.csv"), d.path("t/b.csv")}},
      {d.path("x*/tables/*.csv"), {d.path("x1/tables/q.csv"), d.path("x2/tables/p.csv")}},
      {d.path("missing.csv"), {}},
      {d.path("t/c.txt"), {d.path("t/c.txt")}},
      {d.path("nowhere/*.csv"), {}},
      {d.path("t/[bc].*"), {d.path("t/b.csv"), d.path("t/c.txt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto got = globFiles(disk(), c.pattern);
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_THAT(globFiles(disk(), d.path("t/[")), testkit::HasMessage("syntax error in pattern"));
  EXPECT_EQ(yamlFilesIn(d.path("nowhere")), std::vector<std::string>{});
}

}  // namespace
}  // namespace quorvelin::gui
