#include "platform/zip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/random.h"

namespace quorvelin::platform {
namespace {

// Runs a shell command and returns its standard output and exit status.
std::pair<std::string, int> run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {"", -1};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  return {out, rc};
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = MkdirTemp("", "qv-zip-*");
    ASSERT_TRUE(d);
    dir_ = *d;
  }
  void TearDown() override { EXPECT_FALSE(RemoveAll(dir_)); }
  std::string dir_;
};

ZipWriter sample(ZipTime t = ZipTime{}) {
  ZipWriter z(t);
  EXPECT_FALSE(z.Add("[Content_Types].xml", "<Types/>"));
  EXPECT_FALSE(z.Add("xl/worksheets/sheet1.xml", std::string(50000, 'r')));
  EXPECT_FALSE(z.Add("docs/empty.txt", ""));
  return z;
}

TEST_F(ZipTest, ArchiveIsValidAndReproducible) {
  const std::string path = dir_ + "/book.xlsx";
  ASSERT_FALSE(sample().WriteFile(path));
  auto [test, rc] = run("unzip -t " + path + " 2>&1");
  EXPECT_EQ(rc, 0) << test;
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;

  // Entries keep their order, are deflated and carry the fixed time and mode.
  auto [listing, rc2] = run("zipinfo " + path + " 2>&1");
  ASSERT_EQ(rc2, 0) << listing;
  const size_t types = listing.find("[Content_Types].xml");
  const size_t sheet = listing.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(types, std::string::npos);
  ASSERT_NE(sheet, std::string::npos);
  EXPECT_LT(types, sheet);
  EXPECT_NE(listing.find("-rw-r--r--"), std::string::npos) << listing;
  EXPECT_NE(listing.find("80-Jan-01 00:00"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("stor"), std::string::npos) << listing;  // all deflated
  EXPECT_EQ(run("unzip -p " + path + " '\\[Content_Types\\].xml'").first, "<Types/>");
  EXPECT_EQ(Stat(path)->Perm(), 0644u);

  // Two runs give the same bytes, and the written file holds exactly them.
  auto a = sample().Bytes();
  auto b = sample().Bytes();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*ReadFile(path), *a);
  EXPECT_LT(a->size(), 2000u);  // the 50,000 repeated bytes were deflated

  // A given time is stored and changes the bytes.
  const std::string later = dir_ + "/later.zip";
  ASSERT_FALSE(sample(ZipTime{2024, 6, 30, 13, 45, 31}).WriteFile(later));
  EXPECT_NE(run("zipinfo " + later).first.find("24-Jun-30 13:45"), std::string::npos);
  EXPECT_NE(*ReadFile(later), *a);
}

TEST_F(ZipTest, RandomContentRoundTrips) {
  const std::string noise = *RandomBytes(20000);
  ZipWriter z;
  ASSERT_FALSE(z.Add("noise.bin", noise));
  const std::string path = dir_ + "/n.zip";
  ASSERT_FALSE(z.WriteFile(path));
  ASSERT_FALSE(WriteFile(dir_ + "/expected.bin", noise, 0644));
  EXPECT_EQ(run("unzip -p " + path + " noise.bin | cmp - " + dir_ + "/expected.bin").second, 0);
}

TEST_F(ZipTest, EmptyArchiveIsValid) {
  const std::string path = dir_ + "/empty.zip";
  ASSERT_FALSE(ZipWriter().WriteFile(path));
  EXPECT_EQ(ReadFile(path)->size(), 22u);
  // zipinfo reports an empty archive with status 1 and says so.
  EXPECT_NE(run("zipinfo " + path + " 2>&1").first.find("Empty zipfile"), std::string::npos);
}

TEST_F(ZipTest, RefusesBadNamesAndTimesAndKeepsTheTargetOnFailure) {
  ZipWriter z;
  ASSERT_FALSE(z.Add("a/b.xml", "x"));
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"", "zip: empty entry name"},
      {"/etc/x", "zip: entry name /etc/x is absolute"},
      {"a/../x", "zip: entry name a/../x has an empty, \".\" or \"..\" element"},
      {"a//x", "zip: entry name a//x has an empty, \".\" or \"..\" element"},
      {"a/b.xml", "zip: duplicate entry a/b.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(z.Add(c.name, "y").Message(), c.message);
  }

  const std::string path = dir_ + "/keep.zip";
  ASSERT_FALSE(WriteFile(path, "old", 0644));
  ZipWriter bad(ZipTime{1979, 12, 31, 0, 0, 0});
  ASSERT_FALSE(bad.Add("x", "y"));
  EXPECT_EQ(bad.WriteFile(path).Message(), "zip: time 1979-12-31 00:00:00 cannot be stored");
  EXPECT_EQ(*ReadFile(path), "old");
  EXPECT_EQ(ReadDir(dir_)->size(), 1u);  // no temporary file left behind

  EXPECT_TRUE(base::Is(sample().WriteFile(dir_ + "/missing/x.zip"), ErrNotExist()));
}

}  // namespace
}  // namespace quorvelin::platform
