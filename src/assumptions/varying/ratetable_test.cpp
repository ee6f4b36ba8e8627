#include "assumptions/varying/ratetable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/strings.h"
#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using Columns = std::map<std::string, std::string>;

// The settings of the table under test; the defaults are those of a
// from_table read by a one-value input.
struct settings {
  bool scalar = true;
  bool firstOnly = true;
  bool unbounded = true;
  bool text = false;
  bool allowFlat = false;
  std::vector<std::string> indexes = {};
  std::string between = {};
  std::string pastColumn = {};
  std::vector<yamlx::Op> ops = {};
};

rateTable tableWith(const settings& s) {
  rateTable t;
  t.key = "lapse.scalar";
  t.file = "rates.csv";
  t.scalar = s.scalar;
  t.firstOnly = s.firstOnly;
  t.unbounded = s.unbounded;
  t.text = s.text;
  t.allowFlat = s.allowFlat;
  t.indexes = s.indexes;
  t.between = s.between;
  t.pastColumn = s.pastColumn;
  t.ops = s.ops;
  return t;
}

// A list by policy year read through the liability file's rate tables.
settings yearList() { return settings{.scalar = false, .firstOnly = false, .unbounded = false}; }
// A list read from a table: issue_age is a key column there unless the
// input declares it as an index.
settings listTable() { return settings{.scalar = false, .firstOnly = false}; }

// Records of a CSV text without quotes, one a line, numbered from `first`.
struct records {
  std::vector<std::vector<std::string>> rows;
  std::vector<int> lines;
};
records csv(std::string_view text, int first = 1) {
  records out;
  int line = first;
  for (const std::string& l : base::Split(text, "\n")) {
    if (!l.empty()) {
      out.rows.push_back(base::Split(l, ","));
      out.lines.push_back(line);
    }
    line++;
  }
  return out;
}

base::Result<std::vector<tableCombo>> combosOf(rateTable& t, std::string_view text, const Columns& columns = {}) {
  records r = csv(text);
  return tableCombos(t, columns, r.rows, r.lines);
}

std::vector<std::string> cellsOf(const std::vector<tableCombo>& combos) {
  std::vector<std::string> out;
  for (const tableCombo& c : combos) out.push_back(base::Join(c.cells, "/"));
  return out;
}

const std::string L = "lapse.scalar rates.csv";

TEST(TableCombosTest, RefusesTablesWithTheirExactMessages) {
  struct Case {
    const char* what;
    settings s;
    const char* csv;
    Columns columns;
    std::string want;
  };
  const Case cases[] = {
      {"a header alone", {}, "sex,value\n", {}, L + ": need a header and at least one row"},
      {"nothing", {}, "", {}, L + ": need a header and at least one row"},
      {"two value columns where flat tables are accepted", {.scalar = false, .firstOnly = false, .allowFlat = true},
       "rate,value\n0.1,0.1\n", {}, L + ": more than one value column"},
      {"plan_code and plan", {}, "Plan_Code,plan,value\nA,A,1\n", {}, L + ": two columns name plan_code"},
      {"columns for missing headers, in the map's order", {}, "sex,value\nM,1\n",
       {{"zeta", "band"}, {"Alpha", "band"}},
       L + ": columns maps Alpha, which the table has no column for\n" + L +
           ": columns maps zeta, which the table has no column for"},
      {"a header that names nothing", {}, "Face Band,value\n1,1\n", {},
       L + ": column Face Band is not a field of this product's in-force file. Map it under columns, or declare the "
           "column in the file format"},
      {"a mapping to no attribute name", {}, "band,value\n1,1\n", {{"BAND", "Face Band"}},
       L + ": column band: columns maps it to \"Face Band\", which is not an in-force field or attribute name (lower "
           "snake case)"},
      {"no value column", yearList(), "policy_year,amount\n1,0.1\n", {}, L + ": no rate column"},
      {"interpolate on a one-value table", {.firstOnly = false, .between = "interpolate"}, "sex,value\nM,1\n", {},
       L + ": between applies to a table read over time (by attained age); this key takes one value per policy"},
      {"continue by attained age without its columns", {.scalar = false, .firstOnly = false, .pastColumn = "continue_by_attained_age"},
       "policy_year,rate\n1,0.1\n", {}, L + ": Continue by attained age needs issue age and policy year"},
      {"an issue_age that is no number", listTable(), "issue_age,rate\nforty,1\n", {},
       L + ": column issue_age (issue_age) must hold whole numbers"},
      {"cells unlike the header", {}, "sex,value\nM,1,2\n", {}, L + " line 2: want 2 cells, as the header, has 3"},
      {"two blank key cells and no value message", {}, "sex,band,value\n , ,x\nF,1,1\n", {},
       L + " line 2: column sex is blank (every key cell needs a value)\n" + L +
           " line 2: column band is blank (every key cell needs a value)"},
      {"a bad value is one message; the other rows are still checked", {}, "sex,value\nM,x\nF,\n", {},
       L + " line 2 (sex M): value \"x\" is not a number\n" + L + " line 3 (sex F): value \"\" is not a number"},
      {"a value that is not finite", {}, "sex,value\nM,Inf\n", {},
       L + " line 2 (sex M): value \"Inf\" is not a finite number"},
      {"fractional, negative and huge issue ages", listTable(), "issue_age,rate\n40.5,1\n-1,1\n1e300,1\n", {},
       L + " line 2: column issue_age = 40.5 is not a whole number of years\n" + L +
           " line 3: column issue_age = -1 is not a whole number of years\n" + L +
           " line 4: column issue_age = 1e300 is not a whole number of years"},
      {"a cell the sex parser refuses", {}, "sex,value\nX,1\n", {}, L + " line 2: column sex: unknown sex \"X\""},
      {"a year list with a gap", yearList(), "policy_year,rate\n1,0.1\n2,0.1\n4,0.1\n", {},
       L + ": policy_year 3 is missing (the years run 1, 2, … with no gaps)"},
      {"a year list with a year twice", yearList(), "sex,policy_year,rate\nM,2,0.1\nM,1,0.1\nM,2,0.2\n", {},
       L + " (sex M): policy_year 2 is given twice (lines 2 and 4)"},
      {"a year that is not one", yearList(), "policy_year,rate\n0,0.1\n1.5,0.1\n", {},
       L + " line 2: policy_year \"0\" is not a policy year (1, 2, …)\n" + L +
           " line 3: policy_year \"1.5\" is not a policy year (1, 2, …)"},
      {"a combination twice in a flat table", {}, "sex,value\nM,1\nF,1\nM,2\n", {},
       L + " (sex M): given twice (lines 2 and 4)"},
      {"a bounded table's rate", yearList(), "policy_year,rate\n1,1.2\n", {},
       L + " line 2: rate 1.2 is outside [0, 1]"},
      {"an index cell", {.indexes = {}}, "sex,attained_age,value\nM,151,1\n", {},
       L + " line 2 (sex M): attained_age 151 is not an attained age from 0 to 150"},
      {"a missing point of the number grid", listTable(), "issue_age,band,rate\n0,0,1\n0,1000000,1\n40,0,1\n", {},
       L + ": no rows for issue_age 40, band 1e+06: the number columns must form a full grid (every value of one "
           "with every value of another)"},
      {"residual and standard", {}, "uw_class,value\nstandard,1\nresidual,2\n", {},
       L + " lines 2 and 3: uw_class standard and uw_class residual are the same combination: residual standard is "
           "read as standard, so the table holds the same class twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rateTable t = tableWith(c.s);
    EXPECT_THAT(combosOf(t, c.csv, c.columns), HasMessage(c.want));
  }
}

TEST(TableCombosTest, ReportsFiftyProblemsAndCountsTheRest) {
  std::string text = "sex,value\n";
  for (int i = 0; i < 60; i++) text += "M,x\n";
  rateTable t = tableWith({});
  base::Result<std::vector<tableCombo>> got = combosOf(t, text);
  ASSERT_FALSE(got);
  std::vector<std::string> lines = base::Split(got.error().Message(), "\n");
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], L + " line 2 (sex M): value \"x\" is not a number");
  EXPECT_EQ(lines[49], L + " line 51 (sex M): value \"x\" is not a number");
  EXPECT_EQ(lines[50], "... and 10 more");
}

// The header's own problems are capped like the rows' (51 blank header
// cells and no value column are 52 problems).
TEST(TableCombosTest, CapsTheHeadersProblemsToo) {
  std::string text(50, ',');
  text += "\n1\n";
  rateTable t = tableWith({});
  base::Result<std::vector<tableCombo>> got = combosOf(t, text);
  ASSERT_FALSE(got);
  std::vector<std::string> lines = base::Split(got.error().Message(), "\n");
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_THAT(lines[0], ::testing::StartsWith(L + ": column  is not a field"));
  EXPECT_EQ(lines[50], "... and 2 more");
}

TEST(TableCombosTest, ValueHeadersInAnyCaseNameTheValueColumn) {
  for (const char* header : {"Value", " VALUE "}) {
    SCOPED_TRACE(header);
    rateTable t = tableWith({});
    base::Result<std::vector<tableCombo>> got = combosOf(t, std::string("sex,") + header + "\nF,0.5\n");
    ASSERT_THAT(got, IsOk());
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->at(0).rates, std::vector<double>{0.5});
    ASSERT_EQ(t.cols.size(), 1u);
    EXPECT_EQ(t.cols[0].name, "sex");
  }
}

TEST(TableCombosTest, OrdersNumberBandsFromTheLargestDown) {
  rateTable t = tableWith(listTable());
  base::Result<std::vector<tableCombo>> got = combosOf(t, "sex,issue_age,rate\nF,0,1\nF,40,2\nF,20,3\nM,20,4\n");
  ASSERT_THAT(got, IsOk());
  // Ties on every number column keep the order of first appearance.
  EXPECT_EQ(cellsOf(*got), (std::vector<std::string>{"F/40", "F/20", "M/20", "F/0"}));
  EXPECT_EQ(got->at(1).nums, (std::vector<double>{0, 20}));
  ASSERT_EQ(t.cols.size(), 2u);
  EXPECT_FALSE(t.cols[0].number);
  EXPECT_TRUE(t.cols[1].number);
}

TEST(TableCombosTest, AnIssueAgeMappedUnderColumnsIsABandOfAOneValueTable) {
  rateTable t = tableWith({});
  base::Result<std::vector<tableCombo>> got =
      combosOf(t, "Issue_Age,value\n0,0.1\n40,0.3\n20,0.2\n", Columns{{"issue_age", "issue_age"}});
  ASSERT_THAT(got, IsOk());
  EXPECT_FALSE(t.indexed);
  EXPECT_EQ(cellsOf(*got), (std::vector<std::string>{"40", "20", "0"}));
  // Unmapped, the one-value input reads issue_age as an index for its first value.
  rateTable u = tableWith({});
  ASSERT_THAT(combosOf(u, "Issue_Age,value\n0,0.1\n40,0.3\n"), IsOk());
  EXPECT_TRUE(u.indexed);
  EXPECT_TRUE(u.cols.empty());
}

TEST(TableCombosTest, GroupsCellsAsNumbersOrTrimmedTexts) {
  rateTable t = tableWith(yearList());
  base::Result<std::vector<tableCombo>> got =
      combosOf(t, "sex,issue_age,policy_year,rate\nM,40,2,0.2\n M ,40.0,1,0.1\nM,4e1,3,0.3\nm,40,1,0.4\n");
  ASSERT_THAT(got, IsOk());
  // M and m are two combinations: text cells compare exactly.
  EXPECT_EQ(cellsOf(*got), (std::vector<std::string>{"M/40", "m/40"}));
  EXPECT_EQ(got->at(0).rates, (std::vector<double>{0.1, 0.2, 0.3}));  // in year order
  EXPECT_EQ(got->at(0).lines, (std::vector<int>{2, 3, 4}));
  EXPECT_TRUE(got->at(0).irows.empty());
  EXPECT_TRUE(t.indexed);
}

TEST(TableCombosTest, ChecksValuesAsWrittenAndAppliesTheOperatorsAfter) {
  rateTable t = tableWith({.ops = {yamlx::Op{.Times = true, .Operand = 2, .Text = "2"},
                                   yamlx::Op{.Times = false, .Operand = 0.5, .Text = "0.5"}}});
  base::Result<std::vector<tableCombo>> got = combosOf(t, "sex,value\nM,1.2\n");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->at(0).rates, std::vector<double>{2.9});
}

TEST(TableCombosTest, KeepsTextValuesTrimmedAndBlank) {
  rateTable t = tableWith({.text = true});
  base::Result<std::vector<tableCombo>> got = combosOf(t, "plan,value\nA, gpt \nB,\n");
  ASSERT_THAT(got, IsOk());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(got->at(0).texts, std::vector<std::string>{"gpt"});
  EXPECT_EQ(got->at(1).texts, std::vector<std::string>{""});
  EXPECT_TRUE(got->at(0).rates.empty());
}

TEST(TableCombosTest, ResidualNamesAloneAreNoSameClassTwice) {
  rateTable t = tableWith({});
  base::Result<std::vector<tableCombo>> got = combosOf(t, "uw_class,value\nresidual,1\nrs,2\n");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->size(), 2u);
}

TEST(TableCombosTest, AFullNumberGridPasses) {
  rateTable t = tableWith(listTable());
  base::Result<std::vector<tableCombo>> got =
      combosOf(t, "issue_age,band,rate\n0,0,1\n0,1000000,2\n40,0,3\n40,1e6,4\n");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(cellsOf(*got), (std::vector<std::string>{"40/1e+06", "40/0", "0/1e+06", "0/0"}));
}

TEST(TableCombosTest, MapsHeadersThroughColumns) {
  rateTable t = tableWith({});
  base::Result<std::vector<tableCombo>> got =
      combosOf(t, "Gender,Product,value\nF,A,1\n", Columns{{"gender", "sex"}, {"PRODUCT", "plan_code"}});
  ASSERT_THAT(got, IsOk());
  ASSERT_EQ(t.cols.size(), 2u);
  EXPECT_EQ(t.cols[0].header, "Gender");
  EXPECT_EQ(t.cols[0].name, "sex");
  EXPECT_EQ(t.cols[1].name, "plan");
}

TEST(TableCombosTest, KeepsTheRowsOfAnIndexedTableForItsGrid) {
  rateTable t = tableWith({});
  base::Result<std::vector<tableCombo>> got = combosOf(t, "sex,attained_age,value\nM,45,0.2\nM,40,0.1\n");
  ASSERT_THAT(got, IsOk());
  ASSERT_EQ(got->size(), 1u);
  ASSERT_EQ(got->at(0).irows.size(), 2u);
  EXPECT_EQ(got->at(0).irows[0].at[0], 45);
  EXPECT_EQ(got->at(0).irows[1].line, 3);
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST(ReadRowsTest, ReadsTheCommentHeaderThenTheRecordsWithTheirFileLines) {
  rateTable t;
  t.units = "rate";
  t.between = "";
  t.pastColumn = "hold";
  const std::string data =
      "# quorvelin table: 1\n"
      "# units: rate\n"
      "# between: interpolate\n"
      "# past last column: continue_by_attained_age\n"
      "# past last row: hold\n"
      "\n"
      "sex,value\n"
      "\"M\n\",1\n"
      "# not a comment here,2\n"
      "F,3,extra\n";
  base::Result<tableRecords> got = t.readRows(data);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->records, (std::vector<std::vector<std::string>>{
                              {"sex", "value"}, {"M\n", "1"}, {"# not a comment here", "2"}, {"F", "3", "extra"}}));
  EXPECT_EQ(got->lines, (std::vector<int>{7, 8, 10, 11}));
  // The header fills what the reference left empty, and only that.
  EXPECT_EQ(t.between, "interpolate");
  EXPECT_EQ(t.pastColumn, "hold");
  EXPECT_EQ(t.pastRow, "hold");
}

TEST(ReadRowsTest, SkipsCommentRecordsBeforeTheHeaderAndABOM) {
  base::Result<tableRecords> got = readTableRows("\xEF\xBB\xBF#note\n  # indented, too\nrate\n0.1\n");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->records, (std::vector<std::vector<std::string>>{{"rate"}, {"0.1"}}));
  EXPECT_EQ(got->lines, (std::vector<int>{3, 4}));
}

TEST(ReadRowsTest, ComparesTheDeclaredUnitsWithTheExpectedOnes) {
  struct Case {
    const char* header;
    const char* expects;
    const char* err;
  };
  const Case cases[] = {
      {"# quorvelin table: 1\n# units: multiple\n", "rate",
       R"(the table declares units "multiple", but this input expects "rate")"},
      {"# quorvelin table: 1\n# units: multiple\n", "", ""},
      {"# quorvelin table: 1\n# units: multiple\n", "multiple", ""},
      {"", "rate", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + c.expects);
    rateTable t;
    t.units = c.expects;
    base::Result<tableRecords> got = t.readRows(std::string(c.header) + "sex,value\nM,1\n");
    if (*c.err != '\0') EXPECT_THAT(got, HasMessage(c.err));
    else EXPECT_THAT(got, IsOk());
  }
}

TEST(ReadRowsTest, PassesTheCSVReadersError) {
  EXPECT_THAT(readTableRows("a,b\n\"x,1\n"), HasMessage(testing::HasSubstr("extraneous or missing \" in quoted-field")));
}

// On a limit of 3 rows; the limits benchmark reads a table at the
// production limit.
TEST(ReadRowsTest, HoldsAHeaderAndItsLimitOfDataRows) {
  std::string data = "# a note\nrate\n1\n1\n1\n";
  base::Result<tableRecords> got = readTableRows(data, 3);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->records.size(), 4u);
  EXPECT_EQ(got->lines.back(), 5);
  data += "1\n";
  EXPECT_THAT(readTableRows(data, 3),
              HasMessage("rows = 4 is over the limit of 3 (split the table, or vary it by fewer columns)"));
}

}  // namespace
}  // namespace quorvelin::assumptions
