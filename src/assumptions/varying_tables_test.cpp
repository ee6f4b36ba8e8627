#include "assumptions/varying_tables.h"

#include <gtest/gtest.h>

#include "assumptions/ratetable.h"
#include "assumptions/varying.h"
#include "testkit/temp_dir.h"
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
      {"table: {columns: {SEG: state}}", "give the table's CSV file", ""},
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
  // issue_age is a key column of a list input: the largest band a policy reaches comes first.
  write("model/rates.csv",
        "sex,issue_age,policy_year,rate\nF,0,1,0.01\nF,0,2,0.011\nF,40,1,0.02\nF,20,1,0.03\nM,0,1,0.5\n");
  Basis b;
  ASSERT_EQ(load("lapse: {rates: {from_table: rates.csv, apply: [{times: 2}]}}", b), "");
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
  std::vector<AttributeUse> uses = tableUses(*v.table);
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

TEST_F(VaryingTables, RowLimitNamesTheTable) {
  std::string csv = "band,value\n";
  csv.reserve(12 * 1000002);
  for (int i = 0; i <= 1000000; ++i) csv += "1,0.5\n";  // one row over the limit
  write("model/big.csv", csv);
  Basis b;
  EXPECT_EQ(load("lapse: {scalar: {from_table: big.csv}}", b),
            "lapse.scalar big.csv: rows = 1000001 is over the limit of 1000000 (split the table, or vary it by fewer "
            "columns)");
  EXPECT_FALSE(b.Lapse.Scalar.IsSet());
}

}  // namespace
}  // namespace quorvelin::assumptions
