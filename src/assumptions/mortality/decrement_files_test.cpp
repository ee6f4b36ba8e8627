#include "assumptions/mortality/decrement_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/standard_files.h"

#include "base/format.h"
#include "base/strings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A mortality table read from the text as the file m.csv.
base::Result<SelectUltimateTable> mortality(std::string_view csv, std::string_view pastColumn = "") {
  return readSelectUltimate("m.csv", csv, "", "rate", 1, "", pastColumn, "");
}

// Issue ages 20 to 60 by policy years 1 to 25; cell (a, y) = a / 1000 + y / 100000
// (issue age 45 in year 25: 0.04525).
// With `yearFirst` the policy year is the first column.
std::string select20to60(std::string_view header = "issue_age,policy_year,rate", bool yearFirst = false) {
  std::string s = std::string(header) + "\n";
  for (int a = 20; a <= 60; a++)
    for (int y = 1; y <= 25; y++)
      s += base::Sprintf("%d,%d,%v\n", yearFirst ? y : a, yearFirst ? a : y, a / 1000.0 + y / 100000.0);
  return s;
}

TEST(DecrementFilesTest, ReadsTheSelectAndUltimateLayout) {
  const std::string csv = select20to60();
  base::Result<SelectUltimateTable> hold = mortality(csv);
  ASSERT_THAT(hold, IsOk());
  EXPECT_EQ(hold->Name, "m.csv");
  EXPECT_EQ(hold->MinIssueAge, 20);
  EXPECT_EQ(hold->SelectPeriod, 24);
  EXPECT_DOUBLE_EQ(hold->Qx(30, 3), 0.03003);
  EXPECT_DOUBLE_EQ(hold->Qx(30, 40), 0.03025);  // row 30's 25th column
  base::Result<SelectUltimateTable> cont = mortality(csv, "continue_by_attained_age");
  ASSERT_THAT(cont, IsOk());
  EXPECT_DOUBLE_EQ(cont->Qx(30, 40), 0.04525);  // the 25th column of row 45
  base::Result<SelectUltimateTable> declared =
      mortality("# quorvelin table: 1\n# past last column: continue_by_attained_age\n" + csv);
  ASSERT_THAT(declared, IsOk());
  EXPECT_DOUBLE_EQ(declared->Qx(30, 40), 0.04525);
  EXPECT_DOUBLE_EQ(mortality(csv, "hold")->Qx(30, 40), 0.03025);  // the reference wins over the header
  base::Result<SelectUltimateTable> cased = mortality(select20to60(" Policy_Year , ISSUE_AGE , Rate", true));
  ASSERT_THAT(cased, IsOk());
  EXPECT_EQ(cased->SelectPeriod, 24);
  EXPECT_DOUBLE_EQ(cased->Qx(30, 40), 0.03025);
  EXPECT_THAT(cased->QxStrict(61, 1), HasMessage("issue age 61 is outside the table (issue ages 20 to 60)"));
}

TEST(DecrementFilesTest, IndexColumnsDecideTheTable) {
  base::Result<SelectUltimateTable> byAge = mortality("attained_age,rate\n50,0.1\n51,0.2\n52,1\n");
  ASSERT_THAT(byAge, IsOk());
  EXPECT_EQ(byAge->SelectPeriod, 0);
  EXPECT_EQ(byAge->MinIssueAge, 50);
  EXPECT_DOUBLE_EQ(byAge->Qx(40, 12), 0.2);  // attained age 51
  EXPECT_EQ(byAge->LastAge(), 52);

  base::Result<SelectUltimateTable> oneYear = mortality("issue_age,policy_year,rate\n30,1,0.1\n31,1,0.2\n");
  ASSERT_THAT(oneYear, IsOk());
  EXPECT_EQ(oneYear->SelectPeriod, 0);
  EXPECT_DOUBLE_EQ(oneYear->Qx(31, 1), 0.2);

  base::Result<SelectUltimateTable> dated =
      mortality("attained_age,calendar_year,rate\n40,2025,0.1\n40,2026,0.2\n41,2025,0.3\n41,2026,0.4\n");
  ASSERT_THAT(dated, IsOk());
  EXPECT_TRUE(dated->UsesPolicyClock());
  EXPECT_THROW((void)dated->Qx(40, 1), base::InternalError);
  Policy p;
  p.Clock = {.Start = 2026 * 12, .Duration = 12};  // issued in 2025
  base::Result<SelectUltimateTable> bound = dated->ForPolicy("mortality", p);
  ASSERT_THAT(bound, IsOk());
  EXPECT_DOUBLE_EQ(bound->Qx(40, 2), 0.4);  // attained age 41 in 2026

  base::Result<SelectUltimateTable> byIssue = mortality("issue_age,rate\n30,0.1\n40,0.2\n");
  ASSERT_THAT(byIssue, IsOk());
  EXPECT_EQ(byIssue->MinIssueAge, 30);
  EXPECT_DOUBLE_EQ(byIssue->Qx(35, 9), 0.1);  // between rows: the row below
  EXPECT_THAT(byIssue->QxStrict(41, 1), HasMessage("issue age 41 is outside the table (issue ages 30 to 40)"));

  base::Result<SelectUltimateTable> flat = mortality("value\n0.004\n");
  ASSERT_THAT(flat, IsOk());
  EXPECT_DOUBLE_EQ(flat->Qx(99, 5), 0.004);
  EXPECT_EQ(flat->LastAge(), 120);
}

TEST(DecrementFilesTest, FlatRatesAndTheLargestRate) {
  base::Result<SelectUltimateTable> flat = LoadSelectUltimateCSV(" 0.002 ");
  ASSERT_THAT(flat, IsOk());
  EXPECT_DOUBLE_EQ(flat->Qx(0, 1), 0.002);
  EXPECT_DOUBLE_EQ(flat->Qx(70, 51), 0.002);
  EXPECT_EQ(flat->LastAge(), 120);

  base::Result<SelectUltimateTable> tooHigh = LoadSelectUltimateCSV("1.5");
  ASSERT_FALSE(tooHigh.has_value());
  const std::vector<std::string> lines = base::Split(tooHigh.error().Message(), "\n");
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "1.5 line 2 col 2: bad rate \"1.5\"");
  EXPECT_EQ(lines[49], "1.5 line 51 col 2: bad rate \"1.5\"");
  EXPECT_EQ(lines[50], "... and 71 more");
  base::Result<SelectUltimateTable> coi = LoadCOITableCSV("1.5");
  ASSERT_THAT(coi, IsOk());
  EXPECT_DOUBLE_EQ(coi->Qx(40, 1), 1.5);

  EXPECT_THAT(ReadCOITableCSV("coi.csv", "attained_age,rate\n40,1000\n"), IsOk());
  EXPECT_THAT(ReadCOITableCSV("coi.csv", "attained_age,rate\n40, 1000.01\n"),
              HasMessage("COI rate table coi.csv line 2 col 2: bad rate \" 1000.01\""));
}

TEST(DecrementFilesTest, RefusesBadFiles) {
  struct Case {
    const char* csv;
    const char* err;
  };
  const Case cases[] = {
      {"age,rate\n40,0.1\n", "m.csv uses the old layout. Convert it with "},
      {"issue_age,dur1,dur2\n40,0.1,0.2\n", "m.csv uses the old layout. Convert it with "},
      {"attained_age,ultimate,rate\n40,0.1,0.2\n", "m.csv uses the old layout. Convert it with "},
      {"issue_age,q\n40,0.1\n", "m.csv uses the old layout. Convert it with "},
      {"issue_age,1,2,rate\n40,0.1,0.2,0.3\n", "m.csv uses the old layout. Convert it with "},
      {"", "m.csv: need a header and at least one row"},
      {"issue_age,policy_year,attained_age,rate\n40,1,40,0.1\n",
       "m.csv: column attained_age: this input does not read a table by attained age; it reads issue age or policy "
       "year"},
      {"plan,rate\nA,0.1\n", "m.csv: unknown key column \"plan\" (key columns are sex, smoker and uw_class)"},
      {"rate\n0.1\n0.2\n", "m.csv: given twice (lines 2 and 3)"},
      {"sex,smoker,rate\nM,NS,0.1\nmale,nonsmoker,0.2\n", "m.csv: sex M, smoker \"nonsmoker\" appears twice"},
      {"sex,rate\n ,0.1\n", "m.csv line 2: column sex is blank (every key cell needs a value)"},
      {"# quorvelin table: 1\n# units: per 1,000\nattained_age,rate\n40,0.1\n",
       "m.csv: the table declares units \"per 1,000\", but this input expects \"rate\""},
      {"attained_age,rate\n40,0.1\n", ""},
      {"# quorvelin table: 1\n# units: rate\nattained_age,rate\n40,0.1\n", ""},
      {"attained_age,policy_year,rate\n40,1,0.1\n", ""},
      {"\xEF\xBB\xBF" "attained_age,rate\n40,0.1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    base::Result<SelectUltimateTable> got = mortality(c.csv);
    if (*c.err) EXPECT_THAT(got, HasMessage(StartsWith(c.err)));
    else EXPECT_THAT(got, IsOk());
  }
  EXPECT_THAT(mortality("issue_age,policy_year,rate\n40,1,0.1\n", "").has_value(), true);
  EXPECT_THAT(ReadCOITableCSV("c.csv", "# quorvelin table: 1\n# units: rate\nattained_age,rate\n40,1\n"),
              HasMessage("c.csv: the table declares units \"rate\", but this input expects \"per 1,000\""));
}

TEST(DecrementFilesTest, KeyedFilesGiveOneBlockPerCombination) {
  base::Result<SelectUltimateTable> t = mortality(
      "sex,smoker,issue_age,policy_year,rate\n"
      "M,NS,30,1,0.1\nM,NS,30,2,0.2\n"
      "M,S,30,1,0.3\nM,S,30,2,0.4\nM,S,30,3,0.5\n"
      "F,NS,30,1,0.6\nF,NS,30,2,0.7\n"
      "F, ,30,1,0.8\nF, ,30,2,0.9\n");
  ASSERT_THAT(t, IsOk());
  EXPECT_TRUE(t->Keyed());
  EXPECT_EQ(t->SelectPeriod, 2);  // the largest of the blocks'
  EXPECT_EQ(t->KeyColumns(), (std::vector<std::string>{"sex", "smoker"}));
  EXPECT_EQ(t->Blocks().size(), 4u);
  Policy p;
  p.Sex = Sex::Male;
  p.Smoker = "smoker";
  EXPECT_DOUBLE_EQ(t->ForPolicy("mortality", p)->Qx(30, 3), 0.5);
  p.Sex = Sex::Female;
  p.Smoker = "";
  EXPECT_DOUBLE_EQ(t->ForPolicy("mortality", p)->Qx(30, 2), 0.9);  // the composite
  p.Sex = Sex::Male;
  EXPECT_THAT(t->ForPolicy("mortality", p),
              HasMessage(HasSubstr("The policy has no smoker status, so it reads only a block whose smoker cell is "
                                   "blank (the composite).")));
  EXPECT_THROW((void)t->Qx(30, 1), base::InternalError);

  // The pages' description of its blocks.
  std::optional<KeyedTable> k = keyedOf("mortality", t->blocks.get());
  ASSERT_TRUE(k.has_value());
  EXPECT_EQ(k->Name, "mortality");
  EXPECT_EQ(k->Keys, (std::vector<std::string>{"sex", "smoker"}));
  EXPECT_TRUE(k->Composite.empty());  // the male blocks have no composite
  ASSERT_EQ(k->blocks.size(), 4u);
  EXPECT_EQ(k->blocks[3], (TableKey{Sex::Female, "", ""}));
  EXPECT_FALSE(keyedOf("mortality", mortality("rate\n0.1\n")->blocks.get()).has_value());
}

TEST(DecrementFilesTest, LoadsFilesThroughTheirReference) {
  testkit::TempDir d;
  const std::string path = d.write("m.csv", select20to60());
  base::Result<SelectUltimateTable> t = LoadSelectUltimateCSV(path + std::string("\0\0continue_by_attained_age", 26));
  ASSERT_THAT(t, IsOk());
  EXPECT_EQ(t->Name, path);
  EXPECT_DOUBLE_EQ(t->Qx(30, 40), 0.04525);
  EXPECT_THAT(LoadSelectUltimateCSV(d.path("none.csv")), HasMessage(HasSubstr("none.csv")));
  EXPECT_EQ(noDeathsTable().Name, "no mortality table (no deaths)");
}

}  // namespace
}  // namespace quorvelin::assumptions
