#include "assumptions/varying/standard_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;

// The table read from `csv` as the file div.csv.
base::Result<stdTable> parse(const stdSpec& spec, std::string_view csv, std::string_view between = "",
                             std::string_view pastColumn = "", std::string_view pastRow = "") {
  return parseStandardBetween("div.csv", csv, spec, between, pastColumn, pastRow);
}

// A copy of the one grid of a table that has no key columns.
stdGrid only(const base::Result<stdTable>& t) {
  EXPECT_THAT(t, IsOk());
  if (!t) return {};
  EXPECT_EQ(t->grids.size(), 1u);
  return *t->grids.at(0);
}

// Rows for issue ages `ages` × policy years 1 to `years`; cell (a, y) = a + y / 100.
std::string ageYearRows(std::initializer_list<int> ages, int years, std::string_view pre = "") {
  std::string s = std::string(pre) + "issue_age,policy_year,rate\n";
  for (int a : ages)
    for (int y = 1; y <= years; y++) s += base::Sprintf("%d,%d,%v\n", a, y, a + y / 100.0);
  return s;
}

TEST(StandardFilesTest, FillsTheGridBetweenGivenRows) {
  const stdSpec& scale = stdSpecs().scale;  // issue_age and policy_year, both stop
  const std::string csv = ageYearRows({20, 30, 40}, 10);
  base::Result<stdTable> step = parse(scale, csv);
  const stdGrid g = only(step);
  EXPECT_FALSE(g.alternative);
  struct Case {
    const char* name;
    int x, y;
    double value;
    int outside;
  };
  const Case cases[] = {
      {"35 reads the row of 30", 35, 4, 30.04, -1},
      {"45 is outside", 45, 4, 0, 0},
      {"15 is outside", 15, 4, 0, 0},
      {"policy year 11 is outside", 30, 11, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(g.at(c.x, c.y).value, c.value);
    EXPECT_EQ(g.at(c.x, c.y).outside, c.outside);
  }
  const stdGrid held = only(parse(scale, csv, "", "", "hold"));
  EXPECT_DOUBLE_EQ(held.at(45, 4).value, 40.04);
  EXPECT_EQ(held.at(15, 4).outside, 0);
  const stdGrid interp = only(parse(scale, csv, "interpolate"));
  EXPECT_DOUBLE_EQ(interp.at(35, 4).value, 35.04);  // halfway between 30.04 and 40.04
  EXPECT_DOUBLE_EQ(interp.at(32, 4).value, 30.04 + 0.2 * 10);

  // Policy years that start at 3 are filled from policy year 1.
  const stdGrid late = only(parse(scale, "issue_age,policy_year,rate\n40,3,0.5\n40,4,0.7\n"));
  EXPECT_EQ(late.ax[1].first, 1);
  EXPECT_EQ(late.ax[1].n, 4);
  EXPECT_DOUBLE_EQ(late.at(40, 1).value, 0.5);
  EXPECT_DOUBLE_EQ(late.at(40, 2).value, 0.5);
  EXPECT_DOUBLE_EQ(late.at(40, 4).value, 0.7);

  // A file without the policy_year column: every policy year reads the same.
  const stdGrid byAge = only(parse(scale, "issue_age,rate\n30,1\n40,2\n"));
  EXPECT_EQ(byAge.ax[1].kind, "policy_year");
  EXPECT_EQ(byAge.ax[1].n, 0);
  EXPECT_DOUBLE_EQ(byAge.at(40, 17).value, 2);
}

TEST(StandardFilesTest, SurrenderChargesAndContinuationByAttainedAge) {
  const stdGrid sc = only(parse(stdSpecs().sc, ageYearRows({30, 40, 80}, 10)));
  EXPECT_DOUBLE_EQ(sc.at(50, 11).value, 0);
  EXPECT_EQ(sc.at(50, 11).outside, -1);
  EXPECT_EQ(sc.at(90, 3).outside, 0);

  std::string rows = "issue_age,policy_year,rate\n";
  for (int a = 30; a <= 60; a++)
    for (int y = 1; y <= 15; y++) rows += base::Sprintf("%d,%d,%v\n", a, y, a + y / 100.0);
  const stdGrid cont = only(parse(stdSpecs().premiumRate, rows, "", "continue_by_attained_age"));
  EXPECT_TRUE(cont.continueByAge);
  EXPECT_TRUE(cont.alternative);
  EXPECT_DOUBLE_EQ(cont.at(40, 20).value, 45.15);
  EXPECT_DOUBLE_EQ(cont.at(58, 20).value, 60.15);
}

TEST(StandardFilesTest, FlatRatesFillTheDeclaredRanges) {
  const standardSpecs& s = stdSpecs();
  base::Result<stdTable> flat = readStandard(" 2.5", s.scale);
  const stdGrid g = only(flat);
  EXPECT_EQ(flat->tab->file, " 2.5");
  EXPECT_DOUBLE_EQ(g.at(120, 121).value, 2.5);
  EXPECT_DOUBLE_EQ(g.at(0, 1).value, 2.5);
  EXPECT_EQ(g.at(121, 1).outside, 0);
  EXPECT_EQ(g.at(40, 122).outside, 1);
  EXPECT_TRUE(flat->whens.at(0).none());
  struct Case {
    const stdSpec* spec;
    const char* ref;
    const char* err;
  };
  const Case cases[] = {
      {&s.improvement, "0.01", "improvement scale 0.01: give a table file"},
      {&s.premiumRate, std::string_view("12.5\0interpolate", 16).data(),
       "premium rate table 12.5: a flat rate has no rows for the selected table rule"},
      {&s.corridor, "0.9", "corridor table 0.9: rate 0.9 is outside the table's bounds (at least 1)"},
      {&s.premiumRate, "missing.csv", "missing.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const std::string_view ref(c.ref, std::string_view(c.ref) == "12.5" ? 16 : std::string_view(c.ref).size());
    EXPECT_THAT(readStandard(ref, *c.spec), HasMessage(HasSubstr(c.err)));
  }
}

TEST(StandardFilesTest, RefusesBadFiles) {
  const standardSpecs& s = stdSpecs();
  stdSpec oneIndex = s.bonusCV;  // one index column, not widened by the policy's indexes
  oneIndex.policyIndexes = false;
  struct Case {
    const stdSpec* spec;
    const char* csv;
    const char* err;
  };
  const Case cases[] = {
      {&s.scale, "issue_age,1,2,3\n20,1,2,3\n",
       "dividend scale div.csv uses the old layout: give its rows as issue_age, policy_year and rate columns (any key "
       "columns, such as sex, first)"},
      {&s.scale, "issue_age,policy_year,value\n20,1,2\n",
       "dividend scale div.csv uses the old layout: give its rows as issue_age, policy_year and rate columns (any key "
       "columns, such as sex, first)"},
      {&s.bonusCV, "\xEF\xBB\xBF" "attained_age,1,2\n20,1,1\n",
       "bonus cash value table div.csv uses the old layout: give its rows as years_to_maturity or attained_age, and "
       "rate columns (any key columns, such as sex, first)"},
      {&s.improvement, "attained_age,calendar_year,rate\n60,2020,1\n60,2021,-1\n",
       "improvement scale div.csv line 2: rate 1 is outside the table's bounds (a decimal between -1 and 1)\n"
       "improvement scale div.csv line 3: rate -1 is outside the table's bounds (a decimal between -1 and 1)"},
      {&s.improvement, "sex,smoker,attained_age,rate\nM,NS,60,0.01\n",
       "improvement scale div.csv: column smoker: this table varies by sex only (vary the input itself by other "
       "fields)"},
      {&s.corridor, "attained_age,rate\n40,2.5\n41,0.9\n",
       "corridor table div.csv line 3: rate 0.9 is outside the table's bounds (at least 1)"},
      {&s.premiumRate, "sex,smoker,rate\nM,NS,1\nM,NS,2\n",
       "premium rate table div.csv (sex M, smoker NS): given twice (lines 2 and 3)"},
      {&s.scale, "issue_age,policy_year,rate\n20,1,1\n20,2,1\n30,1,1\n",
       "dividend scale div.csv: no row for issue_age 30, policy_year 2: the index columns must form a full grid "
       "(every issue_age with every policy_year)"},
      {&s.scale, "issue_age,policy_year,rate\n20,1,1\n20,1,2\n",
       "dividend scale div.csv: issue_age 20, policy_year 1 is given twice (lines 2 and 3)"},
      {&oneIndex, "years_to_maturity,attained_age,rate\n1,40,0.5\n",
       "bonus cash value table div.csv: give one index column, years_to_maturity or attained_age"},
      {&s.scale, "# quorvelin table: 1\n# units: rate\nissue_age,policy_year,rate\n20,1,1\n",
       "dividend scale div.csv: the table declares units \"rate\", but this input expects \"per 1,000\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    EXPECT_THAT(parse(*c.spec, c.csv), HasMessage(c.err));
  }
}

TEST(StandardFilesTest, KeyedTablesAreTypedPerBlock) {
  base::Result<stdTable> t = parse(stdSpecs().premiumRate, "sex,smoker,rate\nM,NS,1\nF,NS,2\nM,S,3\n");
  ASSERT_THAT(t, IsOk());
  ASSERT_EQ(t->grids.size(), 3u);
  EXPECT_DOUBLE_EQ(t->grids[1]->at(70, 9).value, 2);  // one rate per block, every age and year
  // Typed as the block's single cell; keyed, a policy reads its block.
  const std::function<base::Result<double>(const std::shared_ptr<const stdGrid>&)> build =
      [](const std::shared_ptr<const stdGrid>& g) -> base::Result<double> { return g->cells.at(0); };
  std::shared_ptr<const stdKeyed<double>> keyed;
  const std::function<double(std::shared_ptr<const stdKeyed<double>>)> head =
      [&](std::shared_ptr<const stdKeyed<double>> k) {
        keyed = std::move(k);
        return -1.0;
      };
  base::Result<double> typed = standardOf<double>(*t, build, 0, head);
  ASSERT_THAT(typed, IsOk());
  EXPECT_EQ(*typed, -1);
  ASSERT_NE(keyed, nullptr);
  Policy p;
  p.Sex = Sex::Female;
  p.Smoker = "nonsmoker";
  EXPECT_EQ(keyed->For(p), 2);
  p.Smoker = "";
  EXPECT_EQ(keyed->For(p), 0);  // no block: the blank value
  EXPECT_FALSE(keyed->matchesAny(p));
  ASSERT_EQ(keyed->builtins().size(), 2u);
  EXPECT_EQ(keyed->builtins()[1].Attribute, "smoker");
  EXPECT_EQ(keyed->builtins()[1].Key, "premium rate table");

  base::Result<stdTable> plain = parse(stdSpecs().premiumRate, "rate\n4\n");
  base::Result<double> value = standardOf<double>(*plain, build, 0, head);
  EXPECT_EQ(value.value(), 4);
}

TEST(StandardFilesTest, LoadsAStandardTableForThePages) {
  testkit::TempDir d;
  const std::string path = d.write("rates.csv", ageYearRows({20, 40}, 2));
  EXPECT_THAT(LoadStandardTable("lapse.rates", path, ""), HasMessage("lapse.rates does not read a standard table"));
  EXPECT_THAT(LoadStandardTable("premium.rate_table", path, "Step"),
              HasMessage("premium.rate_table: between is step or interpolate, not \"Step\""));
  base::Result<RateTable> t = LoadStandardTable("premium.rate_table", path + std::string("\0hold", 5), "interpolate");
  ASSERT_THAT(t, IsOk());
  const auto* keyed = dynamic_cast<const stdKeyed<std::shared_ptr<const stdGrid>>*>(t->Table.get());
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->loadedTable()->between, "interpolate");
  EXPECT_DOUBLE_EQ(keyed->vals.at(0)->at(30, 2).value, 30.02);
}

// A typed table that may be keyed, and a block that holds one.
struct bandRates {
  std::shared_ptr<const stdKeyed<double>> keyed;
  std::vector<const stdTabled*> standardTables() const {
    if (!keyed) return {};
    return {keyed.get()};
  }
};
struct bandedPremium {
  double load = 0;
  std::shared_ptr<const bandRates> rates;
  template <class V>
  void visitFields(V&& v) {
    v("load", load);
    v("rates", rates);
  }
};

TEST(StandardFilesTest, AnInputListsTheKeyedTablesItsRulesHold) {
  base::Result<stdTable> t = parse(stdSpecs().premiumRate, "band,rate\n1,0.5\n2,0.7\n");
  ASSERT_THAT(t, IsOk());
  auto rates = std::make_shared<bandRates>();
  const std::function<base::Result<double>(const std::shared_ptr<const stdGrid>&)> build =
      [](const std::shared_ptr<const stdGrid>& g) -> base::Result<double> { return g->cells.at(0); };
  const std::function<double(std::shared_ptr<const stdKeyed<double>>)> head =
      [&](std::shared_ptr<const stdKeyed<double>> k) {
        rates->keyed = std::move(k);
        return 0.0;
      };
  ASSERT_THAT(standardOf<double>(*t, build, 0, head), IsOk());
  Policy p;
  p.Attrs = MakeAttrs({{"band", "2"}});
  EXPECT_EQ(rates->keyed->For(p), 0.7);  // the highest band first

  Varying<bandedPremium> v;
  v.name = "premium";
  rule<bandedPremium> r;
  r.value.rates = rates;
  v.rules = std::make_shared<const std::vector<rule<bandedPremium>>>(std::vector<rule<bandedPremium>>{r});
  const std::vector<AttributeUse> uses = v.attributeUses();
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].Attribute, "band");
  EXPECT_TRUE(uses[0].Range);
  EXPECT_EQ(uses[0].Table, "div.csv");
  const std::vector<const tabled*> tables = v.readTables();
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0], rates->keyed.get());
}

}  // namespace
}  // namespace quorvelin::assumptions
