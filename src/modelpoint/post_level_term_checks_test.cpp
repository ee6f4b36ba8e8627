#include "modelpoint/post_level_term_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/basis_test_inputs.h"
#include "layout/field_errors.h"

namespace quorvelin::projection {
namespace {

namespace bt = assumptions::basistest;
using tablePtr = std::shared_ptr<const assumptions::SelectUltimateTable>;

// Mortality for issue ages 18 to 80, deterioration by the static method.
assumptions::Basis jumpBasis() {
  assumptions::Basis b;
  b.MortalityTable = bt::fixedRules<tablePtr>(
      "mortality.table", {std::make_shared<const assumptions::SelectUltimateTable>(
                             assumptions::SelectUltimateTable::fromRates("T1", 18, 0, {}, std::vector<double>(63, 0.01),
                                                                         false))});
  b.PostLevelTerm.emplace();
  b.PostLevelTerm->DeteriorationEffectiveness = bt::fixedRules<double>("post_level_term.deterioration_effectiveness", {1});
  return b;
}

// Issued at 65 for 20 level years: the premium jumps at 85.
ModelPoint jumpRecord() {
  ModelPoint mp;
  mp.ID = "P1";
  mp.PlanCode = "A";
  mp.IssueAge = 65;
  mp.Traditional.CoverageYears = 20;
  mp.Traditional.PLTToAge = 95;
  return mp;
}

TEST(CheckJumpAge, RefusesAJumpAgeTheMortalityTableLacks) {
  const assumptions::Basis b = jumpBasis();
  ModelPoint mp = jumpRecord();
  base::Error err = checkJumpAge(mp, b);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "P1: the age at the premium jump, 85, must be an issue age of the mortality table, whose newly select "
            "rates mortality deterioration reads: T1: issue age 85 is outside the table (issue ages 18 to 80)");
  const layout::FieldError* fe = base::As<layout::FieldError>(err);
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Fields, (std::vector<std::string>{"plt_to_age", "issue_age", "coverage_years"}));

  // Both limits given: the shorter level term sets the jump, and both are named.
  mp.Traditional.CoverageToAge = 90;
  mp.Traditional.CoverageYears = 30;
  err = checkJumpAge(mp, b);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("the age at the premium jump, 90,"), std::string::npos) << err.Message();
  EXPECT_EQ(base::As<layout::FieldError>(err)->Fields,
            (std::vector<std::string>{"plt_to_age", "issue_age", "coverage_years", "coverage_to_age"}));

  // A jump at 80, the table's last issue age, passes.
  mp = jumpRecord();
  mp.IssueAge = 60;
  EXPECT_FALSE(checkJumpAge(mp, b));
}

TEST(CheckJumpAge, SaysNothingWhereNoNewlySelectRateIsRead) {
  struct skipCase {
    std::string name;
    std::function<void(assumptions::Basis&, ModelPoint&)> change;
  };
  const skipCase cases[] = {
      {"flat_multiple", [](assumptions::Basis& b, ModelPoint&) { b.PostLevelTerm->Method = "flat_multiple"; }},
      {"effectiveness 0",
       [](assumptions::Basis& b, ModelPoint&) {
         b.PostLevelTerm->DeteriorationEffectiveness =
             bt::fixedRules<double>("post_level_term.deterioration_effectiveness", {0});
       }},
      {"no plt_to_age", [](assumptions::Basis&, ModelPoint& mp) { mp.Traditional.PLTToAge = 0; }},
      {"no post_level_term block", [](assumptions::Basis& b, ModelPoint&) { b.PostLevelTerm.reset(); }},
      {"assumptions that do not resolve",
       [](assumptions::Basis& b, ModelPoint&) {
         b.PostLevelTerm->DeteriorationEffectiveness =
             bt::planRule<double>("post_level_term.deterioration_effectiveness", "OTHER", 1);
       }},
      {"a mortality that does not resolve",
       [](assumptions::Basis& b, ModelPoint&) {
         b.MortalityTable = bt::planRule<tablePtr>("mortality.table", "OTHER", b.MortalityTable.rules->at(0).value);
       }},
      {"no mortality table", [](assumptions::Basis& b, ModelPoint&) { b.MortalityTable = {}; }},
      {"no level term", [](assumptions::Basis&, ModelPoint& mp) { mp.Traditional.CoverageYears = 0; }},
  };
  for (const skipCase& c : cases) {
    SCOPED_TRACE(c.name);
    assumptions::Basis b = jumpBasis();
    ModelPoint mp = jumpRecord();
    ASSERT_TRUE(checkJumpAge(mp, b));  // refused before the change
    c.change(b, mp);
    EXPECT_FALSE(checkJumpAge(mp, b));
  }
}

TEST(NewlySelectTable, NamesTheTable) {
  EXPECT_FALSE(newlySelectTable(nullptr, 200));
  const auto t = assumptions::SelectUltimateTable::fromRates("T2", 20, 0, {}, std::vector<double>(10, 0.01), false);
  EXPECT_FALSE(newlySelectTable(&t, 29));
  EXPECT_EQ(newlySelectTable(&t, 30).Message(), "T2: issue age 30 is outside the table (issue ages 20 to 29)");
}

}  // namespace
}  // namespace quorvelin::projection
