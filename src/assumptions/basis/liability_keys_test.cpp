#include "assumptions/basis/liability_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "assumptions/varying/block.h"

namespace quorvelin::assumptions {
namespace {

std::vector<std::string> modeKeyMessages(const std::vector<base::Error>& errs) {
  std::vector<std::string> out;
  for (const base::Error& e : errs) out.push_back(e.Message());
  return out;
}

TEST(LiabilityKeys, TablesHaveTheirSizesAndNoRepeats) {
  ASSERT_EQ(basePathKeys().size(), 66u);
  ASSERT_EQ(PathKeys().size(), 66u + 42u);  // every table pick also takes {file: ...}
  const std::vector<std::string> files(PathKeys().begin() + 66, PathKeys().end());
  EXPECT_EQ(files, tableFileKeys(basePathKeys()));
  for (const std::string& k : files) EXPECT_TRUE(k.ends_with(".file")) << k;
  EXPECT_EQ(std::set<std::string>(PathKeys().begin(), PathKeys().end()).size(), PathKeys().size());
  EXPECT_EQ(files.front(), "mortality.table.file");
  EXPECT_NE(std::find(files.begin(), files.end(), "universal_life.corridor.file"), files.end());

  EXPECT_EQ(Moves().size(), 33u);
  EXPECT_EQ(Renames().size(), 4u);
  ASSERT_EQ(UpgradeMoves().size(), 37u);
  EXPECT_EQ(UpgradeMoves()[33].From, Renames()[0].From);  // renames after the moves
  EXPECT_EQ(Moves()[1].From, "lapse_scalar");
  EXPECT_EQ(Moves()[1].To, "lapse.scalar");

  ASSERT_EQ(Dependents().size(), 4u);
  EXPECT_EQ(Dependents()[2].Key, "indexed_universal_life.secondary_guarantees");
  EXPECT_THAT(Dependents()[2].Keys,
              testing::ElementsAre("indexed_universal_life.test_frequency", "indexed_universal_life.zero_av_charges",
                                   "indexed_universal_life.deficit_interest_rate",
                                   "lapse.when_guaranteed_zero_av_by_policy_year", "lapse.scalar_while_guaranteed"));
}

TEST(LiabilityKeys, NumericKeysListNumbersAndListsButNoOtherForms) {
  const std::vector<NumericKey> keys = NumericKeys();
  auto has = [&](const NumericKey& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  EXPECT_TRUE(has({"lapse.scalar", false}));
  EXPECT_TRUE(has({"lapse.rates_by_policy_year", true}));
  EXPECT_TRUE(has({"discount_rate", false}));
  EXPECT_TRUE(has({"expenses.acquisition.per_1000_face", false}));
  EXPECT_TRUE(has({"mortality.rated_age_grade_off.start_age", false}));
  for (const NumericKey& k : keys) {
    SCOPED_TRACE(k.Key);
    EXPECT_FALSE(k.Key.starts_with("cash_values"));        // a tree, not a number
    EXPECT_FALSE(k.Key.starts_with("mortality.table"));    // a Varying of a table pick is not walked
    EXPECT_FALSE(k.Key.starts_with("mortality.improvement"));  // nor one of an improvement record
  }
}

struct Deep {
  double x = 0;
  std::vector<Deep> kids;
  template <class V>
  void visitFields(V&& v) {
    v("x", x);
    v("kids", kids);
  }
};

TEST(LiabilityKeys, NumericKeysOfStopsBelowSixLevels) {
  const base::TypeDesc* numbers[] = {&base::typeDesc<double>()};
  const std::vector<NumericKey> keys = NumericKeysOf(base::typeDesc<Deep>(), numbers, {});
  ASSERT_EQ(keys.size(), 7u);  // depths 0 to 6
  EXPECT_EQ(keys[1].Key, "kids[].x");
  EXPECT_EQ(keys[6].Key, "kids[].kids[].kids[].kids[].kids[].kids[].x");
}

TEST(LiabilityKeys, TablePickHasFile) {
  const std::pair<const char*, bool> cases[] = {
      {"universal_life.secondary_guarantees[].minimum_premium_annual.table", true},  // standard once [] is [0]
      {"riders[].incidence.table", true},
      {"mortality.toward.table", true},
      {"mortality.table", true},
      {"account_value.contract.annuitization_purchase.mortality", true},
      {"indexed_universal_life.coi.guaranteed_table", true},
      {"lapse.rates_table", false},
      {"riders[].claim_rate", false},
      {"mortality.scalar", false},
  };
  for (auto [key, want] : cases) EXPECT_EQ(TablePickHasFile(key), want) << key;
  EXPECT_THAT(tableFileKeys({"universal_life.corridor:gpt,none", "lapse.rates_table", "mortality.toward.weights:vm20"}),
              testing::ElementsAre("universal_life.corridor.file"));
}

TEST(LiabilityKeys, OtherModeKeysReportsSetKeysOfOtherModesInKeyOrder) {
  block b;
  b.key = "premium";
  const std::vector<modeKey> keys = {
      {.key = "z_rate", .set = true, .values = {"level", "graded", "single"}},
      {.key = "a_term", .set = true, .values = {"level"}},
      {.key = "for_flex", .set = false, .values = {"flexible"}},   // not given: never reported
      {.key = "steps", .set = true, .values = {"flexible"}},
      {.key = "nowhere", .set = true, .values = {}},              // no mode at all: always reported
  };
  EXPECT_THAT(modeKeyMessages(otherModeKeys(b, "type", "flexible", keys)),
              testing::ElementsAre("premium.a_term applies to type: level only; this one is type: flexible",
                                   "premium.nowhere applies to type:  only; this one is type: flexible",
                                   "premium.z_rate applies to type: level, graded or single only; this one is type: "
                                   "flexible"));
  EXPECT_TRUE(otherModeKeys(b, "type", "level", {{.key = "a_term", .set = true, .values = {"level"}}}).empty());
  EXPECT_EQ(otherModeKeys(b, "type", "Level", {{.key = "a_term", .set = true, .values = {"level"}}}).size(), 1u);
}

TEST(LiabilityKeys, ListNames) {
  const std::string reason = "must be letters, digits and _ only (it names output columns)";
  struct Case {
    const char* name;
    const char* want;  // "" for none
  };
  const Case cases[] = {
      {"sg_1", ""},
      {"", "universal_life.secondary_guarantees[0]: name \"\" must be letters, digits and _ only (it names output "
           "columns)"},
      {"a b", "universal_life.secondary_guarantees[0]: name \"a b\" must be letters, digits and _ only (it names "
              "output columns)"},
      {"caf\xc3\xa9", "universal_life.secondary_guarantees[0]: name \"café\" must be letters, digits and _ only (it "
                      "names output columns)"},
  };
  for (const Case& c : cases) {
    base::Error err = checkListName("universal_life.secondary_guarantees[0]", c.name, wordName, reason);
    EXPECT_EQ(err ? err.Message() : "", c.want) << c.name;
  }

  listNames seen;
  EXPECT_FALSE(seen.twice("riders[0]", "wop"));
  EXPECT_FALSE(seen.twice("riders[1]", ""));
  EXPECT_FALSE(seen.twice("riders[2]", ""));  // an empty name is never recorded
  EXPECT_FALSE(seen.twice("riders[3]", "adb"));
  base::Error again = seen.twice("riders[4]", "wop");
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Message(), "riders[4]: name wop is used twice");
}

}  // namespace
}  // namespace quorvelin::assumptions
