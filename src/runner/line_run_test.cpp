#include "runner/line_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "runner/line_output.h"
#include "runner/load.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;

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

class LineRunFiles : public testkit::TempDirTest {};

TEST_F(LineRunFiles, TheLoadReportWarnsOfEachUnmappedField) {
  base::Result<RunFile> rf = LoadRunFile("testdata/model/config/run.yaml");
  ASSERT_THAT(rf, IsOk());
  Options o = rf->Options("testdata/model/config/run.yaml");
  o.LoadReport = false;  // the line's ledger asks for the report
  base::Result<loadedRun> run = load(o);
  ASSERT_THAT(run, IsOk());
  base::Result<std::unique_ptr<preparedLine>> pl = prepareLine(run->lines.at(0), run->s);
  ASSERT_THAT(pl, IsOk());
  (*pl)->unmapped = {"line term20: first", "line term20: second"};
  std::ostringstream log;
  base::Result<lineResult> lr = projectLine(**pl, {}, o, run->s, "", log);
  ASSERT_THAT(lr, IsOk());
  ASSERT_NE(lr->report, nullptr);
  EXPECT_EQ(lr->report->warnings, (std::vector<std::pair<std::string, std::string>>{
                                      {"unmapped_field", "line term20: first"},
                                      {"unmapped_field", "line term20: second"}}));
  ASSERT_THAT(writeLoadReport(*lr, path("load_report.csv"), "", {}), IsOk());
  EXPECT_THAT(read("load_report.csv"),
              HasSubstr("\nwarning,unmapped_field,line term20: first\nwarning,unmapped_field,line term20: second\n"));
}

}  // namespace
}  // namespace quorvelin::runner
