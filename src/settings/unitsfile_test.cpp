#include "settings/unitsfile.h"

#include <gtest/gtest.h>

#include "modelpoint/modelpoint.h"
#include "settings/settings.h"
#include "settings/units.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

std::string writtenUnits(const UnitTable& t) {
  std::string out;
  base::Error err = WriteUnits(
      [&out](std::string_view b) {
        out += b;
        return base::Error();
      },
      t);
  EXPECT_THAT(err, IsOk());
  return out;
}

TEST(UnitTable, PutKeepsIdsPerLineUnderEachRules) {
  UnitTable t = NewUnitTable();
  ASSERT_THAT(t.Put({"vm20", "term", "P1", "u1", "2024Q3", "fields"}), IsOk());
  EXPECT_THAT(t.Put({"vm20", "ul", "P1", "u2", "2024Q3", "fields"}),
              HasMessage("groups: record P1 is in line term and line ul of rules vm20: ids are per line"));
  EXPECT_EQ(t.Len(), 1u);
  EXPECT_EQ(t.Get("vm20", "ul", "P1"), std::nullopt);  // a refused Put changes nothing

  // The same id under other rules may sit in another line.
  ASSERT_THAT(t.Put({"xtg", "ul", "P1", "u3", "2024Q3", "fields"}), IsOk());
  // The same key again keeps the later row.
  ASSERT_THAT(t.Put({"vm20", "term", "P1", "u9", "2024Q4", "fields"}), IsOk());
  EXPECT_EQ(t.Len(), 2u);
  EXPECT_EQ(t.Get("vm20", "term", "P1")->Unit, "u9");
  // Keys compare exactly as put.
  EXPECT_EQ(t.Get("vm20", "term", " P1"), std::nullopt);
  EXPECT_THAT(t.Put({"vm20", "term", " \t", "u", "p", "fields"}), HasMessage("groups: a record has no id"));
}

TEST(UnitTable, WritesSortedByBytesAndReadsBackEqual) {
  UnitTable t;
  ASSERT_THAT(t.Put({"a", "term", "P2", "x, y", "2024Q4", "result:npr"}), IsOk());
  ASSERT_THAT(t.Put({"a", "term", "P10", " lead", "say \"hi\"", "fields"}), IsOk());
  ASSERT_THAT(t.Put({"B", "ul", "Q1", "u", "2024Q4", "fields"}), IsOk());
  const std::string csv = writtenUnits(t);
  EXPECT_EQ(csv,
            "rules,line,id,unit,formed,basis\n"
            "B,ul,Q1,u,2024Q4,fields\n"
            "a,term,P10,\" lead\",\"say \"\"hi\"\"\",fields\n"
            "a,term,P2,\"x, y\",2024Q4,result:npr\n");
  base::Result<UnitTable> back = ReadUnits(csv);
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(back->Rows(), t.Rows());

  // An empty table is the header alone.
  EXPECT_EQ(writtenUnits(UnitTable()), "rules,line,id,unit,formed,basis\n");
}

TEST(UnitTable, WriteReturnsTheSinksError) {
  UnitTable t;
  ASSERT_THAT(t.Put({"a", "l", "P1", "u", "p", "fields"}), IsOk());
  const base::Error full = base::New("disk full");
  base::Error err = WriteUnits([&](std::string_view) { return full; }, t);
  EXPECT_TRUE(base::Is(err, full)) << err.Message();
}

TEST(UnitTable, ReadsOrRefusesGroupsCSV) {
  struct Case {
    std::string csv;
    std::string want;  // "" for a table; else the error
    size_t rows = 0;
  };
  const std::string header = "rules,line,id,unit,formed,basis\n";
  const std::vector<Case> cases = {
      {"", "", 0},
      {header, "", 0},
      {"\xEF\xBB\xBF" + header + "r,l,P1,u,p,fields\n", "", 1},
      {"rules,line,id, unit ,formed,basis\n\nr,l,P1,u,p,fields\n\nr,l,P2,u,p,fields", "", 2},
      {"rules,line,id,unit,formed\n", "groups.csv: the header is rules,line,id,unit,formed, want "
                                      "rules,line,id,unit,formed,basis"},
      {"rules,id,line,unit,formed,basis\n", "groups.csv: column 2 is \"id\", want \"line\""},
      {"\"rules\n", "groups.csv: parse error on line 1, column 8: extraneous or missing \" in quoted-field"},
      // Blank lines are not counted: the bad record is the file's fourth line but row 3.
      {header + "r,l,P1,u,p,fields\n\nr,l,P2,u,p,fields,extra\n", "groups.csv: row 3 has 7 cells, want 6"},
      {header + "r,l,P1,u,p\"x,fields\n", "groups.csv: row 2: parse error on line 2, column 11: bare \" in "
                                          "non-quoted-field"},
      {header + "r,l, ,u,p,fields\n", "row 2: groups: a record has no id"},
      {header + "r,l,P1,u,p,fields\nr,m,P1,u,p,fields\n",
       "row 3: groups: record P1 is in line l and line m of rules r: ids are per line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    base::Result<UnitTable> t = ReadUnits(c.csv);
    if (c.want.empty()) {
      ASSERT_THAT(t, IsOk());
      EXPECT_EQ(t->Len(), c.rows);
    } else {
      EXPECT_THAT(t, HasMessage(c.want));
    }
  }
}

class AssignTest : public testing::Test {
 protected:
  void SetUp() override {
    mp.ID = "P1";
    mp.PlanCode = "T10";
    line.Name = "term";
    line.Product = "term";
    ASSERT_THAT(carried.Put({"g", "term", "P1", "old_unit", "2023Q4", "fields"}), IsOk());
  }
  UnitRules rules(bool sticky) {
    base::Result<UnitRules> u = ParseUnitRules(
        std::string("units:\n  name: g\n  sticky: ") + (sticky ? "true" : "false") + "\n  key: [{field: plan_code}]\n",
        "g.yaml");
    EXPECT_THAT(u, IsOk());
    return *u;
  }
  base::Result<Assigned> assign(const UnitRules& u, const UnitTable* table) const {
    return u.Assign(mp, &line, table, "2024Q4", {});
  }

  ModelPoint mp;
  Line line;
  UnitTable carried;
};

TEST_F(AssignTest, StickyRulesKeepTheCarriedUnit) {
  const UnitRules sticky = rules(true);
  mp.PlanCode = "A/B";  // Label would now fail: the carried unit stands
  base::Result<Assigned> a = assign(sticky, &carried);
  ASSERT_THAT(a, IsOk());
  EXPECT_EQ(a->Unit, "old_unit");
  EXPECT_EQ(a->Formed, "2023Q4");

  // No carried row for the record: a new unit, formed now.
  mp.PlanCode = "T20";
  mp.ID = "P2";
  a = assign(sticky, &carried);
  ASSERT_THAT(a, IsOk());
  EXPECT_EQ(a->Unit, "T20");
  EXPECT_EQ(a->Formed, "2024Q4");
  mp.PlanCode = "A/B";
  EXPECT_THAT(assign(sticky, &carried), HasMessage(testing::HasSubstr("no unit: part 1 (field: plan_code)")));
}

TEST_F(AssignTest, StickyRulesRefuseRecordsWithoutIdOrInAnotherLine) {
  const UnitRules sticky = rules(true);
  mp.ID = " ";
  EXPECT_THAT(assign(sticky, nullptr), HasMessage("line term has no policy number column: sticky groups need one"));
  mp.ID = "P1";
  line.Name = "other";
  EXPECT_THAT(assign(sticky, &carried),
              HasMessage("record P1 is in line term and line other of rules g: ids are per line"));
}

TEST_F(AssignTest, PlainRulesFormEveryUnitAfresh) {
  const UnitRules plain = rules(false);
  base::Result<Assigned> a = assign(plain, &carried);
  ASSERT_THAT(a, IsOk());
  EXPECT_EQ(a->Unit, "T10");
  EXPECT_EQ(a->Formed, "2024Q4");
  mp.ID = "";  // plain rules need no id
  line.Name = "other";
  EXPECT_THAT(assign(plain, &carried), IsOk());
}

}  // namespace
}  // namespace quorvelin::projection
