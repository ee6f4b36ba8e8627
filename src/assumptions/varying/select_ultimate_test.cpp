#include "assumptions/varying/select_ultimate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using ::testing::HasSubstr;

// Issue age a in policy year y holds a + y / 100 (row 45's 25th column: 45.25).
double ageYear(int a, int y) { return a + y / 100.0; }

// A select table by issue ages 20 to 60 and policy years 1 to 25, laid out
// as the file reader lays it out: 24 select years, the 25th column ultimate.
SelectUltimateTable select20to60(bool holdLastColumn) {
  std::vector<double> sel, ult;
  for (int a = 20; a <= 60; a++) {
    for (int y = 1; y <= 24; y++) sel.push_back(ageYear(a, y));
    ult.push_back(ageYear(a, 25));
  }
  return SelectUltimateTable::fromRates("sel.csv", 20, 24, sel, ult, holdLastColumn);
}

// Ultimate rates by attained age 0 to 120: age a holds a / 1000.
SelectUltimateTable attained0to120() {
  std::vector<double> ult;
  for (int a = 0; a <= 120; a++) ult.push_back(a / 1000.0);
  return SelectUltimateTable::fromRates("ult.csv", 0, 0, {}, ult, false);
}

// A table on a grid of attained ages 0 to 120 by a dated axis (2020 to 2030
// for calendar years, 1 to 10 for projection years): cell (a, c) = a · 10000 + c.
SelectUltimateTable datedGrid(std::string_view kind) {
  const bool calendar = kind == "calendar_year";
  auto g = std::make_shared<stdGrid>();
  g->name = "dated.csv";
  g->ax = {stdAxis{"attained_age", 0, 121}, stdAxis{std::string(kind), calendar ? 2020 : 1, calendar ? 11 : 10}};
  for (int a = 0; a <= 120; a++)
    for (int j = 0; j < g->ax[1].n; j++) g->cells.push_back(a * 10000.0 + g->ax[1].first + j);
  SelectUltimateTable t;
  t.Name = "dated.csv";
  t.grid = g;
  t.axes = {decrementAxis{1, 1, 0}, decrementAxis{0, 1, 0}};
  t.clockNeeded = true;
  t.calendarNeeded = calendar;
  return t;
}

TEST(SelectUltimateTest, QxReadsTheNearestRowAndNeverExtrapolates) {
  const SelectUltimateTable hold = select20to60(true);
  const SelectUltimateTable cont = select20to60(false);
  const SelectUltimateTable ult = attained0to120();
  EXPECT_EQ(hold.SelectPeriod, 24);
  struct Case {
    const char* name;
    const SelectUltimateTable* t;
    int x, t_;
    double want;
  };
  const Case cases[] = {
      {"select year", &hold, 30, 3, 30.03},
      {"hold: row 30's 25th column", &hold, 30, 40, 30.25},
      {"continue: the 25th column of row 45", &cont, 30, 40, 45.25},
      {"continue past attained age 84: row 60", &cont, 30, 70, 60.25},
      {"continue at the first ultimate year", &cont, 30, 25, 30.25},
      {"issue age below the table reads row 20", &hold, 15, 3, 20.03},
      {"issue age above the table reads row 60", &hold, 75, 3, 60.03},
      {"policy year 0 reads year 1", &hold, 30, 0, 30.01},
      {"negative policy year reads year 1", &hold, 30, -4, 30.01},
      {"attained-age table past its last age", &ult, 40, 90, 0.120},
      {"attained-age table", &ult, 40, 11, 0.050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.t->Qx(c.x, c.t_), c.want);
  }
  EXPECT_THAT(hold.QxStrict(15, 3), HasMessage("issue age 15 is outside the table (issue ages 20 to 60)"));
  EXPECT_DOUBLE_EQ(hold.QxStrict(60, 3).value(), 60.03);
  EXPECT_EQ(ult.SelectPeriod, 0);
  EXPECT_EQ(ult.LastAge(), 120);
  EXPECT_TRUE(ult.Ended(40, 82));  // attained age 121
  EXPECT_FALSE(ult.Ended(40, 81));
  EXPECT_TRUE(ult.pastLastAge(121, 0));
  EXPECT_EQ(hold.LastAge(), 84);
}

TEST(SelectUltimateTest, NoDeathsAndAttainableAges) {
  const SelectUltimateTable none = SelectUltimateTable::noDeaths();
  EXPECT_EQ(none.Name, "no mortality table (no deaths)");
  EXPECT_DOUBLE_EQ(none.Qx(50, 30), 0);
  EXPECT_EQ(none.LastAge(), 120);
  EXPECT_EQ(none.LastAttainableAge(0), 120);
  EXPECT_EQ(none.LastAttainableAge(70), 120);
  std::vector<double> ult(121, 0.1);
  ult[105] = 1;
  const SelectUltimateTable t = SelectUltimateTable::fromRates("u.csv", 0, 0, {}, ult, false);
  EXPECT_EQ(t.LastAttainableAge(60), 105);
  EXPECT_TRUE(t.Ended(60, 46));
}

TEST(SelectUltimateTest, ScaledQ) {
  struct Case {
    double q, s, want;
  };
  for (const Case& c : {Case{1.2, 0.5, 1}, Case{0.4, 3, 1}, Case{0.4, -1, 0}, Case{0.4, 0.5, 0.2}}) {
    SCOPED_TRACE(testing::Message() << c.q << " × " << c.s);
    EXPECT_DOUBLE_EQ(SelectUltimateTable::ScaledQ(c.q, c.s), c.want);
  }
}

// A keyed table of the given keys, each block an attained-age table whose
// every rate is its position in the file from 1 (the first block 0.001).
SelectUltimateTable keyed(std::vector<std::string> cols, const std::vector<TableKey>& keys) {
  auto b = std::make_shared<tableBlocks<SelectUltimateTable>>();
  b->file = "mort.csv";
  b->keys = cols;
  for (const std::string& c : cols) {
    if (c == "sex") b->keyed.sex = true;
    if (c == "smoker") b->keyed.smoker = true;
    if (c == "uw_class") b->keyed.cls = true;
  }
  double at = 0.001;
  for (const TableKey& k : keys) {
    b->add(k, SelectUltimateTable::fromRates("mort.csv", 0, 0, {}, std::vector<double>(121, at), false));
    at += 0.001;
  }
  SelectUltimateTable t;
  t.Name = "mort.csv";
  t.blocks = b;
  return t;
}

TEST(SelectUltimateTest, KeyedTablesPickOneBlockOrSayWhatTheyHave) {
  const SelectUltimateTable classes =
      keyed({"sex", "smoker", "uw_class"}, {{Sex::Male, "nonsmoker", "standard"},
                                            {Sex::Male, "nonsmoker", ""},
                                            {Sex::Female, "nonsmoker", "standard"}});
  const SelectUltimateTable smokers = keyed({"sex", "smoker"}, {{Sex::Male, "nonsmoker", ""},
                                                                {Sex::Male, "smoker", ""},
                                                                {Sex::Female, "nonsmoker", ""},
                                                                {Sex::Female, "smoker", ""}});
  const SelectUltimateTable composite =
      keyed({"sex", "smoker"}, {{Sex::Male, "nonsmoker", ""}, {Sex::Male, "smoker", ""}, {Sex::Male, "", ""}});
  const SelectUltimateTable classOnly = keyed({"uw_class"}, {{Sex::Male, "", "preferred"}, {Sex::Male, "", "standard"}});
  struct Case {
    const char* name;
    const SelectUltimateTable* t;
    TableKey key;
    double rate;      // of the block read; 0 when none
    const char* err;  // the NoBlockError's message
  };
  const Case cases[] = {
      {"exact class", &classes, {Sex::Male, "nonsmoker", "standard"}, 0.001, ""},
      {"no class reads the composite", &classes, {Sex::Male, "nonsmoker", ""}, 0.002, ""},
      {"a class with no block", &classes, {Sex::Male, "nonsmoker", "preferred"}, 0,
       "mortality (mort.csv) has no rates for male nonsmoker, preferred. Its male nonsmoker rates are: standard, no "
       "class."},
      {"no class without a composite", &classes, {Sex::Female, "nonsmoker", ""}, 0,
       "mortality (mort.csv) has no rates for female nonsmoker, no class. Its female nonsmoker rates are: standard. "
       "The policy has no class, so it reads only a block whose class cell is blank (the composite)."},
      {"no smoker status without a composite", &smokers, {Sex::Female, "", ""}, 0,
       "mortality (mort.csv) has no rates for female, no smoker status. Its female rates are: nonsmoker, smoker. The "
       "policy has no smoker status, so it reads only a block whose smoker cell is blank (the composite)."},
      {"no smoker status reads the composite", &composite, {Sex::Male, "", ""}, 0.003, ""},
      {"a class-only file ignores sex", &classOnly, {Sex::Female, "smoker", "standard"}, 0.002, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Policy p;
    p.Sex = c.key.Sex;
    p.Smoker = c.key.Smoker;
    p.UWClass = c.key.UWClass;
    base::Result<SelectUltimateTable> got = c.t->ForPolicy("mortality", p);
    if (*c.err) {
      EXPECT_THAT(got, HasMessage(c.err));
      if (!got) {
        const NoBlockError* nb = base::As<NoBlockError>(got.error());
        ASSERT_NE(nb, nullptr);
        EXPECT_TRUE(nb->SameCombination(c.key.Sex, c.key.Smoker, c.key.UWClass));
      }
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    EXPECT_DOUBLE_EQ(got->Qx(40, 1), c.rate);
  }
  EXPECT_EQ(composite.blocks->composites(), std::vector<std::string>{"smoker"});
  EXPECT_TRUE(classes.Keyed());
  EXPECT_EQ(classes.Blocks().size(), 3u);
  EXPECT_EQ(classes.Shape().Keys, (std::vector<std::string>{"sex", "smoker", "uw_class"}));
}

TEST(SelectUltimateTest, KeysInWords) {
  const keyColumns all{true, true, true};
  struct Case {
    TableKey key;
    bool sex, smoker, cls;
    const char* want;
  };
  const Case cases[] = {
      {{Sex::Male, "nonsmoker", "standard_plus"}, true, true, true, "male nonsmoker, standard plus"},
      {{Sex::Male, "", ""}, true, true, true, "male, no smoker status, no class"},
      {{Sex::Female, "smoker", ""}, false, true, false, "smoker"},
      {{Sex::Female, "", "preferred"}, false, false, true, "preferred"},
      {{Sex::Female, "", ""}, false, true, true, "no smoker status, no class"},
  };
  for (const Case& c : cases) EXPECT_EQ(all.phrase(c.key, c.sex, c.smoker, c.cls), c.want);
  EXPECT_EQ(all.describe({Sex::Female, "smoker", ""}), "sex F, smoker \"smoker\", uw_class \"\"");
  EXPECT_EQ((keyColumns{true, false, false}).describe({Sex::Male, "smoker", "x"}), "sex M");
}

TEST(SelectUltimateTest, AKeyedTableReadWithoutAPolicyStopsTheComputation) {
  const SelectUltimateTable t = keyed({"sex"}, {{Sex::Male, "", ""}, {Sex::Female, "", ""}});
  const char* want =
      "mort.csv: a table with key columns (sex) can't be used here, as no policy picks the block; use one file per "
      "cell";
  try {
    (void)t.Qx(40, 1);
    ADD_FAILURE() << "Qx of a keyed table returned";
  } catch (const base::InternalError& e) {
    EXPECT_STREQ(e.what(), want);
  }
  EXPECT_THAT(t.QxStrict(40, 1), HasMessage(want));
}

TEST(SelectUltimateTest, DatedGridsBindToThePolicysDates) {
  const SelectUltimateTable calendar = datedGrid("calendar_year");
  const SelectUltimateTable projection = datedGrid("projection_year");
  EXPECT_TRUE(calendar.UsesPolicyClock());
  EXPECT_FALSE(calendar.IsAgeTable());
  Policy p;
  p.IssueAge = 40;
  EXPECT_THAT(calendar.ForPolicy("mortality", p),
              HasMessage("mortality: dated.csv needs the policy's calendar and projection dates"));
  p.Clock = {.Start = 2026 * 12, .Duration = 30};
  base::Result<SelectUltimateTable> bound = calendar.ForPolicy("mortality", p);
  ASSERT_TRUE(bound.has_value()) << bound.error().Message();
  EXPECT_DOUBLE_EQ(bound->Qx(40, 4), 430000 + 2026);  // issued in 2023: policy year 4 is 2026, attained age 43
  // The shared table is unchanged and still refuses to be read unbound.
  EXPECT_FALSE(calendar.clockBound);
  EXPECT_EQ(calendar.axes[1].offset, 0);
  EXPECT_EQ(bound->grid, calendar.grid);  // the copy shares the rates
  EXPECT_THAT(calendar.QxStrict(40, 4), HasMessage("dated.csv: table dates require policy resolution"));
  EXPECT_THROW((void)calendar.Qx(40, 4), base::InternalError);

  p.Clock = {.Start = 0, .Duration = 13};  // a projection-year table needs no calendar
  bound = projection.ForPolicy("mortality", p);
  ASSERT_TRUE(bound.has_value()) << bound.error().Message();
  EXPECT_DOUBLE_EQ(bound->Qx(40, 5), 440000 + 3);  // projection year t − 2
  EXPECT_EQ(projection.LastAge(), 120);
}

TEST(SelectUltimateTest, AGridWithoutAgesChecksNoIssueAge) {
  auto g = std::make_shared<stdGrid>();
  g->name = "py.csv";
  g->ax = {stdAxis{"policy_year", 1, 2}, stdAxis{}};
  g->cells = {0.01, 0.02};
  SelectUltimateTable t;
  t.Name = "py.csv";
  t.grid = g;
  t.axes = {decrementAxis{0, 1, 1}, decrementAxis{}};
  EXPECT_DOUBLE_EQ(t.QxStrict(200, 2).value(), 0.02);
  EXPECT_EQ(t.LastAge(), 150);
  EXPECT_FALSE(t.issueAges().has);
}

}  // namespace
}  // namespace quorvelin::assumptions
