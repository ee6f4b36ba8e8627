#include "inforce/inforce_blanks.h"

#include <gtest/gtest.h>

#include <vector>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "inforce/inforce_build.h"
#include "modelpoint/products.h"

namespace quorvelin::projection {
namespace {

std::vector<f::Num> needsOf(std::string_view product) {
  std::vector<f::Num> out;
  for (const std::string& n : productOf(product).needs) out.push_back(static_cast<f::Num>(fieldNumber(n)));
  return out;
}

needsContext contextFor(std::string_view product) {
  needsContext ctx;
  ctx.product = product;
  ctx.needsError = [](std::string_view id, std::string_view p, std::string_view field) {
    return base::Errorf("%s: product %s needs %s", id, p, field);
  };
  return ctx;
}

std::string labelOf(f::Num n) { return std::string(inforceFields()[n].label); }

TEST(Blanks, ModeAndPayYearsOfATermRecord) {
  const std::vector<f::Num> needs = needsOf("term");
  record row;
  for (const fieldDef& d : inforceFields()) row[d.num] = d.dflt;  // as the layout reader starts a row
  row[f::id] = "P1";
  row[f::sex] = "";  // the identity blank reads male
  row[f::issue_age] = "45";
  row[f::issue_date] = "2020-01-15";
  row[f::face] = "100000";
  row[f::policy_count] = "1";
  row[f::modal_premium] = "500";
  row[f::coverage_years] = "20";
  rowBlanks b = fillBlanks(row, needs, {});
  EXPECT_EQ(row[f::premium_mode], "annual");
  EXPECT_EQ(row[f::pay_years], "1");
  EXPECT_EQ(row[f::sex], "M");
  base::Result<ModelPoint> mp = buildModelPoint(row);
  ASSERT_TRUE(mp) << mp.error().Message();
  blankTally tally;
  countIdentityBlanks(b, false, tally);
  blankCoverEnd(*mp, "term", tally);  // a cover limit is given: nothing
  ASSERT_FALSE(checkNeeds(*mp, b, needs, contextFor("term"), tally));
  EXPECT_EQ(mp->PremiumMode, "annual");
  EXPECT_EQ(mp->PayYears, 20);
  EXPECT_EQ(mp->Traditional.CoverageToAge, 0);
  EXPECT_EQ(tally.of(f::premium_mode), 1);
  EXPECT_EQ(tally.of(f::pay_years), 1);
  const std::vector<BlankField> report = BlankFields(tally, needs, "term");
  ASSERT_GE(report.size(), 1u);
  EXPECT_EQ(report[0], (BlankField{labelOf(f::sex), "male", 1}));
}

TEST(Blanks, FieldDefaultsByProduct) {
  EXPECT_EQ(FieldDefault("spia", "premium_mode"), "single");  // the product's blanks
  EXPECT_EQ(FieldDefault("term", "policy_count"), "1");       // a need's general meaning
  EXPECT_EQ(FieldDefault("term", "sex"), "M");                // every product needs it
  EXPECT_EQ(FieldDefault("term", "db_option"), std::nullopt);  // a meaning, but term does not need it
  EXPECT_EQ(FieldDefault("term", "pay_years"), std::nullopt);  // computed, no text
}

TEST(Blanks, PayYearsRunToTheFirstEnd) {
  struct Case {
    int64_t issueAge, coverageYears, coverageToAge, maturity;
    std::optional<int64_t> basisMaturity;
    int64_t want;
  };
  const std::vector<Case> cases = {
      {45, 0, 0, 0, std::nullopt, 76},  // no end before the table's: age 121
      {121, 0, 0, 0, std::nullopt, 1},
      {45, 20, 0, 0, std::nullopt, 20},
      {45, 30, 65, 0, std::nullopt, 20},  // the lesser limit
      {45, 0, 0, 0, 95, 50},              // the basis's maturity age
      {45, 0, 0, 90, 95, 45},             // the record's own comes first
      {45, 30, 0, 0, 60, 15},             // a maturity before the term's end
      {45, 0, 46, 0, std::nullopt, 1},    // below 2 reads 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Sprintf("age %d, years %d, to age %d", c.issueAge, c.coverageYears, c.coverageToAge));
    ModelPoint mp;
    mp.IssueAge = c.issueAge;
    mp.Traditional.CoverageYears = c.coverageYears;
    mp.Traditional.CoverageToAge = c.coverageToAge;
    mp.Traditional.MaturityAge = c.maturity;
    EXPECT_EQ(blankPayYears(mp, c.basisMaturity), c.want);
  }
}

TEST(Blanks, ASinglePremiumModeKeepsOnePayYear) {
  // The basis gives the mode single: the blank pay years reads "a single
  // premium once", not the years to age 121.
  const std::vector<f::Num> needs = needsOf("term");
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 45;
  mp.PremiumMode = "single";
  mp.PayYears = 1;
  rowBlanks b;
  b.payYears = true;
  blankTally tally;
  ASSERT_FALSE(checkNeeds(mp, b, needs, contextFor("term"), tally));
  EXPECT_EQ(mp.PayYears, 1);
  mp.PremiumMode = "annual";
  ASSERT_FALSE(checkNeeds(mp, b, needs, contextFor("term"), tally));
  EXPECT_EQ(mp.PayYears, 76);
}

TEST(Blanks, CoverEndOfATermRecordIsReported) {
  ModelPoint mp;
  mp.IssueAge = 45;
  blankTally tally;
  blankCoverEnd(mp, "whole_life", tally);
  EXPECT_EQ(mp.Traditional.CoverageToAge, 0);  // not a product with a blank cover end
  blankCoverEnd(mp, "term", tally);
  EXPECT_EQ(mp.Traditional.CoverageToAge, 121);
  mp.Traditional.CoverageToAge = 0;
  mp.Traditional.PLTToAge = 90;
  blankCoverEnd(mp, "term", tally);
  EXPECT_EQ(mp.Traditional.CoverageToAge, 0);  // a post-level term has its own end
  EXPECT_EQ(BlankFields(tally, needsOf("term"), "term"),
            (std::vector<BlankField>{{"Coverage end", "121 (no end before the mortality table's)", 1}}));
  EXPECT_TRUE(BlankFields(blankTally{}, needsOf("term"), "term").empty());
}

TEST(Blanks, AccountValueAndUnmeantNeeds) {
  const std::vector<f::Num> needs = {f::account_value, f::cola_rate};
  needsContext ctx = contextFor("fda");
  ctx.valuation = *base::Date::FromYMD(2024, 12, 31);
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueDate = *base::Date::FromYMD(2025, 3, 1);  // a future issue: no account value yet
  rowBlanks b;
  b.needMask = 1;  // account_value blank
  blankTally tally;
  ASSERT_FALSE(checkNeeds(mp, b, needs, ctx, tally));
  EXPECT_EQ(tally.of(f::account_value), 0);
  mp.IssueDate = *base::Date::FromYMD(2020, 3, 1);
  ASSERT_FALSE(checkNeeds(mp, b, needs, ctx, tally));
  EXPECT_EQ(tally.of(f::account_value), 1);

  b.needMask = 2;  // a blank with no meaning anywhere
  base::Error err = checkNeeds(mp, b, needs, ctx, tally);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "P1: product fda needs cola_rate");
}

TEST(Blanks, AnAccountValueBesideStrategyValuesIsNotBlank) {
  const std::vector<f::Num> needs = {f::account_value, f::strategies};
  record row;
  row[f::strategy_values] = "100|50";
  row[f::strategies] = "A|B";
  EXPECT_EQ(fillBlanks(row, needs, {}).needMask, 0u);
  row[f::strategy_values] = "";
  row[f::strategies] = "";
  const std::vector<fieldDefault> defaults = {{f::sex, "F"}};
  EXPECT_EQ(fillBlanks(row, needs, defaults).needMask, 3u);
  EXPECT_EQ(row[f::sex], "M");  // the identity blank comes before the product's defaults
}

TEST(Blanks, ABlankPremiumCountsWhereSomethingIsRebuiltFromIt) {
  const base::Date valuation = *base::Date::FromYMD(2024, 12, 31);
  assumptions::Basis chargebacks;
  chargebacks.Chargebacks.emplace();
  assumptions::Basis av;
  av.AccountValue.emplace();
  assumptions::Basis fia;
  fia.FixedIndexedAnnuity.emplace();
  assumptions::Basis plain;
  // The contract's minimum cash value accumulates 87.5% of premiums under a single premium.
  const minimumTermsFunc single = [](const assumptions::ContractTerms&, const assumptions::Policy&) {
    return minimumCashValueTerms{"single", 0.875};
  };
  const minimumTermsFunc flexible = [](const assumptions::ContractTerms&, const assumptions::Policy&) {
    return minimumCashValueTerms{"flexible", 0.875};
  };
  const minimumTermsFunc none = [](const assumptions::ContractTerms&, const assumptions::Policy&) {
    return minimumCashValueTerms{"flexible", 0};
  };
  struct premiumCase {
    std::string name;
    const assumptions::Basis* basis;
    minimumTermsFunc minimum;
    std::function<void(ModelPoint&)> change;
    bool counted;
    bool cells = false;
    bool dated = true;
  };
  const premiumCase cases[] = {
      {"chargebacks", &chargebacks, nullptr, nullptr, true},
      {"chargebacks on a record giving its commission paid", &chargebacks, nullptr,
       [](ModelPoint& mp) { mp.CommissionPaid = 100; }, false},
      {"chargebacks without a valuation date", &chargebacks, nullptr, nullptr, false, false, false},
      {"chargebacks on a future issue", &chargebacks, nullptr,
       [](ModelPoint& mp) { mp.IssueDate = *base::Date::FromYMD(2025, 3, 1); }, false},
      {"no basis", nullptr, nullptr, nullptr, false},
      {"a basis rebuilding nothing", &plain, single, nullptr, false},
      {"cells, without a basis or a date", nullptr, nullptr, nullptr, true, true, false},
      {"a minimum cash value share", &av, single, nullptr, true},
      {"an indexed annuity's share", &fia, single, nullptr, true},
      {"no share", &av, none, nullptr, false},
      {"no reading of the terms", &av, nullptr, nullptr, false},
      {"the record's own minimum cash value", &av, single,
       [](ModelPoint& mp) { mp.AccountValue.MinimumCashValue = 900; }, false},
      {"premiums paid under a single premium", &av, single, [](ModelPoint& mp) { mp.PremiumsPaid = 1000; }, false},
      {"premiums paid under a flexible premium", &av, flexible, [](ModelPoint& mp) { mp.PremiumsPaid = 1000; },
       true},
  };
  for (const premiumCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp;
    mp.ID = "P1";
    mp.IssueDate = *base::Date::FromYMD(2020, 1, 15);
    if (c.change) c.change(mp);
    blankTally tally;
    checkBlankPremium(mp, c.cells, c.dated ? std::optional<base::Date>(valuation) : std::nullopt, c.basis, c.minimum,
                      tally);
    EXPECT_EQ(tally.of(f::modal_premium), c.counted ? 1 : 0);
  }
}

}  // namespace
}  // namespace quorvelin::projection
