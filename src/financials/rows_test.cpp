#include "financials/rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace quorvelin::financials {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> keysOf(const std::vector<Line>& lines) {
  std::vector<std::string> out;
  for (const Line& l : lines) out.push_back(l.Row.Key);
  return out;
}

const Line& lineOf(const std::vector<Line>& lines, const std::string& key) {
  for (const Line& l : lines)
    if (l.Row.Key == key) return l;
  throw std::runtime_error("no line " + key);
}

// The keys a line's terms add, "-" before a subtracted one.
std::vector<std::string> termKeys(const std::vector<Line>& lines, const std::string& key) {
  std::vector<std::string> out;
  for (const Term& t : lineOf(lines, key).Terms) out.push_back((t.Sign < 0 ? "-" : "") + lines[t.Line].Row.Key);
  return out;
}

struct Year sampleYear() {
  struct Year y;
  y.Premiums = 100;
  y.CededPremiums = 30;
  y.YRTPremiums = 5;
  y.InvestmentIncome = 8;
  y.DeathBenefits = 40;
  y.CededDeathBenefits = 10;
  y.IncreaseInReserves = 20;
  y.Commissions = 6;
  y.Reserves = 500;
  y.ReserveCredit = 120;
  y.Assets = 560;
  y.Surplus = 60;
  y.OpeningSurplus = 55;
  y.PreTaxIncome = 5;
  return y;
}

TEST(Rows, ReinsuredAgainstNot) {
  Statement plain;
  Statement ceded;
  ceded.Reinsured = true;
  const std::vector<Column> cols = {{sampleYear(), false}};

  std::vector<Line> p = Present(IncomeStatementRows(), plain, cols);
  EXPECT_THAT(keysOf(p), ElementsAre("h_rev", "gross_premiums", "nii", "total_rev", "h_ben", "death", "incr_res",
                                     "comm", "total_ben", "pretax"));
  EXPECT_EQ(lineOf(p, "gross_premiums").Row.Label, "Premiums and annuity considerations");
  EXPECT_THAT(termKeys(p, "total_rev"), ElementsAre("gross_premiums", "nii"));
  EXPECT_THAT(termKeys(p, "pretax"), ElementsAre("total_rev", "-total_ben"));
  EXPECT_DOUBLE_EQ(lineOf(p, "pretax").Amounts[0], 108 - (40 + 20 + 6));

  std::vector<Line> c = Present(IncomeStatementRows(), ceded, cols);
  EXPECT_EQ(lineOf(c, "gross_premiums").Row.Label, "Premiums and annuity considerations, gross");
  EXPECT_THAT(termKeys(c, "net_premiums"), ElementsAre("gross_premiums", "ceded_premiums", "yrt_premiums"));
  EXPECT_DOUBLE_EQ(lineOf(c, "net_premiums").Amounts[0], 65);
  // Total revenues add the subtotal, not its three lines again.
  EXPECT_THAT(termKeys(c, "total_rev"), ElementsAre("net_premiums", "nii"));
  EXPECT_DOUBLE_EQ(lineOf(c, "total_rev").Amounts[0], 73);
  EXPECT_THAT(termKeys(c, "total_ben"), ElementsAre("net_benefits", "incr_res", "comm"));
  EXPECT_DOUBLE_EQ(lineOf(c, "net_benefits").Amounts[0], 30);

  std::vector<Line> b = Present(BalanceSheetRows(), ceded, cols);
  EXPECT_THAT(termKeys(b, "total_liab"), ElementsAre("net_res"));
  EXPECT_DOUBLE_EQ(lineOf(b, "gross_res").Amounts[0], 620);
  EXPECT_DOUBLE_EQ(lineOf(b, "total_liab").Amounts[0], 500);
  std::vector<Line> pb = Present(BalanceSheetRows(), plain, cols);
  EXPECT_THAT(termKeys(pb, "total_liab"), ElementsAre("gross_res"));
}

TEST(Rows, LoanTreatments) {
  struct Case {
    const char* treatment;
    std::vector<std::string> income, balance;  // the loan rows shown
  } cases[] = {
      {"asset", {"loan_interest", "loans_rpu", "write_offs"}, {"policy_loans"}},
      {"liability_offset", {"loan_cf", "write_offs"}, {"loan_offset", "net_res"}},
      {"", {"loan_cf", "write_offs"}, {"loan_offset", "net_res"}},
  };
  struct Year y = sampleYear();
  y.PolicyLoanInterest = 1;
  y.PolicyLoansToPaidUp = 2;
  y.PolicyLoanCashFlows = 3;
  y.LoanWriteOffs = 4;
  y.PolicyLoans = 9;
  y.LoanOffset = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.treatment);
    Statement s;
    s.Loans = true;
    s.LoanTreatment = c.treatment;
    std::vector<std::string> got;
    for (const std::string& k : keysOf(Present(IncomeStatementRows(), s, {{y, false}})))
      if (k.starts_with("loan") || k == "write_offs") got.push_back(k);
    EXPECT_EQ(got, c.income);
    got.clear();
    for (const std::string& k : keysOf(Present(BalanceSheetRows(), s, {{y, false}})))
      if (k == "policy_loans" || k == "loan_offset" || k == "net_res") got.push_back(k);
    EXPECT_EQ(got, c.balance);
  }
  Statement s;
  s.Loans = true;
  s.LoanTreatment = "asset";
  std::vector<Line> b = Present(BalanceSheetRows(), s, {{y, false}});
  EXPECT_DOUBLE_EQ(lineOf(b, "invested").Amounts[0], 560 - 9);
  EXPECT_DOUBLE_EQ(lineOf(b, "total_assets").Amounts[0], 560);
  EXPECT_EQ(lineOf(Present(IncomeStatementRows(), s, {{y, false}}), "loans_rpu").Row.Label,
            "Policy loans closed to extended term");
}

TEST(Rows, ZerosOpeningAndPortfolio) {
  Statement s;
  struct Year opening;
  opening.Assets = 10;
  opening.Reserves = 10;
  struct Year zero;  // every amount 0
  const std::vector<Column> cols = {{opening, true}, {zero, false}};
  std::vector<Line> inc = Present(IncomeStatementRows(), s, cols);
  // Kept rows show at zero; a zero death benefits line is neither shown nor added.
  EXPECT_THAT(keysOf(inc), ElementsAre("h_rev", "gross_premiums", "nii", "total_rev", "h_ben", "incr_res",
                                       "total_ben", "pretax"));
  EXPECT_THAT(termKeys(inc, "total_ben"), ElementsAre("incr_res"));

  std::vector<Line> b = Present(BalanceSheetRows(), s, cols);
  for (const char* key : {"cs_begin", "cs_gain", "cs_end"}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(std::isnan(lineOf(b, key).Amounts[0]));
    EXPECT_EQ(lineOf(b, key).Amounts[1], 0);
  }
  EXPECT_DOUBLE_EQ(lineOf(b, "total_assets").Amounts[0], 10);
  EXPECT_DOUBLE_EQ(lineOf(b, "invested").Amounts[0], 10);
  EXPECT_THAT(termKeys(b, "total_lcs"), ElementsAre("total_liab", "total_cs"));

  auto result = std::make_shared<assets::Result>();
  s.Portfolio = result;
  struct Year y = sampleYear();
  y.BondsBook = 400;
  y.AccruedInterest = 5;
  y.Borrowings = 3;
  y.MarketValue = 390;
  y.RealisedGains = 2;
  std::vector<std::string> withPortfolio = keysOf(Present(BalanceSheetRows(), s, {{y, false}}));
  EXPECT_THAT(withPortfolio, ::testing::IsSupersetOf({"bonds", "accrued", "borrowed", "memo_mv"}));
  EXPECT_THAT(withPortfolio, ::testing::Not(::testing::Contains("invested")));
  EXPECT_THAT(withPortfolio, ::testing::Not(::testing::Contains("cash")));  // zero and not kept

  EXPECT_THAT(keysOf(Present(IncomeStatementRows(), s, {{y, false}})),
              ::testing::Not(::testing::Contains("realised_gains")));
  result->Trades.push_back(assets::Trade{});
  EXPECT_THAT(keysOf(Present(IncomeStatementRows(), s, {{y, false}})), ::testing::Contains("realised_gains"));
}

TEST(Rows, ParticipatingAndTaxed) {
  Statement s;
  s.Par = true;
  s.Taxed = true;
  struct Year y = sampleYear();
  y.PolicyholderDividends = 3;
  y.IncomeTax = 1;
  y.TaxableIncome = 4;
  std::vector<Line> inc = Present(IncomeStatementRows(), s, {{y, false}});
  EXPECT_THAT(termKeys(inc, "pretax"), ElementsAre("gain_pre_div", "-dividends"));
  EXPECT_DOUBLE_EQ(lineOf(inc, "pretax").Amounts[0], 108 - 66 - 3);
  EXPECT_THAT(termKeys(inc, "net_income"), ElementsAre("pretax", "-income_tax"));
  EXPECT_DOUBLE_EQ(lineOf(inc, "net_income").Amounts[0], 38);
  EXPECT_EQ(keysOf(inc).back(), "memo_taxable");
}

}  // namespace
}  // namespace quorvelin::financials
