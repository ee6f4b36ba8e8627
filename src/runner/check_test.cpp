#include "runner/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class CheckTest : public testkit::TempDirTest {
 protected:
  Options options(const std::string& inforce) {
    write("a.yaml", "lapse:\n  additive: 0\n");
    write("admin.yaml", "name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n");
    Options o;
    o.Projection = write("projection.yaml",
                         "valuation_date: 2024-12-31\nhorizon_years: 10\nlines_of_business:\n"
                         "  - {name: term, product: term, inforce: " + inforce + "/term.csv, inforce_layout: "
                         "admin.yaml, assumptions: a.yaml}\n"
                         "  - {name: wl, product: whole_life, inforce: " + inforce + "/wl.csv, inforce_layout: "
                         "admin.yaml, assumptions: a.yaml}\n");
    o.Reserves = "none";
    o.Nonforfeiture = "none";
    o.Financials = "none";
    return o;
  }
};

TEST_F(CheckTest, BadScenariosAndAFailedLoadReportBothScenariosFirst) {
  Options o = options("in");
  o.Projection = dir() + "/missing.yaml";
  o.Scenarios = "1-";
  base::Error err = Check(o);
  ASSERT_TRUE(err);
  std::string text = err.Message();
  size_t nl = text.find('\n');
  ASSERT_NE(nl, std::string::npos) << text;
  EXPECT_THAT(text.substr(nl + 1), HasSubstr("missing.yaml"));
  EXPECT_THAT(text.substr(0, nl), ::testing::StartsWith("scenarios: "));
  EXPECT_THAT(text.substr(0, nl), ::testing::Not(HasSubstr("missing.yaml")));
}

TEST_F(CheckTest, EachLineWithoutItsInforceFileIsOneTaggedProblem) {
  base::Error err = Check(options("nowhere"));
  ASSERT_TRUE(err);
  std::string text = err.Message();
  size_t nl = text.find('\n');
  ASSERT_NE(nl, std::string::npos) << text;
  EXPECT_THAT(text.substr(0, nl), MatchesRegex("line term: .*nowhere/term.csv.*"));
  EXPECT_THAT(text.substr(nl + 1), MatchesRegex("line wl: .*nowhere/wl.csv.*"));
}

TEST_F(CheckTest, ARunThatWouldStartHasNoProblem) {
  write("in/term.csv", "id\n");
  write("in/wl.csv", "id\n");
  EXPECT_THAT(Check(options("in")), IsOk());
}

}  // namespace
}  // namespace quorvelin::runner
