#include "testkit/temp_dir.h"

#include <gmock/gmock.h>

#include "platform/files.h"

namespace quorvelin::testkit {
namespace {

using ::testing::HasSubstr;

TEST(TempDir, WritesReadsListsAndRemovesItsFolder) {
  std::string dir;
  {
    TempDir d;
    dir = d.dir();
    EXPECT_EQ(d.write("sub/a.txt", "one"), dir + "/sub/a.txt");
    d.write("b.txt", "two");
    EXPECT_EQ(d.read("sub/a.txt"), "one");
    EXPECT_THAT(d.read("none"), HasSubstr("no such file"));
    EXPECT_EQ(d.names(), (std::vector<std::string>{"b.txt", "sub"}));
    EXPECT_EQ(d.names("sub"), std::vector<std::string>{"a.txt"});
  }
  EXPECT_FALSE(platform::Exists(dir));
}

}  // namespace
}  // namespace quorvelin::testkit
