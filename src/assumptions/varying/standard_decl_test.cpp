#include "assumptions/varying/standard_decl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "assumptions/varying/standard_grid.h"
#include "testkit/matchers.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using ::testing::ElementsAre;
using ::testing::Pair;
using Words = std::vector<std::string>;

TEST(StdSpecsTest, BuildsTheThirteenDeclarations) {
  const standardSpecs& s = stdSpecs();
  EXPECT_EQ(s.premiumRate.what, "premium rate table");
  EXPECT_EQ(s.premiumRate.indexes, (Words{"issue_age", "policy_year"}));
  EXPECT_THAT(s.premiumRate.outside, ElementsAre(Pair("issue_age", outsideStop)));
  EXPECT_TRUE(s.premiumRate.policyIndexes);
  EXPECT_EQ(s.premiumRate.hi, std::numeric_limits<double>::infinity());
  EXPECT_EQ(s.premiumRate.flat, flatByAge());
  EXPECT_EQ(s.puaScale.indexes, (Words{"issue_age", "policy_year"}));
  EXPECT_EQ(s.puaScaleAge.indexes, Words{"attained_age"});
  EXPECT_EQ(s.puaScaleAge.what, "PUA dividend scale by attained age");
  // Checked against every index the field declares, kept or not.
  EXPECT_EQ(s.puaScaleAge.outside.size(), 3u);
  EXPECT_EQ(s.reserveTable.what, "dividend scale");
  EXPECT_EQ(s.netPremium.indexes, Words{"issue_age"});
  EXPECT_EQ(s.glwbWithdrawal.flat, nullptr);
  EXPECT_TRUE(s.glwbWithdrawal.outside.empty());
  EXPECT_EQ(s.improvement.indexes, (Words{"attained_age", "calendar_year"}));
  EXPECT_FALSE(s.improvement.policyIndexes);
  EXPECT_TRUE(s.improvement.sexOnly);
  EXPECT_EQ(s.improvement.lo, std::nextafter(-1.0, 0.0));
  EXPECT_EQ(s.improvement.hi, std::nextafter(1.0, 0.0));
  EXPECT_EQ(s.improvement.field.key, "scale");
  EXPECT_THAT(s.sc.outside, ElementsAre(Pair("issue_age", outsideStop), Pair("policy_year", outsideZero)));
  EXPECT_EQ(s.corridor.lo, 1);
  EXPECT_EQ(s.corridor.units, "multiple");
  EXPECT_EQ(s.minimumPremium.flat, flatByAge());
  EXPECT_TRUE(s.bonusCV.oneIndex);
  EXPECT_EQ(s.bonusCV.indexes, (Words{"years_to_maturity", "attained_age"}));
  EXPECT_EQ(s.puaRate.flat, flatByAge());
  EXPECT_THAT(*flatByYear(), ElementsAre(Pair("issue_age", Pair(0, 120)), Pair("policy_year", Pair(1, 121))));
}

// Records whose declarations are faulty.
struct inner {
  std::string table;
  template <class V>
  void visitFields(V&& v) {
    v("table", table, {.indexes = "issue_age, policy_year", .outside = "issue_age : stop, :zero, policy_year:zero"});
  }
};
struct fakeRecord {
  std::string noIndexes, badRule, undeclared, noColon;
  std::optional<inner> nested;
  template <class V>
  void visitFields(V&& v) {
    v("no_indexes", noIndexes, {.outside = "issue_age:stop"});
    v("bad_rule", badRule, {.indexes = "issue_age", .outside = "issue_age:never"});
    v("undeclared", undeclared, {.indexes = "issue_age", .outside = "attained_age:stop"});
    v("no_colon", noColon, {.indexes = "issue_age", .outside = "issue_age"});
    v("nested", nested);
  }
};

TEST(StdSpecOfTest, RefusesAFaultyDeclarationAtStart) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"missing", "standard table: fakeRecord has no field missing"},
      {"nested.missing", "standard table: fakeRecord has no field nested.missing"},
      {"no_indexes", "standard table: fakeRecord.no_indexes declares no indexes"},
      {"bad_rule", "standard table: fakeRecord.bad_rule: outside issue_age:never"},
      {"undeclared", "standard table: fakeRecord.undeclared: outside attained_age:stop"},
      {"no_colon", "standard table: fakeRecord.no_colon: outside issue_age:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      (void)stdSpecOf<fakeRecord>("fakeRecord", c.path, {}, stdSpec{});
      ADD_FAILURE() << "built";
    } catch (const base::InternalError& e) {
      EXPECT_STREQ(e.what(), c.want);
    }
  }
  // Blanks around the colon are trimmed, an item that begins with it is skipped.
  const stdSpec ok = stdSpecOf<fakeRecord>("fakeRecord", "nested.table", {"policy_year"}, stdSpec{});
  EXPECT_EQ(ok.indexes, Words{"policy_year"});
  EXPECT_THAT(ok.outside, ElementsAre(Pair("issue_age", outsideStop), Pair("policy_year", outsideZero)));
  EXPECT_FALSE(ok.policyIndexes);
}

TEST(StandardInputOfTest, DescribesAKeyByTheFirstMatchingPattern) {
  struct Case {
    const char* key;
    const char* id;  // "" for none
  };
  const Case cases[] = {
      {"premium.rate_table", "premium_rates"},
      {"term.premium.rate_table", "premium_rates"},
      {"xpremium.rate_table", ""},
      {"dividends.scale.table", "dividend_scale"},
      {"x.dividends.scale.table", ""},
      {"dividends.pua_scale.table", "pua_scale"},
      {"dividends.interest_adjustment.base.table", "reserve_table"},
      {"interest_adjustment.base.net_premium.table", "net_premium_table"},
      {"glwb[2].withdrawal_pct_table", "glwb_withdrawal"},
      {"glwb[].withdrawal_pct_table", "glwb_withdrawal"},
      {"glwb.withdrawal_pct_table", "glwb_withdrawal"},
      {"mortality.improvement.scale", "improvement_scale"},
      {"mortality.improvement[1].scale", "improvement_scale"},
      {"surrender_charge_per_1000.table", "surrender_charges"},
      {"universal_life.corridor", "corridor"},
      {"universal_life.corridor.table", "corridor"},
      {"universal_life.corridor.rate", ""},
      {"minimum_premium_annual[0].table", "minimum_premiums"},
      {"bonus.cash_value_rate.table", "bonus_cash_values"},
      {"pua_cash_value_rate.table", "pua_rates"},
      {"lapse.rates", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::optional<StandardInput> in = StandardInputOf(c.key);
    EXPECT_EQ(in ? in->ID : "", c.id);
  }
  const StandardInput premium = *StandardInputOf("premium.rate_table");
  EXPECT_EQ(premium.Label, "Premium rates per 1,000");
  EXPECT_EQ(premium.Units, "per 1,000");
  EXPECT_EQ(premium.Indexes, (Words{"issue_age", "policy_year", "attained_age", "calendar_year", "projection_year"}));
  EXPECT_THAT(premium.Outside, ElementsAre(Pair("issue_age", "stop")));
  EXPECT_FALSE(premium.SexOnly);
  EXPECT_FALSE(premium.OneIndex);
  const StandardInput pua = *StandardInputOf("dividends.pua_scale.table");
  EXPECT_EQ(pua.Indexes, (Words{"issue_age", "policy_year", "attained_age", "calendar_year", "projection_year"}));
  const StandardInput scale = *StandardInputOf("mortality.improvement.scale");
  EXPECT_EQ(scale.Indexes, (Words{"attained_age", "calendar_year"}));
  EXPECT_TRUE(scale.SexOnly);
  EXPECT_TRUE(scale.Outside.empty());
  // A one-index declaration that is policy-scoped takes any policy index.
  EXPECT_FALSE(StandardInputOf("bonus.cash_value_rate.table")->OneIndex);
}

TEST(StdSpecCheckTest, WordsTheBoundsOfARate) {
  const standardSpecs& s = stdSpecs();
  stdSpec positive = s.puaRate;
  positive.positive = true;
  struct Case {
    const stdSpec* spec;
    double x;
    const char* want;  // "" when accepted
  };
  const Case cases[] = {
      {&s.premiumRate, 1.5e6, ""},
      {&s.premiumRate, -1e-05, "T line 3: rate -1e-05 is outside the table's bounds (at least 0)"},
      {&s.scale, 1500, "T line 3: rate 1500 is outside the table's bounds (from 0 to 1000)"},
      {&s.scale, 1000, ""},
      {&s.improvement, 1, "T line 3: rate 1 is outside the table's bounds (a decimal between -1 and 1)"},
      {&s.improvement, -1, "T line 3: rate -1 is outside the table's bounds (a decimal between -1 and 1)"},
      {&s.improvement, -0.99, ""},
      {&s.corridor, 0.9, "T line 3: rate 0.9 is outside the table's bounds (at least 1)"},
      {&s.bonusCV, 1.5e6, "T line 3: rate 1.5e+06 is outside the table's bounds (from 0 to 1)"},
      {&positive, 0, "T line 3: rate 0 is outside the table's bounds (above 0, from 0 to 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    base::Error err = c.spec->check("T", " line 3", c.x);
    if (*c.want) EXPECT_THAT(err, HasMessage(c.want));
    else EXPECT_TRUE(err.ok()) << err.Message();
  }
}

// A keyed standard table as the walk sees it.
class fakeKeyed final : public stdTabled {
 public:
  std::vector<AttributeUse> builtins() const override { return {}; }
  std::vector<AttributeUse> uses() const override { return {}; }
  bool matchesAny(const Policy&) const override { return true; }
  const rateTable* loadedTable() const override { return nullptr; }
};

struct holder {
  std::shared_ptr<const fakeKeyed> keyed = std::make_shared<fakeKeyed>();
  std::vector<const stdTabled*> standardTables() const { return {keyed.get()}; }
};
struct level2 {
  holder h;
  template <class V>
  void visitFields(V&& v) {
    v("h", h);
  }
};
struct level1 {
  level2 two;
  std::vector<level2> list;
  template <class V>
  void visitFields(V&& v) {
    v("two", two);
    v("list", list);
  }
};
struct top {
  std::shared_ptr<level1> one;
  template <class V>
  void visitFields(V&& v) {
    v("one", one);
  }
};
struct tooDeep {
  std::unique_ptr<top> t;
  template <class V>
  void visitFields(V&& v) {
    v("t", t);
  }
};

TEST(StandardTablesInTest, FindsTablesThroughPointersAndFieldsOnly) {
  static_assert(stdHolder<holder>);
  top t;
  t.one = std::make_shared<level1>();
  t.one->list.resize(2);
  const std::vector<const stdTabled*> found = standardTablesIn(t);
  ASSERT_EQ(found.size(), 1u);  // not the two inside the list
  EXPECT_EQ(found[0], t.one->two.h.keyed.get());
  EXPECT_TRUE(standardTablesIn(top{}).empty());
  tooDeep deep;
  deep.t = std::make_unique<top>(std::move(t));
  EXPECT_TRUE(standardTablesIn(deep).empty());  // one pointer and one field more: past depth 4
  std::vector<holder> list(3);
  EXPECT_TRUE(standardTablesIn(list).empty());
}

}  // namespace
}  // namespace quorvelin::assumptions
