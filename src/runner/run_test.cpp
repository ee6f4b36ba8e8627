#include "runner/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::IsOk;
using ::testing::HasSubstr;

// The two-line model of testdata/model run into a temporary folder.
class EndToEnd : public testkit::TempDirTest {
 protected:
  Options options(const std::string& runFile = "testdata/model/config/run.yaml") {
    base::Result<RunFile> rf = LoadRunFile(runFile);
    if (!rf) throw base::InternalError(rf.error().Message());
    Options o = rf->Options(runFile);
    o.Out = path("out");
    o.Log = &log;
    return o;
  }
  std::ostringstream log;
};

TEST_F(EndToEnd, ARunFileRunsToItsOutputs) {
  base::Error err = runner::Run({}, options());
  ASSERT_THAT(err, IsOk()) << log.str();
  const std::string text = log.str();
  EXPECT_THAT(text, HasSubstr("projection  valuation date 2024-12-31, 20 years")) << text;
  EXPECT_THAT(text, HasSubstr("== line term20\n")) << text;
  EXPECT_THAT(text, HasSubstr("== company, by line of business\n")) << text;
  EXPECT_THAT(text, HasSubstr("wrote company totals by line to ")) << text;
  std::cout << text;
  for (const std::string& n : names("out")) std::cout << n << "\n";
  for (const std::string& n : names("out/term20")) std::cout << n << "\n";
}

TEST(Run, IncompleteReasonReadsTheMarker) {
  struct Case {
    std::string text, want;
  } cases[] = {
      {"This run started at 2026-01-02 03:04:05; if this file is still here, the run did not finish: "
       "stopped by the user\n",
       "stopped by the user"},
      {"This run started at 2026-01-02 03:04:05; if this file is still here, the run did not finish: \n", ""},
      {"  written by hand  \n", "written by hand"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IncompleteReason(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quorvelin::runner
