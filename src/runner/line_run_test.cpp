#include "runner/line_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;

TEST(LineRun, ALineFolderIsOneSafePathElementInsideTheOutputFolder) {
  EXPECT_EQ(lineDir("", "../x").value(), "");  // no output folder: nothing is written
  EXPECT_EQ(lineDir("/m/output", "term_20-a").value(), "/m/output/term_20-a");
  for (const char* bad : {"..", "a/b", "", "x y", "/abs"}) {
    SCOPED_TRACE(bad);
    base::Result<std::string> d = lineDir("/m/output", bad);
    ASSERT_FALSE(d);
    EXPECT_THAT(d.error(), HasMessage(base::Sprintf("line %q cannot name a folder: use letters, digits, _ and -", bad)));
  }
}

}  // namespace
}  // namespace quorvelin::runner
