#include "assumptions/varying/varying_tables.h"

#include <gtest/gtest.h>

#include "assumptions/varying/ratetable.h"
#include "assumptions/varying/varying.h"
#include "testkit/temp_dir.h"
#include "yamlx/blank.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

struct Ref {
  rateTableFile Table;
  template <class V>
  void visitFields(V&& v) {
    v("table", Table);
  }
};

TEST(RateTableFile, FormsAndRefusals) {
  struct Case {
    std::string yaml, err, file;
  } cases[] = {
      {"table: ' rates.csv '", "", "rates.csv"},
      {"table: {file: rates.csv}", "", "rates.csv"},
      {"table: {zeta: 1, alpha: 2, file: x}",
       "unknown key \"alpha\" (a rate table takes file, columns, between, past_last_row and past_last_column)", ""},
      {"table: [a, b]", "takes a file, or {file, columns}, and no varies-by rules of its own: the table is what varies",
       ""},
      {"table: 12", "give the table's CSV file, or {file, columns}", ""},
      {"table: {columns: {SEG: state}}", "file: give the table's CSV file", ""},
      {"table: {file: ~, columns: {SEG: state}}", "file: give the table's CSV file", ""},
      {"table: {file: 12}", "file: give the table's CSV file", ""},
      {"table: {file: [a.csv]}", "file: give the table's CSV file", ""},
      {"table: {file: '   '}", "give the table's CSV file", ""},
      {"table: {file: x, columns: {SEG: 12}}", "columns: SEG: give an in-force field or attribute name", ""},
      {"table: {file: x, between: wave}", "between: between is step or interpolate, not \"wave\"", ""},
      {"table: {file: x, past_last_row: wrap}", "past_last_row \"wrap\" must be hold", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    Ref r;
    EXPECT_EQ(msg(yamlx::Decode(c.yaml, r)), c.err);
    if (c.err.empty()) {
      EXPECT_EQ(r.Table.File, c.file);
    }
  }
}

struct Block {
  Varying<double> Scalar;
  Varying<std::string> Label;
  Varying<std::vector<double>> Rates;
  template <class V>
  void visitFields(V&& v) {
    v("scalar", Scalar, {.blank = "1", .blankclass = "multiplicative"});
    v("label", Label);
    v("rates", Rates, {.blankclass = "rate"});
  }
};

struct Basis {
  Block Lapse;
  std::vector<Block> Items;
  std::map<std::string, Varying<double>> Named;
  template <class V>
  void visitFields(V&& v) {
    v("lapse", Lapse);
    v("items", Items);
    v("named", Named);
  }
};

class VaryingTables : public testkit::TempDirTest {
 protected:
  // Decodes the basis written at base.yaml, reads its tables and gives every
  // error and every pending table, one per line.
  std::string load(std::string_view yaml, Basis& b) {
    const std::string base = write("model/base.yaml", yaml);
    std::vector<base::Error> errs;
    if (base::Error e = yamlx::Decode(yaml, b)) errs.push_back(e);
    for (const base::Error& e : resolveTables(b, base)) errs.push_back(e);
    for (const base::Error& e : PendingTables(b)) errs.push_back(e);
    std::string out;
    for (const base::Error& e : errs) out += (out.empty() ? "" : "\n") + e.Message();
    return out;
  }
  static Policy person(Sex sex, int age, std::initializer_list<std::pair<const std::string, std::string>> attrs = {}) {
    Policy p;
    p.Sex = sex;
    p.IssueAge = age;
    p.PlanCode = "A";
    p.Attrs = MakeAttrs(attrs);
    return p;
  }
  static std::string at(const Varying<double>& v, const Policy& p) {
    base::Result<Resolved<double>> r = v.For(p);
    return r ? base::Sprintf("%v", **r) : r.error().Message();
  }
};

TEST_F(VaryingTables, FromTableRefusals) {
  struct Case {
    std::string value, err;
  } cases[] = {
      {"{from_table: '  '}", "lapse.scalar: from_table takes a file name"},
      {"{from_table: 12}", "lapse.scalar: from_table takes a file name"},
      {"{from_table: [a.csv]}", "lapse.scalar: from_table takes a file name"},
      {"{from_table: ~}", "lapse.scalar: from_table takes a file name"},
      {"{from_table: x.csv, apply: {times: 2}}",
       "lapse.scalar: apply must be a list of operators ([{times: x}, {plus: y}])"},
      {"{from_table: x.csv, apply: [{times: a}]}", "lapse.scalar: apply: times: the operand must be one number"},
      {"{from_table: x.csv, between: wave}", "lapse.scalar: between is step or interpolate, not \"wave\""},
      {"{from_table: x.csv, from_inforce: band}",
       "lapse.scalar: unknown key \"from_inforce\" with from_table (the keys are from_table, columns, between, "
       "past_last_row and past_last_column)"},
      {"{from_table: x.csv, columns: [a]}", "lapse.scalar: columns maps a table header to an in-force field or attribute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Basis b;
    EXPECT_EQ(msg(yamlx::Decode("lapse: {scalar: " + c.value + "}", b)), c.err);
  }
  Basis b;
  ASSERT_EQ(msg(yamlx::Decode("lapse: {scalar: {from_table: x.csv, columns: {SEG: 12}}}", b)), "");
  EXPECT_FALSE(b.Lapse.Scalar.IsSet());  // not set until its table is read
  EXPECT_EQ(b.Lapse.Scalar.fromTable->file.Columns.at("SEG"), "12");
}

TEST_F(VaryingTables, TablesLoadIntoRulesInTheirCombinationOrder) {
  // issue_age mapped under columns is a key column: the largest band a policy reaches comes first.
  write("model/rates.csv",
        "sex,issue_age,policy_year,rate\nF,0,1,0.01\nF,0,2,0.011\nF,40,1,0.02\nF,20,1,0.03\nM,0,1,0.5\n");
  Basis b;
  ASSERT_EQ(load("lapse: {rates: {from_table: rates.csv, columns: {issue_age: issue_age}, apply: [{times: 2}]}}", b),
            "");
  const Varying<std::vector<double>>& v = b.Lapse.Rates;
  EXPECT_EQ(v.path, "lapse.rates");
  auto at = [&](Sex sex, int age) { return base::Sprintf("%v", **v.For(person(sex, age))); };
  EXPECT_EQ(at(Sex::Female, 30), "[0.06]");
  EXPECT_EQ(at(Sex::Female, 45), "[0.04]");
  EXPECT_EQ(at(Sex::Female, 0), "[0.02 0.022]");
  EXPECT_EQ(at(Sex::Male, 70), "[1]");
  ASSERT_EQ(v.readTables().size(), 1u);
  EXPECT_EQ(v.readTables()[0]->loadedTable()->file, "rates.csv");
  EXPECT_EQ(v.Values().size(), 4u);
}

TEST_F(VaryingTables, UnitsComeFromTheFieldAndMustAgree) {
  write("model/scale.csv", "# quorvelin table: 1\n# units: rate\nvalue\n0.5\n");
  Basis b;
  EXPECT_EQ(load("lapse: {scalar: {from_table: scale.csv}}", b),
            "lapse.scalar scale.csv: the table declares units \"rate\", but this input expects \"multiple\"");
  write("model/list.csv", "# quorvelin table: 1\n# units: multiple\npolicy_year,rate\n1,0.5\n");
  Basis list;
  EXPECT_EQ(load("lapse: {rates: {from_table: list.csv}}", list),
            "lapse.rates list.csv: the table declares units \"multiple\", but this input expects \"rate\"");
  Basis ok;
  write("model/scale2.csv", "# quorvelin table: 1\n# units: multiple\nvalue\n0.5\n");
  EXPECT_EQ(load("lapse: {scalar: {from_table: scale2.csv}}", ok), "");
  EXPECT_EQ(at(ok.Lapse.Scalar, person(Sex::Male, 1)), "0.5");
}

TEST_F(VaryingTables, TextTablesAndTheirRefusals) {
  write("model/labels.csv", "plan,value\nA,gold\nB,silver\n");
  Basis b;
  ASSERT_EQ(load("lapse: {label: {from_table: labels.csv}}", b), "");
  EXPECT_EQ(**b.Lapse.Label.For(person(Sex::Male, 1)), "gold");
  Basis bad;
  EXPECT_EQ(load("lapse: {label: {from_table: labels.csv, apply: [{times: 2}]}}", bad),
            "lapse.label: times/plus apply to numbers; this key's table holds text");
  Basis missing;
  EXPECT_EQ(load("lapse: {scalar: {from_table: nowhere.csv}}", missing).substr(0, 14), "lapse.scalar: ");
}

TEST_F(VaryingTables, TextTablesGiveTheirCellsAsTheyStand) {
  // Operators are refused before the file is looked for.
  Basis ops;
  EXPECT_EQ(load("lapse: {label: {from_table: nowhere.csv, apply: [{times: 2}]}}", ops),
            "lapse.label: times/plus apply to numbers; this key's table holds text");

  write("model/flat.csv", "value\n Gold \n");
  Basis flat;
  ASSERT_EQ(load("lapse: {label: {from_table: flat.csv}}", flat), "");
  EXPECT_TRUE(flat.Lapse.Label.IsFlat());
  EXPECT_EQ(flat.Lapse.Label.Values(), std::vector<std::string>{"Gold"});

  write("model/plans.csv", "plan,value\nA,\nB,silver\n");
  Basis plans;
  ASSERT_EQ(load("lapse: {label: {from_table: plans.csv}}", plans), "");
  Policy p = person(Sex::Male, 50);
  EXPECT_EQ(**plans.Lapse.Label.For(p), "");  // a blank cell
  p.PlanCode = "B";
  EXPECT_EQ(**plans.Lapse.Label.For(p), "silver");
  p.PlanCode = "Z";  // no row: the empty text, no error
  EXPECT_EQ(**plans.Lapse.Label.For(p), "");
  EXPECT_FALSE(plans.Lapse.Label.Given(p)->has_value());

  // A text does not step along an index: the row at the lowest attained age serves every month.
  write("model/ages.csv", "plan,attained_age,value\nA,61,older\nA,60,old\n");
  Basis ages;
  ASSERT_EQ(load("lapse: {label: {from_table: ages.csv}}", ages), "");
  const Policy a = person(Sex::Male, 60);
  EXPECT_EQ(**ages.Lapse.Label.ForFrom(a, 0), "old");
  EXPECT_EQ(**ages.Lapse.Label.ForFrom(a, 120), "old");
}

TEST_F(VaryingTables, PendingTablesInListsAndMaps) {
  write("model/t.csv", "value\n0.5\n");
  Basis b;
  // Items are read in list order; a map value is a copy the loader does not reach.
  EXPECT_EQ(load("items: [{scalar: {from_table: t.csv}}, {scalar: 0.2}]\n"
                 "named: {b: {from_table: b.csv}, a: {from_table: a.csv}}",
                 b),
            "named.a: the table a.csv was not read\nnamed.b: the table b.csv was not read");
  EXPECT_EQ(at(b.Items[0].Scalar, person(Sex::Male, 1)), "0.5");
}

TEST_F(VaryingTables, TableMissesGiveTheBlankValueAndAreTallied) {
  write("model/sub/rates.csv", "sex,band,value\nF,3,0.01\n");
  Basis b;
  ASSERT_EQ(load("lapse: {scalar: {from_table: sub/rates.csv}}", b), "");
  Varying<double> v = b.Lapse.Scalar;
  const Policy hit = person(Sex::Female, 40, {{"band", "5"}});
  const Policy miss = person(Sex::Male, 40, {{"band", "5"}});
  EXPECT_EQ(at(v, hit), "0.01");
  EXPECT_EQ(at(v, miss), "0");
  EXPECT_FALSE(v.Given(miss)->has_value());
  EXPECT_EQ(**v.forBlank(1, miss), 1.0);
  std::vector<AttributeUse> uses = v.attributeUses();  // sex is a built-in field
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].Attribute, "band");
  EXPECT_TRUE(uses[0].Range);
  EXPECT_EQ(uses[0].Table, "sub/rates.csv");

  // The same table through two inputs is tallied once.
  Varying<double> copy = v;
  const tabled* tables[] = {&v, &copy};
  std::unique_ptr<TableMisses> tally = TableMisses::Of(tables);
  ASSERT_NE(tally, nullptr);
  EXPECT_FALSE(tally->Add("P1", hit));
  EXPECT_TRUE(tally->Add("P2", miss));
  EXPECT_EQ(tally->Notes(), std::vector<std::string>{
                                "rates.csv: 1 record has no row (sex M, band 5); it ran at the default."});
  Policy blankBand = miss;
  blankBand.Attrs = MakeAttrs({});
  EXPECT_TRUE(tally->Add("P3", blankBand));
  EXPECT_EQ(tally->Notes(), std::vector<std::string>{"rates.csv: 2 records have no row (sex M, band 5: 1; sex M, "
                                                     "band (blank): 1); they ran at the default."});
}

TEST(TableMiss, NotesCountCombinationsAndKeepFourIdentifiers) {
  tableMiss m;
  for (int i = 0; i < 7; ++i) m.add(base::Sprintf("k %d", i), "id");
  EXPECT_EQ(m.note("t/a.csv", "record", "records"),
            "a.csv: 7 records have no row (k 0: 1; k 1: 1; k 2: 1; k 3: 1; k 4: 1; and 2 more combinations); they "
            "ran at the default.");
  tableMiss six;
  for (int i = 0; i < 6; ++i) six.add(base::Sprintf("k %d", i), "id");
  EXPECT_NE(six.note("a.csv", "record", "records").find("and 1 more combination)"), std::string::npos);
  tableMiss one;
  for (int i = 0; i < 6; ++i) one.add("", base::Sprintf("P%d", i));
  EXPECT_EQ(one.note("", "record", "records"), ".: 6 records have no row (every record); they ran at the default.");
  EXPECT_EQ(one.ids.at("").size(), 4u);
}

// On a limit of 3 rows; the limits benchmark loads a table one row over
// the production limit.
TEST_F(VaryingTables, RowLimitNamesTheTable) {
  write("model/big.csv", "band,value\n1,0.5\n1,0.5\n1,0.5\n1,0.5\n");  // one row over the limit
  pendingTable t;
  t.key = "lapse.scalar";
  t.file.File = "big.csv";
  t.maxRows = 3;
  base::Result<loadedCombos> got = readCombos(t, path("model/base.yaml"), true, false, true);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(),
            "lapse.scalar big.csv: rows = 4 is over the limit of 3 (split the table, or vary it by fewer columns)");
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

struct OverTime {
  Varying<std::vector<double>> Rates;
  template <class V>
  void visitFields(V&& v) {
    v("rates", Rates, {.index_scope = "policy"});
  }
};

class VaryingGrids : public testkit::TempDirTest {
 protected:
  std::string load(std::string_view csv, std::string_view settings, OverTime& o) {
    write("m/t.csv", csv);
    const std::string yaml = base::Sprintf("rates: {from_table: t.csv%s}", settings);
    std::string out = msg(yamlx::Decode(yaml, o));
    for (const base::Error& e : resolveTables(o, path("m/base.yaml"))) out += e.Message();
    return out;
  }
};

TEST_F(VaryingGrids, CalendarYearsStepEvenWhenInterpolating) {
  // Interpolation runs along the attained age only; calendar years step.
  OverTime o;
  ASSERT_EQ(load("attained_age,calendar_year,rate\n40,2020,0.01\n40,2022,0.03\n45,2020,0.02\n45,2022,0.04\n",
                 ", between: interpolate", o),
            "");
  Policy p;
  p.IssueAge = 40;
  p.Clock.Start = 2021 * 12;  // issued in January 2021, projected from then
  std::vector<double> got = **o.Rates.For(p);
  ASSERT_EQ(got.size(), 151u);
  EXPECT_EQ(got[0], 0.01);  // 2021 reads 2020
  EXPECT_NEAR(got[1], 0.032, 1e-15);  // age 41 in 2022
  EXPECT_EQ(got[150], 0.04);
  p.IssueAge = 42;
  EXPECT_NEAR((**o.Rates.For(p))[0], 0.014, 1e-15);
  p.Clock.Start = 2010 * 12;
  EXPECT_NEAR((**o.Rates.For(p))[0], 0.014, 1e-15);  // years before the table read its first column
}

TEST_F(VaryingGrids, ViewsAndTailsAreWindowsOfOneList) {
  // 100 calendar years: 251 anniversary views over one padded list of 401
  // numbers, not 251 lists of 151.
  std::string csv = "calendar_year,rate\n";
  for (int y = 0; y < 100; ++y) csv += base::Sprintf("%d,%d\n", 2000 + y, y + 1);
  OverTime years;
  ASSERT_EQ(load(csv, "", years), "");
  const NumberViews& views = years.Rates.rules->front().ages;
  ASSERT_EQ(views.size(), 251u);
  EXPECT_EQ(views.heldNumbers(), 401u);
  EXPECT_EQ(views.window(152).data(), views.window(151).data() + 1);
  Policy p;
  p.Clock.Start = 2050 * 12;
  std::vector<double> got = **years.Rates.For(p);
  ASSERT_EQ(got.size(), 151u);
  EXPECT_EQ(got[0], 51);    // 2050
  EXPECT_EQ(got[49], 100);  // 2099
  EXPECT_EQ(got[150], 100);  // past the table: its last year
  p.Clock.Start = 1990 * 12;
  EXPECT_EQ((**years.Rates.For(p))[0], 1);  // before the table: its first year

  // By attained age: 151 lists, each the tail of one list of 151 from its age.
  OverTime ages;
  ASSERT_EQ(load("attained_age,rate\n0,0.01\n150,0.02\n", "", ages), "");
  const NumberViews& tails = ages.Rates.rules->front().ages;
  ASSERT_EQ(tails.size(), 151u);
  EXPECT_EQ(tails.heldNumbers(), 151u);
  EXPECT_EQ(tails.window(0).size(), 151u);
  EXPECT_EQ(tails.window(150).size(), 1u);
  EXPECT_EQ(tails.window(150).data(), tails.window(0).data() + 150);
  p.IssueAge = 150;
  EXPECT_EQ(**ages.Rates.For(p), std::vector<double>{0.02});
}

TEST_F(VaryingGrids, AttainedAgesInterpolate) {
  OverTime o;
  ASSERT_EQ(load("attained_age,rate\n40,0.01\n45,0.02\n", ", between: interpolate", o), "");
  Policy p;
  p.IssueAge = 42;
  std::vector<double> got = **o.Rates.For(p);
  EXPECT_NEAR(got[0], 0.014, 1e-15);
  EXPECT_EQ(got[3], 0.02);
  p.IssueAge = 39;
  EXPECT_EQ((**o.Rates.For(p))[0], 0.01);
  OverTime step;
  ASSERT_EQ(load("attained_age,rate\n40,0.01\n45,0.02\n", "", step), "");
  p.IssueAge = 42;
  EXPECT_EQ((**step.Rates.For(p))[0], 0.01);
}

TEST_F(VaryingGrids, ContinueByAttainedAgeReadsDownTheDiagonal) {
  std::string csv = "issue_age,policy_year,rate\n";
  for (int age = 40; age <= 42; ++age)
    for (int year = 1; year <= 10; ++year) csv += base::Sprintf("%d,%d,%d\n", age, year, age * 100 + year);
  OverTime o;
  ASSERT_EQ(load(csv, ", past_last_column: continue_by_attained_age", o), "");
  Policy p;
  p.IssueAge = 40;
  std::vector<double> got = **o.Rates.For(p);
  EXPECT_EQ(got[9], 4010);   // policy year 10
  EXPECT_EQ(got[11], 4210);  // policy year 12: issue age 42, year 10
  EXPECT_EQ(got[20], 4210);  // no row further on: the last row's
  // The grid's 30 numbers are held once, in the rule's list: the grid
  // read at anniversaries keeps no copy of its own.
  const rule<std::vector<double>>& r = o.Rates.rules->front();
  ASSERT_NE(r.grid, nullptr);
  EXPECT_TRUE(r.grid->anniversary);
  EXPECT_EQ(r.value.size(), 30u);
  EXPECT_TRUE(r.grid->rows.empty());
  // Converted, a list that is still the whole grid stays its one copy; one
  // that is not gives the grid its numbers back, so every policy reads the
  // same values either way.
  struct Case {
    std::function<base::Outcome<std::vector<double>>(const std::vector<double>&)> f;
    size_t gridRows;
  } cases[] = {
      {[](const std::vector<double>& xs) { return xs; }, 0},
      {[](const std::vector<double>& xs) { return std::vector<double>{xs.front()}; }, 30},
  };
  for (const Case& c : cases) {
    auto [converted, err] = mapVarying<std::vector<double>, std::vector<double>>(c.f, o.Rates);
    ASSERT_FALSE(err);
    EXPECT_EQ(converted.rules->front().grid->rows.size(), c.gridRows);
    EXPECT_EQ(**converted.For(p), got);
  }
}

TEST_F(VaryingGrids, GridRefusals) {
  OverTime twice;
  EXPECT_EQ(load("issue_age,policy_year,rate\n40,1,0.1\n40,1,0.2\n", "", twice),
            "rates t.csv: issue_age 40, policy_year 1 is given twice (lines 2 and 3)");
  OverTime gap;
  EXPECT_EQ(load("issue_age,policy_year,rate\n40,1,0.1\n40,2,0.1\n45,1,0.1\n", "", gap),
            "rates t.csv: no row for issue_age 45, policy_year 2: the index columns must form a full grid (every "
            "issue_age with every policy_year)");
}

TEST(AnniversaryView, ATableThatStartsLaterIsReadFromItsFirstYear) {
  Policy p;
  p.Clock.Start = 2026 * 12 + 5;
  p.Clock.Duration = 0;
  EXPECT_EQ(anniversaryView(kindCalendarYear, 2030, 200, 0, p), 147u);
  EXPECT_EQ(anniversaryView(kindCalendarYear, 2030, 100, 0, p), 99u);  // held to the views there are
  // Origins before year 0 floor towards minus infinity.
  p.Clock.Start = 0;
  p.Clock.Duration = 13;
  EXPECT_EQ(clockOrigin(kindCalendarYear, p), -13);
  EXPECT_EQ(anniversaryView(kindCalendarYear, -2, 200, 0, p), 151u);
}

TEST(VaryingResolve, AGridReadAtAnniversariesNeedsAListType) {
  Varying<double> v;
  v.path = "lapse.scalar";
  auto grid = std::make_shared<gridIndex>();
  grid->anniversary = true;
  grid->rows = RepeatingVector({1, 2});
  auto rules = std::make_shared<std::vector<rule<double>>>(1);
  (*rules)[0].grid = grid;
  v.rules = rules;
  EXPECT_EQ(msg(v.For(Policy{}).error()), "lapse.scalar: a table by two indexes is read here as a list by policy year only");
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST(ListIndexFor, MonthlyGridsAndPlainLists) {
  Varying<std::vector<double>> v;
  auto rules = std::make_shared<std::vector<rule<std::vector<double>>>>(2);
  (*rules)[0].when.plans = {"G"};
  auto grid = std::make_shared<gridIndex>();
  grid->kinds = {kindAttainedAge, kindPolicyYear};
  grid->first = {40, 1};
  grid->cols = 4;
  (*rules)[0].grid = grid;
  (*rules)[0].value = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  (*rules)[1].value = {0.5};
  v.rules = rules;
  Policy p;
  p.IssueAge = 42;
  EXPECT_EQ(ListIndexFor(v, p), ListIndex{});  // no grid: by policy year
  p.PlanCode = "G";
  EXPECT_EQ(ListIndexFor(v, p), (ListIndex{.shift = 0, .off = 2, .shift2 = 0, .off2 = 0, .cols = 4}));
  std::vector<ListRun> runs = ListRuns(v);
  ASSERT_EQ(runs.size(), 3u + 4u + 1u);
  EXPECT_EQ(runs[0].Values, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(runs[0].Along, "policy year");
  EXPECT_EQ(runs[3].Values, (std::vector<double>{1, 5, 9}));
  EXPECT_EQ(runs[3].Along, "attained age");
  EXPECT_EQ(runs[7].Along, "");
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

class RuleTables : public testkit::TempDirTest {
 protected:
  std::string load(std::string_view yaml, Basis& b) {
    const std::string base = write("m/base.yaml", yaml);
    std::string out = msg(yamlx::Decode(yaml, b));
    if (!out.empty()) return out;  // a file that fails to decode reads no table
    for (const base::Error& e : resolveTables(b, base)) out += (out.empty() ? "" : "\n") + e.Message();
    for (const base::Error& e : PendingTables(b)) out += (out.empty() ? "" : "\n") + e.Message();
    return out;
  }
  static std::string at(const Varying<double>& v, Sex sex, std::string plan, std::string band = "") {
    Policy p;
    p.Sex = sex;
    p.PlanCode = std::move(plan);
    p.Attrs = MakeAttrs({{"band", band}});
    base::Result<Resolved<double>> r = v.For(p);
    return r ? base::Sprintf("%v", **r) : r.error().Message();
  }
};

TEST_F(RuleTables, AFemaleRuleKeepsFemaleRowsAndAClosingRule) {
  write("m/rates.csv", "sex,plan,value\nF,A,0.1\nM,A,0.2\nF,B,0.3\n");
  Basis b;
  ASSERT_EQ(load("lapse:\n  scalar:\n    - {plan: [A, C], value: 9}\n    - {sex: F, from_table: rates.csv}\n"
                 "    - {value: 5}\n",
                 b),
            "");
  const Varying<double>& v = b.Lapse.Scalar;
  ASSERT_EQ(v.rules->size(), 5u);  // the plain rule, two female rows, the closing rule, the last rule
  EXPECT_EQ(at(v, Sex::Female, "B"), "0.3");
  EXPECT_EQ(at(v, Sex::Male, "B"), "5");
  EXPECT_EQ(at(v, Sex::Female, "D"), "0");  // the closing rule: the input's blank value, here none
  EXPECT_TRUE(v.rowMiss(Policy{.Sex = Sex::Female, .PlanCode = "D"}));
  EXPECT_EQ(**v.forBlank(1, Policy{.Sex = Sex::Female, .PlanCode = "D"}), 1.0);
  EXPECT_FALSE(v.Given(Policy{.Sex = Sex::Female, .PlanCode = "D"})->has_value());
  EXPECT_EQ(v.Values(), (std::vector<double>{9, 0.1, 0.3, 5}));  // the closing rule gives no value

  std::vector<const tabled*> tables = v.readTables();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_FALSE(tables[0]->matchesAny(Policy{.Sex = Sex::Female, .PlanCode = "D"}));
  EXPECT_TRUE(tables[0]->matchesAny(Policy{.Sex = Sex::Female, .PlanCode = "A"}));  // the plain rule first
  EXPECT_TRUE(tables[0]->matchesAny(Policy{.Sex = Sex::Male, .PlanCode = "D"}));
  std::unique_ptr<TableMisses> tally = TableMisses::Of(tables);
  EXPECT_TRUE(tally->Add("P1", Policy{.Sex = Sex::Female, .PlanCode = "D"}));
  EXPECT_EQ(tally->Notes(),
            std::vector<std::string>{"rates.csv: 1 record has no row (sex F, plan_code D); it ran at the default."});
}

TEST_F(RuleTables, ATextRuleTableMissGivesTheEmptyTextBeforeLaterRules) {
  write("m/labels.csv", "sex,plan,value\nF,A,gold\nM,A,clash\nF,B,silver\n");
  Basis b;
  ASSERT_EQ(load("lapse:\n  label:\n    - {plan: C, value: first}\n    - {sex: F, from_table: labels.csv}\n"
                 "    - {value: last}\n",
                 b),
            "");
  const Varying<std::string>& v = b.Lapse.Label;
  // [first, the two female rows with sex F joined, the closing rule, last]: the male row contradicts the rule.
  ASSERT_EQ(v.rules->size(), 5u);
  EXPECT_EQ(v.Values(), (std::vector<std::string>{"first", "gold", "silver", "last"}));
  auto text = [&](Sex sex, std::string plan) {
    Policy p;
    p.Sex = sex;
    p.PlanCode = std::move(plan);
    base::Result<Resolved<std::string>> r = v.For(p);
    return r ? **r : r.error().Message();
  };
  EXPECT_EQ(text(Sex::Female, "B"), "silver");
  EXPECT_EQ(text(Sex::Female, "C"), "first");
  EXPECT_EQ(text(Sex::Male, "A"), "last");
  EXPECT_EQ(text(Sex::Female, "D"), "");  // no row, though the last rule would match
  EXPECT_FALSE(v.Given(Policy{.Sex = Sex::Female, .PlanCode = "D"})->has_value());
  EXPECT_EQ(*v.Given(Policy{.Sex = Sex::Male, .PlanCode = "D"}).value(), "last");
}

TEST_F(RuleTables, ConditionsMeetTheRowsOrClash) {
  write("m/rates.csv", "band,value\n1,0.1\n5,0.2\n");
  Basis clash;
  EXPECT_EQ(load("lapse: {scalar: [{band: 3, from_table: rates.csv}, {value: 1}]}", clash),
            "lapse.scalar rule 1: rates.csv: band is a condition of the rule and a number column of its table\n"
            "lapse.scalar rule 1: the table rates.csv was not read");
  EXPECT_EQ(clash.Lapse.Scalar.rules->size(), 2u);  // as decoded

  write("m/text.csv", "band,value\nx,0.1\n");
  Basis range;
  EXPECT_EQ(load("lapse: {scalar: [{band: {at_least: 2}, from_table: text.csv}]}", range),
            "lapse.scalar rule 1: text.csv: band is a range of the rule and a column of its table\n"
            "lapse.scalar rule 1: the table text.csv was not read");

  Basis ranges;
  ASSERT_EQ(load("lapse: {scalar: [{band: {at_most: 4}, from_table: rates.csv}]}", ranges), "");
  EXPECT_EQ(at(ranges.Lapse.Scalar, Sex::Male, "A", "4"), "0.1");  // band 5 and up cannot meet at most 4
  EXPECT_EQ(ranges.Lapse.Scalar.rules->size(), 2u);
}

TEST_F(RuleTables, RefusalsAndUnreadTables) {
  Basis empty;
  EXPECT_EQ(load("lapse: {scalar: [{from_table: ''}]}", empty), "rule 1: from_table takes a file name");
  Basis number;
  EXPECT_EQ(load("lapse: {scalar: [{from_table: 12}]}", number), "rule 1: from_table takes a file name");
  Basis between;
  EXPECT_EQ(load("lapse: {scalar: [{from_table: a.csv, between: linear}]}", between),
            "rule 1: lapse.scalar: between is step or interpolate, not \"linear\"");
  Basis value;
  EXPECT_EQ(load("lapse: {scalar: [{from_table: a.csv, value: 1}]}", value),
            "rule 1: give from_table alone: not with value, from_inforce or default");
  Basis two;
  std::string got = load("lapse: {scalar: [{plan: A, from_table: a.csv}, {plan: B, from_table: b.csv}]}", two);
  EXPECT_EQ(base::Count(got, "\n"), 3) << got;
  EXPECT_NE(got.find("lapse.scalar rule 2: the table b.csv was not read"), std::string::npos) << got;
}

TEST(AndMatch, IntersectsConditions) {
  match rule;
  rule.ageMin = 40;
  rule.ageMax = 60;
  rule.plans = {"A", "B"};
  match row;
  row.ageMin = 55;
  row.ageMax = INT_MAX;
  row.plans = {"B"};
  match out;
  ASSERT_TRUE(andMatch(rule, row, out).ok);
  EXPECT_EQ(out.ageMin, 55);
  EXPECT_EQ(out.ageMax, 60);
  EXPECT_EQ(out.plans, std::vector<std::string>{"B"});
  row.plans = {"C"};
  EXPECT_FALSE(andMatch(rule, row, out).ok);
  EXPECT_EQ(both({}, {"x"}), (std::pair<std::vector<std::string>, bool>{{"x"}, true}));
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST(LoadRateTableReading, ListsOfRatesWithinZeroAndOne) {
  testkit::TempDir d;
  d.write("m/lapse.csv", "plan,policy_year,rate\nA,1,0.1\nA,2,0.05\n");
  d.write("m/bad.csv", "policy_year,rate\n1,1.5\n");
  const std::string base = d.path("m/basis.yaml");
  rateTableFile f;
  f.File = "lapse.csv";
  base::Result<Varying<std::vector<double>>> v = loadRateTableReading(base, f, "lapse.rates_table", {}, false);
  ASSERT_TRUE(v) << v.error().Message();
  EXPECT_EQ(v->path, "lapse.rates_table");
  EXPECT_EQ(**v->For(Policy{.PlanCode = "A"}), (std::vector<double>{0.1, 0.05}));
  f.File = "bad.csv";
  v = loadRateTableReading(base, f, "lapse.rates_table", {}, false);
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().Message().find("outside [0, 1]"), std::string::npos) << v.error().Message();
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST(NumericFieldsOfInputs, AnInputIsWalkedThroughItsValueType) {
  std::vector<std::string> got;
  for (const yamlx::NumericField& f : yamlx::NumericFields<Basis>())
    got.push_back(base::Sprintf("%s %t %s %s", f.Key, f.List, f.Value, f.Class));
  EXPECT_EQ(got, (std::vector<std::string>{"lapse.scalar false 1 multiplicative", "lapse.rates true  rate",
                                           "items[].scalar false 1 multiplicative", "items[].rates true  rate",
                                           "named true  "}));  // a map of inputs holds several
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

TEST(FieldIndexesOfInputs, ListInputsAndTableReferencesAreReadOverTime) {
  const base::FieldTable& block = base::fieldTable<Block>();
  EXPECT_EQ(FieldIndexes(*block.find("rates")),
            (std::vector<std::string>{"policy_year", "attained_age", "calendar_year", "projection_year", "issue_age"}));
  EXPECT_TRUE(FieldIndexes(*block.find("scalar")).empty());
  EXPECT_EQ(FieldIndexes(*base::fieldTable<Ref>().find("table")).size(), 5u);
}

}  // namespace
}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {
namespace {

struct Optional {
  std::optional<Varying<double>> Scale;
  template <class V>
  void visitFields(V&& v) {
    v("scale", Scale, {.blankclass = "rate"});
  }
};

TEST(ResolveTables, DeclaresOntoAnInputHeldInAnOptional) {
  testkit::TempDir d;
  d.write("m/t.csv", "# quorvelin table: 1\n# units: multiple\nvalue\n2\n");
  Optional o;
  ASSERT_EQ(msg(yamlx::Decode("scale: {from_table: t.csv}", o)), "");
  std::vector<base::Error> errs = resolveTables(o, d.path("m/b.yaml"));
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(msg(errs[0]), "scale t.csv: the table declares units \"multiple\", but this input expects \"rate\"");
}

}  // namespace
}  // namespace quorvelin::assumptions
