#include "runner/run_inputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/strings.h"
#include "platform/sha256.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

using RunInputsTest = testkit::TempDirTest;

TEST_F(RunInputsTest, OneRowPerPathFirstRoleKept) {
  const std::string a = write("a.csv", "x\n");
  runInputs root = runInputs::New();
  const runInputs l1 = root.scoped("line/a"), l2 = root.scoped("line/b");
  l1.add("table", " " + a + " ");
  l2.addHashed("ledger", a, "abc");
  l1.add("table", "none");
  l1.add("table", "");
  l1.add("layout", "builtin:standard");
  ASSERT_EQ(root.files().size(), 1u);
  EXPECT_EQ(root.files()[0], (inputRow{"table", a, "abc"}));
  EXPECT_EQ(l1.reads("line/a"), std::set<std::string>{a});
  EXPECT_EQ(l1.reads("line/b"), std::set<std::string>{a});
  // An absent record does nothing.
  runInputs none;
  none.add("table", a);
  EXPECT_TRUE(none.scoped("x").files().empty());
  EXPECT_THAT(none.write(dir(), "1"), IsOk());
}

TEST_F(RunInputsTest, WritesTheFileWithHashesAndTimes) {
  const std::string a = write("a.csv", "x\n");
  runInputs root = runInputs::New();
  root.add("run", a);
  root.noteHash("lcf_reused", "term", "k1");
  const std::string out = path("out");
  ASSERT_THAT(write("out/.keep", ""), ::testing::Not(::testing::IsEmpty()));
  ASSERT_THAT(root.write(out, ""), IsOk());
  const std::vector<std::string> lines = base::Split(read("out/run_inputs.csv"), "\n");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "role,file,size_bytes,modified,sha256");
  EXPECT_EQ(lines[1], "program,quorvelin dev,,,");
  EXPECT_EQ(lines[2], "lcf_reused,term,,,k1");
  EXPECT_THAT(lines[3], MatchesRegex("run,.*a\\.csv,2,[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z,.*"));
  EXPECT_THAT(lines[3], HasSubstr(platform::SHA256Hex("x\n")));
  EXPECT_EQ(root.final().at(0).sha, platform::SHA256Hex("x\n"));

  root.add("table", path("gone.csv"));
  EXPECT_THAT(root.write(out, "1.0"), HasMessage(HasSubstr("run_inputs.csv: ")));
  EXPECT_THAT(read("out/run_inputs.csv"), HasSubstr("quorvelin dev"));  // the old file stays
}

}  // namespace
}  // namespace quorvelin::runner
