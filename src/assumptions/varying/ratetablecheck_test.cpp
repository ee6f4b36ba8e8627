#include "assumptions/varying/ratetablecheck.h"

#include <gtest/gtest.h>

#include "assumptions/varying/varying.h"
#include "testkit/temp_dir.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

// A small model file standing for the liability file.
struct pageLapse {
  std::optional<Varying<double>> Scalar;
  std::optional<Varying<std::vector<double>>> Rates;
  template <class V>
  void visitFields(V&& v) {
    v("scalar", Scalar, {.blank = "1", .blankclass = "multiplicative"});
    v("rates", Rates, {.blank = "0", .blankclass = "rate"});
  }
};
struct pageFile {
  pageLapse Lapse;
  std::optional<Varying<std::vector<double>>> Withdrawal;
  template <class V>
  void visitFields(V&& v) {
    v("lapse", Lapse);
    v("withdrawal_pct_by_age", Withdrawal);
  }
};

class TablePages : public testkit::TempDirTest {
 protected:
  const tablePageFile& lf = tablePageFileOf<pageFile>();
  std::string base() { return path("model/base.yaml"); }
  static Policy planned(std::string plan, Sex sex = Sex::Female) {
    Policy p;
    p.PlanCode = std::move(plan);
    p.Sex = sex;
    p.IssueAge = 40;
    return p;
  }
};

TEST_F(TablePages, FromTableReadsAsTheInputWould) {
  write("model/scale.csv", "plan,value\nA,0.9\n");
  base::Result<RateTable> t = LoadFromTable(lf, base(), "scale.csv", "lapse.scalar", "number", {}, nullptr, " step ");
  ASSERT_TRUE(t) << msg(t.error());
  EXPECT_TRUE(t->Applies(planned("Z")));  // a from_table concerns every record
  for (std::string between : {"Step", "linear"}) {
    SCOPED_TRACE(between);
    t = LoadFromTable(lf, base(), "scale.csv", "lapse.scalar", "number", {}, nullptr, between);
    EXPECT_EQ(msg(t.error()), "lapse.scalar: between is step or interpolate, not \"" + between + "\"");
  }
  // A multiplicative key wants multiples.
  write("model/rated.csv", "# quorvelin table: 1\n# units: rate\nplan,value\nA,0.9\n");
  t = LoadFromTable(lf, base(), "rated.csv", "lapse.scalar", "number", {}, nullptr, "");
  EXPECT_EQ(msg(t.error()),
            "lapse.scalar rated.csv: the table declares units \"rate\", but this input expects \"multiple\"");
  write("model/multiple.csv", "# quorvelin table: 1\n# units: multiple\nplan,value\nA,0.9\n");
  EXPECT_TRUE(LoadFromTable(lf, base(), "multiple.csv", "lapse.scalar", "number", {}, nullptr, ""));

  // A withdrawal-by-age key takes a value column; another list key does not.
  write("model/by_age.csv", "attained_age,value\n60,0.05\n70,0.06\n");
  std::vector<std::string> ages = {"attained_age"};
  t = LoadFromTable(lf, base(), "by_age.csv", "withdrawal_pct_by_age", "list", {}, &ages, "");
  EXPECT_TRUE(t) << msg(t.error());
  t = LoadFromTable(lf, base(), "by_age.csv", "lapse.rates", "list", {}, &ages, "");
  EXPECT_FALSE(t);
}

TEST_F(TablePages, ColumnsFieldsAndSummary) {
  write("model/rates.csv", "Sex,Plan_Code,policy_year,rate\nF,A,1,0.1\nF,A,2,0.2\nM,B,1,0.3\n");
  base::Result<RateTable> t = LoadRateTable(lf, base(), "rates.csv", "lapse.rates", {});
  ASSERT_TRUE(t) << msg(t.error());
  std::vector<std::string> cols;
  for (const RateTableColumn& c : t->Columns()) cols.push_back(base::Sprintf("%s %s %t", c.Header, c.Field, c.Number));
  EXPECT_EQ(cols, (std::vector<std::string>{"Sex sex false", "Plan_Code plan_code false"}));
  EXPECT_TRUE(t->FirstValueOnly().empty());

  std::unique_ptr<TableMisses> m = t->Misses();
  ASSERT_TRUE(m);
  for (int i = 1; i <= 5; ++i) m->Add("P" + std::to_string(i), planned("C"));
  m->Add("P6", planned("A"));
  auto [records, combos] = m->Summary();
  EXPECT_EQ(records, 5);
  ASSERT_EQ(combos.size(), 1u);
  EXPECT_EQ(combos[0].Records, 5);
  EXPECT_EQ(combos[0].IDs, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(TableMisses().Summary().first, 0);

  struct Case {
    std::string header, field;
    bool builtin, ok;
  } cases[] = {
      {" Plan_Code ", "plan_code", true, true},
      {"face_band", "face_band", false, true},
      {"face band", "", false, false},
      {"block", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    rateTableField f = RateTableField(c.header);
    EXPECT_EQ(f.field, c.field);
    EXPECT_EQ(f.builtin, c.builtin);
    EXPECT_EQ(f.ok, c.ok);
  }
}

TEST_F(TablePages, RuleTablesApplyToTheirRulesRecords) {
  write("model/rule.csv", "sex,value\nF,0.5\n");
  base::Result<yamlx::NodePtr> rule = yamlx::ParseText("plan: A", "r.yaml");
  ASSERT_TRUE(rule);
  base::Result<RateTable> t =
      LoadRuleTable(lf, base(), "rule.csv", "lapse.scalar", "number", rule->get(), nullptr, "");
  ASSERT_TRUE(t) << msg(t.error());
  EXPECT_TRUE(t->Applies(planned("A")));
  EXPECT_FALSE(t->Applies(planned("B")));
  std::unique_ptr<TableMisses> m = t->Misses();
  if (t->Applies(planned("A", Sex::Male))) m->Add("M1", planned("A", Sex::Male));
  EXPECT_EQ(m->Summary().first, 1);

  t = LoadRuleTable(lf, base(), "rule.csv", "lapse.scalar", "number", rule->get(), nullptr, "Step");
  EXPECT_EQ(msg(t.error()).substr(0, 14), "lapse.scalar: ");
}

TEST_F(TablePages, TextShapesReadTheTableAsText) {
  write("model/modes.csv", "plan,value\nA,Monthly\nB,\n");
  base::Result<RateTable> t = LoadFromTable(lf, base(), "modes.csv", "premium.mode", "text", {}, nullptr, "");
  ASSERT_TRUE(t) << msg(t.error());
  EXPECT_TRUE(t->Applies(planned("Z")));
  base::Result<yamlx::NodePtr> rule = yamlx::ParseText("sex: F", "r.yaml");
  ASSERT_TRUE(rule);
  t = LoadRuleTable(lf, base(), "modes.csv", "premium.mode", "text", rule->get(), nullptr, "");
  ASSERT_TRUE(t) << msg(t.error());
  EXPECT_TRUE(t->Applies(planned("A")));
  EXPECT_FALSE(t->Applies(planned("A", Sex::Male)));
  // The same file as numbers: its text cells are no rates.
  EXPECT_FALSE(LoadFromTable(lf, base(), "modes.csv", "lapse.scalar", "number", {}, nullptr, ""));
}

}  // namespace
}  // namespace quorvelin::assumptions
