#include "platform/zip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.h"
#include "platform/random.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::platform {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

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

class ZipTest : public testkit::TempDirTest {};

ZipWriter sample(ZipTime t = ZipTime{}) {
  ZipWriter z(t);
  EXPECT_THAT(z.Add("[Content_Types].xml", "<Types/>"), IsOk());
  EXPECT_THAT(z.Add("xl/worksheets/sheet1.xml", std::string(50000, 'r')), IsOk());
  EXPECT_THAT(z.Add("docs/empty.txt", ""), IsOk());
  return z;
}

TEST_F(ZipTest, ArchiveIsValidAndReproducible) {
  const std::string file = path("book.xlsx");
  ASSERT_THAT(sample().WriteFile(file), IsOk());
  auto [test, rc] = run("unzip -t " + file + " 2>&1");
  EXPECT_EQ(rc, 0) << test;
  EXPECT_NE(test.find("No errors detected"), std::string::npos) << test;

  // Entries keep their order, are deflated and carry the fixed time and mode.
  auto [listing, rc2] = run("zipinfo " + file + " 2>&1");
  ASSERT_EQ(rc2, 0) << listing;
  const size_t types = listing.find("[Content_Types].xml");
  const size_t sheet = listing.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(types, std::string::npos);
  ASSERT_NE(sheet, std::string::npos);
  EXPECT_LT(types, sheet);
  EXPECT_NE(listing.find("-rw-r--r--"), std::string::npos) << listing;
  EXPECT_NE(listing.find("80-Jan-01 00:00"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("stor"), std::string::npos) << listing;  // all deflated
  EXPECT_EQ(run("unzip -p " + file + " '\\[Content_Types\\].xml'").first, "<Types/>");
  EXPECT_EQ(Stat(file)->Perm(), 0644u);

  // Two runs give the same bytes, and the written file holds exactly them.
  auto a = sample().Bytes();
  auto b = sample().Bytes();
  ASSERT_THAT(a, IsOk());
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*ReadFile(file), *a);
  EXPECT_LT(a->size(), 2000u);  // the 50,000 repeated bytes were deflated

  // A given time is stored and changes the bytes.
  const std::string later = path("later.zip");
  ASSERT_THAT(sample(ZipTime{2024, 6, 30, 13, 45, 31}).WriteFile(later), IsOk());
  EXPECT_NE(run("zipinfo " + later).first.find("24-Jun-30 13:45"), std::string::npos);
  EXPECT_NE(*ReadFile(later), *a);
}

TEST_F(ZipTest, RandomContentRoundTrips) {
  const std::string noise = *RandomBytes(20000);
  ZipWriter z;
  ASSERT_THAT(z.Add("noise.bin", noise), IsOk());
  const std::string file = path("n.zip");
  ASSERT_THAT(z.WriteFile(file), IsOk());
  ASSERT_THAT(WriteFile(path("expected.bin"), noise, 0644), IsOk());
  EXPECT_EQ(run("unzip -p " + file + " noise.bin | cmp - " + path("expected.bin")).second, 0);
}

TEST_F(ZipTest, EmptyArchiveIsValid) {
  const std::string file = path("empty.zip");
  ASSERT_THAT(ZipWriter().WriteFile(file), IsOk());
  EXPECT_EQ(ReadFile(file)->size(), 22u);
  // zipinfo reports an empty archive with status 1 and says so.
  EXPECT_NE(run("zipinfo " + file + " 2>&1").first.find("Empty zipfile"), std::string::npos);
}

TEST_F(ZipTest, RefusesBadNamesAndTimesAndKeepsTheTargetOnFailure) {
  ZipWriter z;
  ASSERT_THAT(z.Add("a/b.xml", "x"), IsOk());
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
    EXPECT_THAT(z.Add(c.name, "y"), HasMessage(c.message));
  }

  const std::string file = path("keep.zip");
  ASSERT_THAT(WriteFile(file, "old", 0644), IsOk());
  ZipWriter bad(ZipTime{1979, 12, 31, 0, 0, 0});
  ASSERT_THAT(bad.Add("x", "y"), IsOk());
  EXPECT_THAT(bad.WriteFile(file), HasMessage("zip: time 1979-12-31 00:00:00 cannot be stored"));
  EXPECT_EQ(*ReadFile(file), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"keep.zip"});  // no temporary file left behind

  EXPECT_TRUE(base::Is(sample().WriteFile(path("missing/x.zip")), ErrNotExist()));
}

}  // namespace
}  // namespace quorvelin::platform
