#include "inforce/record_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/field_errors.h"

namespace quorvelin::projection {
namespace {

std::vector<std::string> checkedFieldsOf(const base::Error& err) {
  const layout::FieldError* fe = base::As<layout::FieldError>(err);
  return fe == nullptr ? std::vector<std::string>{} : fe->Fields;
}

TEST(CheckLoanRate, RefusesOnlyABalanceWithNoRateAnywhere) {
  ModelPoint mp;
  mp.ID = "P1";
  mp.Loans.Balance = 500;
  base::Error err = checkLoanRate(mp, true);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "P1: loan_balance 500 has no loan_rate, and policy_loans gives no charged_rate for a loan without one");
  EXPECT_EQ(checkedFieldsOf(err), (std::vector<std::string>{"loan_rate", "loan_balance"}));

  EXPECT_FALSE(checkLoanRate(mp, false));  // the block charges its own rate
  mp.Loans.Rate = 0.0;                      // a given rate of 0 is still a rate
  EXPECT_FALSE(checkLoanRate(mp, true));
  mp.Loans.Rate.reset();
  mp.Loans.Balance = 0;
  EXPECT_FALSE(checkLoanRate(mp, true));
}

TEST(CheckRatedMortality, RefusesARatedAgeBeyondTheTable) {
  std::vector<double> ult;
  for (int a = 20; a <= 100; a++) ult.push_back(a / 1000.0);
  assumptions::ExperienceMortality m;
  m.Table = assumptions::SelectUltimateTable::fromRates("ages.csv", 20, 0, {}, ult, false);
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 60;
  EXPECT_FALSE(checkRatedMortality(mp, m));  // not rated: nothing asked
  mp.Annuity.RatedYears = 5;
  EXPECT_FALSE(checkRatedMortality(mp, m));
  mp.Annuity.RatedYears = 50;
  base::Error err = checkRatedMortality(mp, m);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "P1: rated_years: issue age 110 is outside the table (issue ages 20 to 100)");
  EXPECT_EQ(checkedFieldsOf(err), (std::vector<std::string>{"rated_years", "issue_age"}));
}

TEST(CheckPremiumsPaid, RefusesPremiumsPaidOnANewSale) {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueDate = *base::Date::FromYMD(2025, 3, 1);
  const std::optional<base::Date> valuation = *base::Date::FromYMD(2024, 12, 31);
  EXPECT_FALSE(checkPremiumsPaid(mp, false, valuation));  // none given
  mp.PremiumsPaid = 1000;
  base::Error err = checkPremiumsPaid(mp, false, valuation);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            "P1: premiums_paid is given, but the record is a new sale (a new business cell, or issued after the "
            "valuation date), which has paid nothing before the projection start: leave it blank");
  EXPECT_EQ(checkedFieldsOf(err), (std::vector<std::string>{"premiums_paid", "issue_date"}));
  EXPECT_FALSE(checkPremiumsPaid(mp, false, std::nullopt));  // no valuation date: in force
  EXPECT_TRUE(checkPremiumsPaid(mp, true, std::nullopt));    // a cell is always a new sale
  mp.IssueDate = *base::Date::FromYMD(2024, 12, 31);
  EXPECT_FALSE(checkPremiumsPaid(mp, false, valuation));  // issued on the valuation date: in force
}

}  // namespace
}  // namespace quorvelin::projection
