#include "assumptions/varying/holdingtable.h"

#include <gtest/gtest.h>

#include "testkit/temp_dir.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

// The inputs of an asset file: one reading any holdings index, one two
// indexes, one none.
struct assetInputs {
  HoldingRules<double> Spread;
  HoldingRules<double> Curve;
  HoldingRules<double> Cost;
  template <class V>
  void visitFields(V&& v) {
    v("spread", Spread, {.index_scope = "holdings"});
    v("curve", Curve, {.indexes = "years_to_maturity, tenor"});
    v("cost", Cost);
  }
};

class HoldingTables : public testkit::TempDirTest {
 protected:
  assetInputs in;
  // Writes t.csv beside the file, decodes `yaml` and reads its tables: every
  // error, one a line.
  std::string load(std::string_view csv, std::string_view yaml) {
    write("model/t.csv", csv);
    const std::string base = write("model/assets.yaml", yaml);
    in = assetInputs();
    std::vector<base::Error> errs;
    if (base::Error e = yamlx::Decode(yaml, in)) errs.push_back(e);
    for (const base::Error& e : resolveTables(in, base)) errs.push_back(e);
    std::string out;
    for (const base::Error& e : errs) out += (out.empty() ? "" : "\n") + e.Message();
    return out;
  }
  std::string spread(std::string_view csv, std::string_view ref = "{from_table: t.csv}") {
    return load(csv, "spread: " + std::string(ref) + "\n");
  }
};

Holding rated(std::string id, std::string rating) { return Holding{.ID = std::move(id), .Rating = std::move(rating)}; }

TEST(HoldingIndexCells, ReadOrRefused) {
  const std::string tenorMsg = "must be a whole number of months or years, such as 3m or 10y";
  struct {
    const char* index;
    const char* cell;
    double want;
    std::string err;
  } cases[] = {
      {"tenor", "3m", 3, ""},
      {"tenor", " 10 Y ", 120, ""},
      {"tenor", "12M", 12, ""},
      {"tenor", "0m", 0, "tenor \"0m\" " + tenorMsg},
      {"tenor", "03m", 0, "tenor \"03m\" " + tenorMsg},
      {"tenor", "1.5y", 0, "tenor \"1.5y\" " + tenorMsg},
      {"tenor", "10", 0, "tenor \"10\" " + tenorMsg},
      {"years_to_maturity", "2.5", 2.5, ""},
      {"years_to_maturity", "-1", 0, "years_to_maturity -1 is below 0"},
      {"wal_at_valuation", " 0 ", 0, ""},
      {"loan_age", "2.5", 0, "loan_age 2.5 is not a whole number of years (0, 1, …)"},
      {"time_held", "x", 0, "time_held \"x\" is not a number"},
      {"calendar_year", "0", 0, "calendar_year 0 is not a calendar year"},
      {"calendar_year", "2030", 2030, ""},
      {"projection_year", "0", 0, "projection_year 0 is not a projection year (1, 2, …)"},
      {"projection_year", "NaN", 0, "projection_year \"NaN\" is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.index) + " " + c.cell);
    base::Result<double> got = parseIndexCell(c.index, c.cell);
    if (c.err.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.err);
    }
  }
}

TEST_F(HoldingTables, HeaderAndRowRefusals) {
  struct {
    const char* name;
    std::string csv, ref, err;
  } cases[] = {
      {"policy field", "plan_code,value\nA,1\n", "{from_table: t.csv}",
       "spread t.csv: column plan_code: plan_code is a policy field; a holdings table's columns are kind, rating, "
       "sector, portfolio, statement_schedule or a holdings attribute"},
      {"mapped to a capital", "Moody,value\nAa,1\n", "{from_table: t.csv, columns: {moody: Rating}}",
       "spread t.csv: column Moody: columns maps it to \"Rating\", which is not a holding key or holdings attribute "
       "name (lower snake case)"},
      {"no key", "Bad Header,value\nA,1\n", "{from_table: t.csv}",
       "spread t.csv: column Bad Header is not a holding key or a holdings attribute. Map it under columns, or "
       "declare the column in the holdings file format"},
      {"index twice", "tenor,Tenor,value\n1y,1y,1\n", "{from_table: t.csv}", "spread t.csv: two columns name tenor"},
      {"third index", "tenor,loan_age,time_held,value\n1y,1,1,1\n", "{from_table: t.csv}",
       "spread t.csv: a holdings table steps along one or two indexes"},
      {"given twice", "rating,value\nAA,1\nAA,2\n", "{from_table: t.csv}",
       "spread t.csv (rating AA): given twice (lines 2 and 3)"},
      {"index value twice", "rating,years_to_maturity,value\nAA,1,1\nAA,5,2\nAA,1.0,3\n", "{from_table: t.csv}",
       "spread t.csv (rating AA): years_to_maturity 1 is given twice (lines 2 and 4)"},
      {"grid cell twice", "years_to_maturity,loan_age,value\n1,0,1\n1,0,2\n", "{from_table: t.csv}",
       "spread t.csv: years_to_maturity 1, loan_age 0 is given twice (lines 2 and 3)"},
      {"grid cell missing", "rating,years_to_maturity,loan_age,value\nAA,1,0,1\nAA,5,1,2\nAA,1,1,3\n",
       "{from_table: t.csv}",
       "spread t.csv (rating AA): no row for years_to_maturity 5, loan_age 0: the index columns must form a full "
       "grid (every years_to_maturity with every loan_age)"},
      {"bad tenor cell", "rating,tenor,value\nAA,1.5y,1\n", "{from_table: t.csv}",
       "spread t.csv line 2 (rating AA): tenor \"1.5y\" must be a whole number of months or years, such as 3m or 10y"},
      {"both index cells bad", "tenor,loan_age,value\n0m,-1,1\n", "{from_table: t.csv}",
       "spread t.csv line 2: tenor \"0m\" must be a whole number of months or years, such as 3m or 10y\n"
       "spread t.csv line 2: loan_age -1 is not a whole number of years (0, 1, …)"},
      {"bad value", "rating,value\nAA, x \n", "{from_table: t.csv}",
       "spread t.csv line 2 (rating AA): value \"x\" is not a number"},
      {"interpolate along loan age", "loan_age,value\n1,1\n", "{from_table: t.csv, between: interpolate}",
       "spread t.csv: between: interpolate reads between the rows of a years_to_maturity or tenor table"},
      {"interpolate without index", "rating,value\nAA,1\n", "{from_table: t.csv, between: interpolate}",
       "spread t.csv: between: interpolate reads between the rows of a years_to_maturity or tenor table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(spread(c.csv, c.ref), c.err);
  }
}

TEST_F(HoldingTables, IndexTheInputDoesNotRead) {
  EXPECT_EQ(load("loan_age,value\n1,1\n", "curve: {from_table: t.csv}\n"),
            "curve t.csv: column loan_age: this input does not read a table by loan age; it reads years to maturity "
            "or tenor");
  // Its failure is its report: it is not listed again as unread.
  EXPECT_TRUE(PendingTables(in).empty());
}

TEST_F(HoldingTables, GridCellLimit) {
  // 1,001 distinct values on each index need 1,002,001 cells, whatever rows give them.
  std::string csv = "years_to_maturity,loan_age,value\n";
  for (int i = 0; i <= 1000; ++i) csv += std::to_string(i) + "," + std::to_string(i) + ",1\n";
  EXPECT_EQ(spread(csv), "table cells = 1002001 is over the limit of 1000000 (use fewer index values)");
}

TEST_F(HoldingTables, KeysAndSchedules) {
  ASSERT_EQ(spread("Moody,tenor,value\nAa,3m,0.01\nAa, 10 Y ,0.03\nBaa,12M,0.05\nAa,1y,0.02\n",
                   "{from_table: t.csv, columns: {MOODY: rating}, between: interpolate}"),
            "");
  const HoldingRules<double>& s = in.Spread;
  EXPECT_EQ(s.Table(), "t.csv");
  EXPECT_EQ(s.Index(), "tenor");
  EXPECT_EQ(s.Indexes(), std::vector<std::string>{"tenor"});
  EXPECT_EQ(s.TableBetween(), "interpolate");
  const IndexSchedule* aa = s.Schedule(rated("B1", "Aa"));
  ASSERT_NE(aa, nullptr);
  EXPECT_EQ(aa->At, (std::vector<double>{3, 12, 120}));
  EXPECT_EQ(aa->Values, (std::vector<double>{0.01, 0.02, 0.03}));
  EXPECT_DOUBLE_EQ(aa->ValueAt(66, 0), 0.025);
  // The rule's own value is the value at the smallest tenor.
  EXPECT_EQ(**s.ForHolding(rated("B1", "Aa")), 0.01);
  EXPECT_EQ(**s.ForHolding(rated("B2", "Baa")), 0.05);
  EXPECT_EQ(s.Schedule(rated("B3", "Caa")), nullptr);
  EXPECT_TRUE(s.Matches(rated("B1", "Aa")));
}

TEST_F(HoldingTables, TwoIndexesInterpolateTheFirstOnly) {
  ASSERT_EQ(spread("years_to_maturity,loan_age,value\n3,0,3\n1,10,2\n1,0,1\n3,10,4\n",
                   "{from_table: t.csv, between: interpolate}"),
            "");
  const IndexSchedule* s = in.Spread.Schedule(Holding{.ID = "M1"});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Values, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_DOUBLE_EQ(s->ValueAt(2, 5), 2);  // maturity interpolates, loan age steps
}

TEST_F(HoldingTables, InputWithoutIndexesReadsTheFirstValue) {
  ASSERT_EQ(load("rating,years_to_maturity,value\nAA,5,0.5\nAA,2,0.2\nBB,3,0.3\n", "cost: {from_table: t.csv}\n"), "");
  const HoldingRules<double>& c = in.Cost;
  EXPECT_EQ(**c.ForHolding(rated("B1", "AA")), 0.2);
  EXPECT_EQ(c.Schedule(rated("B1", "AA")), nullptr);
  EXPECT_TRUE(c.Indexes().empty());
  std::vector<TableFirstIndex> notes = c.FirstValueOnly();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].Index, "years to maturity");
  EXPECT_EQ(notes[0].Value, 2);
}

TEST_F(HoldingTables, ValuesAsWrittenThenOperators) {
  struct {
    const char* apply;
    double want;
  } cases[] = {{"[{times: 2}, {plus: 0.01}]", -1.5 * 2 + 0.01}, {"[{plus: 0.01}, {times: 2}]", (-1.5 + 0.01) * 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.apply);
    ASSERT_EQ(spread("value\n-1.5\n", std::string("{from_table: t.csv, apply: ") + c.apply + "}"), "");
    // A table of a value alone: one rule without conditions, for every holding.
    EXPECT_DOUBLE_EQ(**in.Spread.ForHolding(rated("X", "anything")), c.want);
  }
  EXPECT_EQ(spread("value\n1\n2\n"), "spread t.csv: given twice (lines 2 and 3)");
}

TEST_F(HoldingTables, NoRowTalliesMisses) {
  ASSERT_EQ(spread("rating,value\nAA,1\n"), "");
  HoldingMisses misses;
  EXPECT_FALSE(in.Spread.NoRow(&misses, rated("A1", "AA")));
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(in.Spread.NoRow(&misses, rated("B" + std::to_string(i), "BB")));
  EXPECT_TRUE(in.Spread.NoRow(nullptr, rated("B9", "BB")));  // no tally: still a miss
  EXPECT_EQ(misses.Notes(), std::vector<std::string>{"t.csv: 5 holdings have no row (rating BB); they ran at the default."});
  std::vector<HoldingTableMiss> s = misses.Summary();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Combos.at(0).IDs, (std::vector<std::string>{"B1", "B2", "B3"}));
  EXPECT_EQ(s[0].Combos.at(0).Records, 5);

  // Two inputs reading one file are two tables, each with its own note.
  ASSERT_EQ(load("rating,value\nAA,1\n", "spread: {from_table: t.csv}\ncost: {from_table: t.csv}\n"), "");
  HoldingMisses two;
  EXPECT_TRUE(in.Spread.NoRow(&two, rated("B1", "BB")));
  EXPECT_TRUE(in.Cost.NoRow(&two, rated("B1", "BB")));
  EXPECT_EQ(two.Notes().size(), 2u);
  EXPECT_EQ(two.Summary().at(1).Key, "cost");

  // Rules that come from no table are never a miss.
  ASSERT_EQ(load("value\n1\n", "cost: [{rating: AA, value: 1}]\n"), "");
  HoldingMisses none;
  EXPECT_FALSE(in.Cost.NoRow(&none, rated("B1", "BB")));
  EXPECT_TRUE(none.Notes().empty());
}

TEST_F(HoldingTables, MapConditionReplacesAndKeepsRefused) {
  ASSERT_EQ(load("value\n1\n", "cost: [{rating: [aa, zz], value: 1}, {rating: bb, value: 2}]\n"), "");
  std::vector<base::Error> errs = in.Cost.MapCondition("rating", [](const std::string& v) -> base::Result<std::string> {
    if (v == "zz") return base::New("not on the rating scale");
    return base::ToUpper(v);
  });
  ASSERT_EQ(errs.size(), 1u);
  EXPECT_EQ(errs[0].Message(), "cost: rating \"zz\": not on the rating scale");
  EXPECT_EQ(**in.Cost.ForHolding(rated("B1", "BB")), 2);
  EXPECT_EQ(**in.Cost.ForHolding(rated("B1", "zz")), 1);  // the refused value stays
  EXPECT_FALSE(in.Cost.Matches(rated("B1", "aa")));
}

TEST_F(HoldingTables, ScheduleErrorsNameTheirPosition) {
  // The rule of BB gives -3 itself: the input's validation words it.
  ASSERT_EQ(spread("rating,years_to_maturity,loan_age,value\nAA,1,0,0.1\nAA,1,5,-1\nAA,2,0,0.2\nAA,2,5,-2\n"
                   "BB,1,0,-3\nBB,1,5,1\nBB,2,0,1\nBB,2,5,1\n"),
            "");
  std::vector<base::Error> errs = in.Spread.Validate([](const double& x) {
    return x < 0 ? base::Errorf("%v is below 0", x) : base::Error();
  });
  std::vector<std::string> got;
  for (const base::Error& e : errs) got.push_back(e.Message());
  EXPECT_EQ(got, (std::vector<std::string>{"-3 is below 0",
                                           "spread t.csv, years_to_maturity 1, loan_age 5: -1 is below 0",
                                           "spread t.csv, years_to_maturity 2, loan_age 5: -2 is below 0"}));
  // 60 bad values: 50 and a count of the rest.
  std::string csv = "tenor,value\n";
  for (int i = 1; i <= 61; ++i) csv += std::to_string(i) + "m,-1\n";
  ASSERT_EQ(spread(csv), "");
  errs = in.Spread.Validate([](const double& x) { return x < 0 ? base::New("below 0") : base::Error(); });
  ASSERT_EQ(errs.size(), 52u);  // the rule's own value, then the schedule's capped
  EXPECT_EQ(errs.back().Message(), "... and 10 more");
}

TEST_F(HoldingTables, ValueTablesReadDirectly) {
  const std::string path = write("spreads.csv", "rating,wal_at_valuation,spread\nAA,1,0.01\nAA,3,0.02\n");
  base::Result<HoldingRules<double>> r = loadHoldingValues(path, "vm20 spreads", "spread", "", {"wal_at_valuation"});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  const IndexSchedule* s = r->Schedule(rated("X", "AA"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ValueAt(2, 0), 0.01);  // stepped
  base::Result<HoldingRules<double>> missing = loadHoldingValues(path + ".no", "k", "spread", "", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message().rfind("k: ", 0), 0u);
}

}  // namespace
}  // namespace quorvelin::assumptions
