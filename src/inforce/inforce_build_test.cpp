#include "inforce/inforce_build.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "assumptions/basis/basis.h"
#include "assumptions/basis/policy_basis.h"
#include "assumptions/blocks/premium.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/varying_test_helpers.h"
#include "layout/field_errors.h"
#include "modelpoint/annuity.h"

namespace quorvelin::projection {
namespace {

using Cells = std::vector<std::pair<f::Num, std::string>>;

// A row that builds: the fields without a blank reading given.
record rowWith(const Cells& cells) {
  record row;
  row[f::id] = "P1";
  row[f::sex] = "M";
  row[f::issue_age] = "40";
  row[f::issue_date] = "2020-01-15";
  row[f::face] = "100000";
  row[f::face_growth] = "0";
  row[f::policy_count] = "1";
  row[f::premium_mode] = "annual";
  row[f::pay_years] = "20";
  row[f::rop] = "N";
  row[f::graded] = "N";
  for (const auto& [field, text] : cells) row[field] = text;
  return row;
}

std::vector<std::string> fieldsOf(const base::Error& err) {
  const layout::FieldError* fe = base::As<layout::FieldError>(err);
  return fe == nullptr ? std::vector<std::string>{} : fe->Fields;
}

TEST(BuildModelPoint, RefusesEachBadRowWithItsMessageAndFields) {
  const std::string big = "9223372036854775807";
  struct Case {
    const char* name;
    Cells cells;
    std::string message;              // the whole error text
    std::vector<std::string> fields;  // the fields the rejection report names
  };
  const Case cases[] = {
      {"plan code with a tab", {{f::plan_code, "A\tB"}}, R"(P1: plan_code: "A\tB" has a control character)",
       {"plan_code"}},
      {"issue age below 0", {{f::issue_age, "-1"}}, "P1: issue_age: -1 is outside 0 to 120 (the oldest table age)",
       {"issue_age"}},
      {"issue age above 120", {{f::issue_age, "121"}},
       "P1: issue_age: 121 is outside 0 to 120 (the oldest table age)", {"issue_age"}},
      {"issue age with a decimal point", {{f::issue_age, "40.0"}}, R"(P1: issue_age: "40.0" is not a whole number)",
       {"issue_age"}},
      {"issue date before 1900", {{f::issue_date, "1899-12-31"}},
       "P1: issue_date: 1899-12-31 is outside 1900-01-01 to 2200-12-31", {"issue_date"}},
      {"rop with no years", {{f::rop, "Y"}, {f::rop_interest, "0.03"}},
       R"(P1: rop_years: "" is not a whole number)", {"rop_years"}},
      {"rop_pct of 0", {{f::rop_pct, "0"}}, R"(P1: rop_pct: "0" must be positive (blank = 1))", {"rop_pct"}},
      {"rop_pct not a number", {{f::rop_pct, "half"}}, R"(P1: rop_pct: "half" is not a number)", {"rop_pct"}},
      {"face beyond a double", {{f::face, "1e400"}}, R"(P1: face: "1e400" is not a number)", {"face"}},
      {"face infinite", {{f::face, "Inf"}}, R"(P1: face: "Inf" is not a finite number)", {"face"}},
      {"face with a blank around", {{f::face, " 5"}}, R"(P1: face: " 5" is not a number)", {"face"}},
      {"graded_pcts with an empty entry", {{f::graded_pcts, "0.5||1"}},
       "P1: graded_pcts must be a list of numbers separated by |", {"graded_pcts"}},
      {"graded_pcts with NaN", {{f::graded_pcts, "0.5|NaN"}}, "P1: graded_pcts entry 2 is not a finite number",
       {"graded_pcts"}},
      {"two bad fields in reading order", {{f::face, "x"}, {f::sex, "Q"}},
       R"(P1: sex: unknown sex "Q"; face: "x" is not a number)", {"sex", "face"}},
      {"blank switch", {{f::graded, ""}}, R"(P1: graded: "" must be Y or N)", {"graded"}},
      {"bad premium mode", {{f::premium_mode, "weekly"}},
       R"(P1: premium_mode: premium_mode "weekly" must be single, annual, semiannual, quarterly or monthly)",
       {"premium_mode"}},
      {"strategy values against the account value", {{f::strategy_values, "600|400"}, {f::account_value, "1001"}},
       "P1: strategy_values sum to 1000, not the account_value 1001 (leave account_value blank to take their sum)",
       {"strategy_values", "account_value"}},
      {"strategy values summing past the largest number", {{f::strategy_values, "1e308|1e308"}},
       "P1: strategy_values sum to +Inf, which is not a finite account value", {"strategy_values"}},
      {"years whose months overflow", {{f::coverage_years, big}},
       R"(P1: coverage_years: "9223372036854775807" is too large: as months it would overflow)",
       {"coverage_years"}},
      {"pay years whose months overflow", {{f::pay_years, "-" + big}},
       R"(P1: pay_years: "-9223372036854775807" is too large: as months it would overflow)", {"pay_years"}},
      // Annuity options.
      {"benefit type not a word", {{f::benefit_type, "annual"}},
       R"(P1: benefit_type: benefit_type "annual" must be annuity or lump_sum)", {"benefit_type"}},
      {"joint age without joint sex", {{f::joint_issue_age, "65"}},
       "P1: joint_sex: a joint annuity (joint_issue_age given) needs joint_sex", {"joint_sex", "joint_issue_age"}},
      {"joint sex without joint age", {{f::joint_sex, "F"}}, "P1: joint_sex: needs joint_issue_age",
       {"joint_sex", "joint_issue_age"}},
      {"joint age above 120", {{f::joint_issue_age, "130"}, {f::joint_sex, "F"}},
       "P1: joint_issue_age: 130 is outside 0 to 120 (the oldest table age)", {"joint_issue_age"}},
      {"reduce_on on a single life", {{f::reduce_on, "any_death"}},
       "P1: reduce_on: needs a second life (joint_issue_age)", {"reduce_on", "joint_issue_age"}},
      {"bad reduce_on word on a single life gives both", {{f::reduce_on, "x"}},
       R"(P1: reduce_on: reduce_on "x" must be any_death or primary_death; reduce_on: needs a second life (joint_issue_age))",
       {"reduce_on", "joint_issue_age"}},
      {"alive on a joint annuity", {{f::joint_issue_age, "65"}, {f::joint_sex, "F"}, {f::annuitant_status, "alive"}},
       "P1: annuitant_status: alive is for a single life; a joint annuity is both_alive, primary_only, "
       "secondary_only or deceased",
       {"annuitant_status", "joint_issue_age"}},
      {"both_alive on a single life", {{f::annuitant_status, "both_alive"}},
       "P1: annuitant_status: both_alive needs a second life (joint_issue_age); a single life is alive or deceased",
       {"annuitant_status", "joint_issue_age"}},
      {"first payment date out of range", {{f::first_payment_date, "2201-01-01"}},
       "P1: first_payment_date: 2201-01-01 is outside 1900-01-01 to 2200-12-31", {"first_payment_date"}},
      {"lump sum given twice", {{f::lump_sums, "60:100;60:200"}},
       "P1: lump_sums: lump_sums: policy month 60 is given twice (one lump sum a month)", {"lump_sums"}},
      // Riders.
      {"one amount for two riders", {{f::riders, "ADB|WP"}, {f::rider_amounts, "50000"}},
       "P1: riders: rider_amounts has 1 entries and riders 2: give one amount per rider (blank for none)",
       {"riders", "rider_amounts"}},
      {"amounts given twice", {{f::riders, "ADB=5|WP"}, {f::rider_amounts, "5|N"}},
       R"(P1: riders: "ADB=5|WP" gives amounts as NAME=amount and rider_amounts gives them too: give them in rider_amounts only)",
       {"riders", "rider_amounts"}},
      {"negative rider amount", {{f::riders, "ADB=-5"}}, "P1: riders: ADB: amount = -5 must not be negative",
       {"riders"}},
      {"rider amount not a number", {{f::riders, "ADB=abc"}}, R"(P1: riders: ADB: amount "abc" is not a number)",
       {"riders"}},
      {"rider amount beyond the double range", {{f::riders, "ADB=1e400"}},
       R"(P1: riders: ADB: amount "1e400" is not a finite number)", {"riders"}},
      {"blank rider name", {{f::riders, "ADB| |WP"}}, R"(P1: riders: "ADB| |WP" has a blank rider name)",
       {"riders"}},
      {"rider attached twice", {{f::riders, "ADB=50000|ADB"}}, "P1: riders: rider ADB is attached twice",
       {"riders"}},
      {"amount with no rider", {{f::rider_amounts, "1000"}},
       "P1: rider_amounts: rider_amounts gives an amount and riders names no rider", {"rider_amounts", "riders"}},
      {"rider life sex without age", {{f::rider_life_sex, "F"}}, "P1: rider_life_sex: needs rider_life_issue_age",
       {"rider_life_sex", "rider_life_issue_age"}},
      {"rider life age without sex", {{f::rider_life_issue_age, "50"}},
       "P1: rider_life_issue_age: a secondary life (rider_life_issue_age given) needs rider_life_sex",
       {"rider_life_issue_age", "rider_life_sex"}},
      {"rider life age negative", {{f::rider_life_sex, "F"}, {f::rider_life_issue_age, "-2"}},
       "P1: rider_life_issue_age: rider_life_issue_age = -2 must not be negative", {"rider_life_issue_age"}},
      // The withdrawing GLWB pool.
      {"pool with only a roll-up base", {{f::glwb_withdrawing_roll_up_base, "10"}},
       "P1: glwb_withdrawing_policies: is blank: glwb_withdrawing_policies, glwb_withdrawing_values, "
       "glwb_withdrawing_base and glwb_withdrawing_amount are given together",
       {"glwb_withdrawing_policies"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<ModelPoint> mp = buildModelPoint(rowWith(c.cells));
    ASSERT_FALSE(mp.has_value());
    EXPECT_EQ(mp.error().Message(), c.message);
    EXPECT_EQ(fieldsOf(mp.error()), c.fields);
  }
}

TEST(BuildModelPoint, BlankIDLeadsWithTheEmptyID) {
  base::Result<ModelPoint> mp = buildModelPoint(rowWith({{f::id, ""}}));
  ASSERT_FALSE(mp.has_value());
  EXPECT_EQ(mp.error().Message().rfind(": id is required", 0), 0u) << mp.error().Message();
  EXPECT_EQ(fieldsOf(mp.error()), std::vector<std::string>{"id"});
}

// Builds the row or fails the test.
ModelPoint built(const Cells& cells) {
  base::Result<ModelPoint> mp = buildModelPoint(rowWith(cells));
  EXPECT_TRUE(mp.has_value()) << mp.error().Message();
  return mp.has_value() ? *mp : ModelPoint{};
}

TEST(BuildModelPoint, ReadsTheLimitsAndBlanksOfTheContract) {
  EXPECT_EQ(built({{f::issue_age, "0"}}).IssueAge, 0);
  EXPECT_EQ(built({{f::issue_age, "120"}}).IssueAge, 120);
  EXPECT_EQ(built({{f::issue_date, "2200-12-31"}}).IssueDate, base::Date::FromYMD(2200, 12, 31).value());
  EXPECT_EQ(built({{f::issue_date, "2024/03/05"}}).IssueDate, base::Date::FromYMD(2024, 3, 5).value());

  const ModelPoint noROP = built({{f::rop, "N"}});
  EXPECT_EQ(noROP.Traditional.ROPYears, 0);
  EXPECT_EQ(noROP.Traditional.ROPPct, 0);

  const ModelPoint lists = built({{f::strategy_current_rates, "0.5||1"}});
  ASSERT_EQ(lists.FIA.CurrentRates.size(), 3u);
  EXPECT_EQ(lists.FIA.CurrentRates[0], 0.5);
  EXPECT_FALSE(lists.FIA.CurrentRates[1].has_value());
  EXPECT_EQ(lists.FIA.CurrentRates[2], 1.0);

  EXPECT_EQ(built({{f::strategy_values, "600|400"}}).AccountValue.Value, 1000);
  EXPECT_EQ(built({{f::strategy_values, "600|400"}, {f::account_value, "1000.005"}}).AccountValue.Value, 1000.005);

  const ModelPoint blanks = built({});
  EXPECT_FALSE(blanks.AccountValue.GLWB.WithdrawalsStarted);
  EXPECT_EQ(blanks.AccountValue.GLWB.RollUpYears, 0);
  EXPECT_FALSE(blanks.AccountValue.GLWB.StartAge.has_value());
  EXPECT_FALSE(blanks.Loans.Rate.has_value());
  EXPECT_EQ(blanks.Traditional.ETI, nullptr);
  EXPECT_EQ(blanks.AccountValue.GLWB.Withdrawing, nullptr);

  const ModelPoint eti = built({{f::eti_expiry_month, "30"}});
  ASSERT_NE(eti.Traditional.ETI, nullptr);
  EXPECT_EQ(eti.Traditional.ETI->Amount, 0);
  EXPECT_EQ(eti.Traditional.ETI->Endowment, 0);
  EXPECT_EQ(eti.Traditional.ETI->ExpiryMonth, 30);
}

TEST(BuildModelPoint, ReadsTheAnnuityOptions) {
  const ModelPoint lump = built({{f::benefit_type, "LUMP_SUM"}});
  EXPECT_EQ(lump.Annuity.BenefitType, "lump_sum");
  EXPECT_EQ(lump.Annuity.Frequency, "monthly");

  const ModelPoint joint = built({{f::joint_issue_age, "65"}, {f::joint_sex, "F"}, {f::reduce_on, "primary_death"}});
  EXPECT_TRUE(joint.Annuity.Joint);
  EXPECT_EQ(joint.Annuity.JointSex, assumptions::Sex::Female);
  EXPECT_EQ(joint.Annuity.SurvivorPct, 1);
  EXPECT_EQ(joint.Annuity.ReduceOn, "primary_death");
  EXPECT_EQ(built({{f::joint_issue_age, "65"}, {f::joint_sex, "F"}, {f::reduce_on, "any_death"}}).Annuity.ReduceOn,
            "");
  EXPECT_EQ(built({}).Annuity.SurvivorPct, 0);
  EXPECT_EQ(built({{f::annuitant_status, "deceased"}}).Annuity.Status, "deceased");
  EXPECT_EQ(built({{f::payment_timing, "Arrears"}}).Annuity.Timing, "");
  EXPECT_EQ(built({{f::payment_timing, "advance"}}).Annuity.Timing, "due");
  EXPECT_EQ(built({{f::first_payment_date, "2030-07-19"}}).Annuity.FirstPaymentDate,
            base::Date::FromYMD(2030, 7, 1).value());

  const ModelPoint life = built({{f::annuity_form, "life"}, {f::rop_interest, "0.03"}});
  EXPECT_EQ(life.Annuity.ROPInterest, 0.03);
  EXPECT_EQ(life.Traditional.ROPInterest, 0);
  // A traditional record's ROP interest needs ROP on, or validation refuses it.
  EXPECT_EQ(built({{f::rop, "Y"}, {f::rop_years, "10"}, {f::rop_interest, "0.03"}}).Traditional.ROPInterest, 0.03);

  const ModelPoint sg = built({{f::shadow_account_value, "5||-2"}, {f::sg_lost_guarantees, " a | b "}});
  ASSERT_EQ(sg.UniversalLife.ShadowAccountValues.size(), 3u);
  EXPECT_FALSE(sg.UniversalLife.ShadowAccountValues[1].has_value());
  EXPECT_EQ(sg.UniversalLife.ShadowAccountValues[2], -2.0);
  EXPECT_EQ(sg.UniversalLife.SGLostGuarantees, (std::vector<std::string>{"a", "b"}));
}

TEST(BuildModelPoint, AttachesRidersAndThePool) {
  const ModelPoint paired = built({{f::riders, "ADB|WP"}, {f::rider_amounts, "50000|N"}});
  ASSERT_EQ(paired.Riders.Attached.size(), 1u);
  EXPECT_EQ(paired.Riders.Attached[0].Name, "ADB");
  EXPECT_EQ(paired.Riders.Attached[0].Amount, 50000.0);

  const ModelPoint named = built({{f::riders, " ADB = 7 | WP "}});
  ASSERT_EQ(named.Riders.Attached.size(), 2u);
  EXPECT_EQ(named.Riders.Attached[0].Amount, 7.0);
  EXPECT_EQ(named.Riders.Attached[1].Name, "WP");
  EXPECT_FALSE(named.Riders.Attached[1].Amount.has_value());

  EXPECT_TRUE(built({{f::rider_amounts, "Y|0|N"}}).Riders.Attached.empty());

  const ModelPoint life = built({{f::rider_life_sex, "F"}, {f::rider_life_issue_age, " 50 "}});
  ASSERT_NE(life.Riders.Life, nullptr);
  EXPECT_EQ(life.Riders.Life->IssueAge, 50);
  EXPECT_EQ(life.Riders.Life->Sex, assumptions::Sex::Female);

  // A pool rides on a record whose own withdrawals have not started but whose
  // utilisation has (validation refuses it otherwise).
  const ModelPoint pool = built({{f::glwb_utilisation_reached, "0.2"},
                                 {f::glwb_withdrawing_policies, "2"},
                                 {f::glwb_withdrawing_values, "100|50"},
                                 {f::glwb_withdrawing_base, "300"},
                                 {f::glwb_withdrawing_amount, "12"}});
  const GLWBPoolTerms* p = pool.AccountValue.GLWB.Withdrawing.get();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Policies, 2);
  EXPECT_EQ(p->Values, (std::vector<double>{100, 50}));
  EXPECT_EQ(p->Base, 300);
  EXPECT_EQ(p->Amount, 12);
  EXPECT_FALSE(p->RollUpBase.has_value());
  EXPECT_FALSE(p->MinimumCashValue.has_value());
}

TEST(CheckTablesHaveAge, NamesTheFirstTableWithoutTheAge) {
  const auto t1 = assumptions::SelectUltimateTable::fromRates("T1", 18, 0, {}, std::vector<double>(63, 0.01), false);
  const assumptions::SelectUltimateTable* tables[] = {&t1};
  base::Error err = checkTablesHaveAge("P1", 85, tables);
  EXPECT_EQ(err.Message(), "P1: T1: issue age 85 is outside the table (issue ages 18 to 80)");
  EXPECT_EQ(fieldsOf(err), std::vector<std::string>{"issue_age"});
  EXPECT_TRUE(checkTablesHaveAge("P1", 80, tables).ok());
}

TEST(CheckTablesHaveAge, ReadsTheTablesOfAResolvedPolicyBasis) {
  assumptions::PolicyBasis pb;
  pb.Mortality.Table = assumptions::SelectUltimateTable::fromRates("T1", 18, 0, {}, std::vector<double>(63, 0.01), false);
  auto ul = std::make_shared<assumptions::PolicyUniversalLife>();
  ul->COITable = std::make_shared<const assumptions::SelectUltimateTable>(
      assumptions::SelectUltimateTable::fromRates("COI", 0, 0, {}, std::vector<double>(71, 0.01), false));
  pb.UniversalLife = ul;
  EXPECT_TRUE(checkIssueAgeTables("P1", 70, pb).ok());
  base::Error err = checkIssueAgeTables("P1", 75, pb);
  EXPECT_EQ(err.Message(), "P1: COI: issue age 75 is outside the table (issue ages 0 to 70)");
  EXPECT_EQ(fieldsOf(err), std::vector<std::string>{"issue_age"});
  EXPECT_EQ(checkIssueAgeTables("P1", 85, pb).Message(),
            "P1: T1: issue age 85 is outside the table (issue ages 18 to 80)");
}

TEST(PlanCodeTotalWarning, WarnsOnlyForAPlanCalledAll) {
  const std::string head =
      "warning     Line \"term\": plan code \"ALL\" is also the label of the projection's total. Both appear as "
      "\"ALL\" in the output files; the total is always the last row. To tell them apart, rename the plan with a "
      "values table in the in-force layout.";
  const std::map<std::string, int> withAll = {{"ALL", 1}, {"T10", 2}};
  EXPECT_EQ(PlanCodeTotalWarning("term", withAll, false), head);
  EXPECT_EQ(PlanCodeTotalWarning("term", withAll, true),
            head + " The ledger's row \"ALL\" is the total, not the plan.");
  EXPECT_EQ(PlanCodeTotalWarning("term", std::map<std::string, int>{{"T10", 2}}, true), "");
}

// The reader's check of a record's premium rates, on bases made in code.
TEST(BasisBlocks, PremiumRatesOfARecord) {
  std::vector<std::vector<double>> rows(63, std::vector<double>{2.5, 2.5});
  auto premium = std::make_shared<assumptions::Premium>();
  premium->Type = "rate_per_1000";
  premium->RateTable = assumptions::testutil::rulesOf<assumptions::PremiumRateTable>({assumptions::PremiumRateTable::Grid("T1", 18, rows)});
  assumptions::Basis b;
  b.Premium = premium;

  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 85;
  base::Error err = checkPremiumRates(mp, b);
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(err.Message(), "P1: premium.rate_table T1 has no row for issue age 85 (its issue ages are 18 to 80)");
  EXPECT_EQ(fieldsOf(err), std::vector<std::string>{"issue_age"});
  mp.IssueAge = 80;
  EXPECT_TRUE(checkPremiumRates(mp, b).ok());

  // A rule that does not resolve for the record is the projection's to report.
  mp.IssueAge = 85;
  assumptions::rule<assumptions::PremiumRateTable> fromCell;
  fromCell.from = "rate_table_name";
  premium->RateTable.rules =
      std::make_shared<const std::vector<assumptions::rule<assumptions::PremiumRateTable>>>(std::vector{fromCell});
  EXPECT_TRUE(checkPremiumRates(mp, b).ok());

  auto fixed = std::make_shared<assumptions::Premium>();
  fixed->Type = "fixed_amount";
  b.Premium = fixed;
  EXPECT_TRUE(checkPremiumRates(mp, b).ok());
}

}  // namespace
}  // namespace quorvelin::projection
