#include "runner/statements.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/format.h"
#include "base/strings.h"
#include "runner/statements_testing.h"
#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using financials::Statement;
using stmttest::flatAggregate;
using stmttest::monthStarts;
using stmttest::nierConfig;
using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAreArray;

// Three lines of different sizes and their total.
engine::RunResult threeLines(size_t n) {
  engine::RunResult r;
  r.Groups.emplace("a", flatAggregate(n, 1000, 10));
  r.Groups.emplace("b", flatAggregate(n, 2000, 20));
  r.Groups.emplace("c", flatAggregate(n, 4000, 40));
  r.Groups.emplace(engine::TotalKey, flatAggregate(n, 7000, 70));
  return r;
}

std::vector<std::string> groupsOf(const std::vector<Statement>& ss) {
  std::vector<std::string> out;
  for (const Statement& s : ss) out.push_back(s.Group);
  return out;
}

// The statement `build` makes of one group on its own.
Statement direct(const engine::RunResult& r, const std::string& key, const financials::Config& cfg, double surplus) {
  auto s = financials::build(key, r.Groups.at(key), monthStarts("2025-01-01", 3), cfg, surplus, 0.5, std::nullopt);
  EXPECT_THAT(s, IsOk());
  return s ? std::move(*s) : Statement{};
}

TEST(BuildStatements, WhichStatementsAtWhichRate) {
  const size_t n = 3;
  const auto starts = monthStarts("2025-01-01", n);
  const std::vector<std::string> order{"a", "b", "c", engine::TotalKey};

  {
    SCOPED_TRACE("only the total");
    engine::RunResult r;
    r.Groups.emplace(engine::TotalKey, flatAggregate(n, 1000, 10));
    auto got = buildStatements(r, starts, nierConfig(0.04), 250, 0.5, "");
    ASSERT_THAT(got, IsOk());
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front().Group, engine::TotalKey);
    EXPECT_EQ(got->front().OpeningSurplus, 250);
  }
  {
    SCOPED_TRACE("company, one line at its own rate: the total sums its lines' income");
    const engine::RunResult r = threeLines(n);
    auto cfg = nierConfig(0.04);
    cfg->NIERByLine = {{"b", 0.10}};
    auto got = buildStatements(r, starts, cfg, 250, 0.5, "");
    ASSERT_THAT(got, IsOk());
    ASSERT_THAT(groupsOf(*got), ElementsAreArray(order));
    auto own = nierConfig(0.10);
    EXPECT_EQ((*got)[0].InvestmentIncome, direct(r, "a", *nierConfig(0.04), 0).InvestmentIncome);
    EXPECT_EQ((*got)[1].InvestmentIncome, direct(r, "b", *own, 0).InvestmentIncome);
    EXPECT_NE((*got)[1].InvestmentIncome, direct(r, "b", *nierConfig(0.04), 0).InvestmentIncome);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ((*got)[i].OpeningSurplus, 0) << i;
    const Statement& total = (*got)[3];
    EXPECT_EQ(total.OpeningSurplus, 250);
    for (size_t t = 0; t < n; ++t) {
      double sum = 0;
      for (size_t i = 0; i < 3; ++i) sum += (*got)[i].InvestmentIncome[t];
      EXPECT_DOUBLE_EQ(total.InvestmentIncome[t], sum) << t;
    }
  }
  {
    SCOPED_TRACE("company, a table naming no group: the total is built directly");
    const engine::RunResult r = threeLines(n);
    auto cfg = nierConfig(0.04);
    cfg->NIERByLine = {{"elsewhere", 0.10}};
    auto got = buildStatements(r, starts, cfg, 250, 0.5, "");
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(got->back().InvestmentIncome, direct(r, engine::TotalKey, *cfg, 250).InvestmentIncome);
    EXPECT_EQ(got->back().OpeningSurplus, 250);
  }
  {
    SCOPED_TRACE("a line folder with its own rate: every group at that rate, never summed");
    const engine::RunResult r = threeLines(n);
    auto cfg = nierConfig(0.04);
    cfg->NIERByLine = {{"term", 0.10}, {"a", 0.02}};
    auto got = buildStatements(r, starts, cfg, 0, 0.5, "term");
    ASSERT_THAT(got, IsOk());
    ASSERT_THAT(groupsOf(*got), ElementsAreArray(order));
    auto own = nierConfig(0.10);
    own->LineFolder = true;
    for (size_t i = 0; i < order.size(); ++i)
      EXPECT_EQ((*got)[i].InvestmentIncome, direct(r, order[i], *own, 0).InvestmentIncome) << i;
  }
}

TEST(BuildStatements, TheBuildersErrorUnchanged) {
  const engine::RunResult r = threeLines(2);
  auto cfg = nierConfig(0);
  cfg->InvestmentIncome = "asset_portfolio";
  auto want = financials::build("a", r.Groups.at("a"), monthStarts("2025-01-01", 2), *cfg, 0, 0.5, std::nullopt);
  ASSERT_FALSE(want.has_value());
  auto got = buildStatements(r, monthStarts("2025-01-01", 2), cfg, 0, 0.5, "");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), want.error().Message());
  EXPECT_FALSE(buildStatements(r, monthStarts("2025-01-01", 2), nullptr, 0, 0.5, "").has_value());
}

std::string printed(const Statement& s, const char* valuation = "2024-12-31") {
  std::ostringstream out;
  printStatements(out, s, stmttest::settingsAt(valuation));
  return out.str();
}

// The labels of the printed rows, from the first row after the heading line.
std::vector<std::string> rowLabels(const std::string& text) {
  std::vector<std::string> out;
  const std::vector<std::string> lines = base::Split(text, "\n");
  for (size_t i = 3; i < lines.size(); ++i)
    if (lines[i].size() > 24) out.push_back(std::string(base::TrimSpace(lines[i].substr(0, 24))));
  return out;
}

TEST(PrintStatements, ExactTextOfASmallStatement) {
  Statement s = stmttest::statementOf(engine::TotalKey, 2, "2025-01-01", 10, 0);
  EXPECT_EQ(printed(s),
            "\nIncome statement and balance sheet, ALL (all plans)\n"
            "                            2025 (2m)\n"
            "Premiums                        20.00\n"
            "Investment income                0.00\n"
            "Total income                    20.00\n"
            "Death benefits                  10.00\n"
            "Surrenders                       0.00\n"
            "Annuity payments                 0.00\n"
            "Annuitization benefits           0.00\n"
            "Expenses                         0.00\n"
            "Commissions                      0.00\n"
            "Increase in reserves             0.00\n"
            "Total benefits, expenses        10.00\n"
            "Pre-tax income                  10.00\n"
            "Balance sheet at         2024-12-31 and year-ends\n"
            "Assets                        1500.00 |      1510.00\n"
            "Reserves                      1000.00 |      1000.00\n"
            "Capital and surplus            500.00 |       510.00\n");
}

TEST(PrintStatements, YearColumnsAndRows) {
  {
    SCOPED_TRACE("a hundred years show six, a July start shows its six months");
    const std::string text = printed(stmttest::statementOf("g", 1200, "2024-07-01"), "2024-06-30");
    const std::string heading = base::Split(text, "\n").at(2);
    std::string want = std::string(24, ' ') + "    2024 (6m)";
    for (int y = 2025; y <= 2029; ++y) want += base::Sprintf("   %d (12m)", y);
    EXPECT_EQ(heading, want);
    EXPECT_NE(text.find("Balance sheet at         2024-06-30 and year-ends\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("no switch: the plain rows in order");
    EXPECT_THAT(rowLabels(printed(stmttest::statementOf("g", 3))),
                ElementsAreArray({"Premiums", "Investment income", "Total income", "Death benefits", "Surrenders",
                                  "Annuity payments", "Annuitization benefits", "Expenses", "Commissions",
                                  "Increase in reserves", "Total benefits, expenses", "Pre-tax income", "Balance sheet at", "Assets",
                                  "Reserves", "Capital and surplus"}));
  }
  {
    SCOPED_TRACE("every switch");
    Statement s = stmttest::statementOf("g", 3);
    s.Reinsured = s.Recaptures = s.Inception = s.Chargebacks = s.Riders = s.Par = true;
    s.Loans = s.Taxed = s.Hedged = true;
    s.LoanTreatment = "asset";
    s.HedgePayoffs = s.HedgeCosts = std::vector<double>(3, 0.0);
    s.Portfolio = stmttest::portfolioOf(3, 1);
    s.PolicyLoans = s.LoanOffset = s.PolicyLoanInterest = s.PolicyLoansToPaidUp = s.PolicyLoanCashFlows =
        s.LoanWriteOffs = s.TaxableIncome = s.IncomeTax = s.NetIncome = s.TaxReserves = std::vector<double>(3, 0.0);
    EXPECT_THAT(rowLabels(printed(s)),
                ElementsAreArray({"Premiums",
                                  "Ceded and YRT premiums",
                                  "Investment income",
                                  "Allowances",
                                  "Modco adjustment",
                                  "Recapture payments",
                                  "Ceding commissions",
                                  "Commission chargebacks",
                                  "Hedge payoffs",
                                  "Policy loan interest",
                                  "Realised gains",
                                  "Total income",
                                  "Hedge options bought",
                                  "Death benefits",
                                  "Surrenders",
                                  "Annuity payments",
                                  "Annuitization benefits",
                                  "Rider claims",
                                  "Policyholder dividends",
                                  "Ceded benefits",
                                  "Expenses",
                                  "Commissions",
                                  "Initial premiums",
                                  "Loans to extended term",
                                  "Loan write-offs",
                                  "Increase in reserves",
                                  "Total benefits, expenses",
                                  "Pre-tax income",
                                  "Income tax",
                                  "Net income",
                                  "Balance sheet at",
                                  "Assets",
                                  "Reserves",
                                  "Dividend accumulations",
                                  "Capital and surplus"}));
    s.LoanTreatment = "liability_offset";
    const std::vector<std::string> offset = rowLabels(printed(s));
    EXPECT_NE(std::find(offset.begin(), offset.end(), "Policy loan cash flows"), offset.end());
    EXPECT_EQ(std::find(offset.begin(), offset.end(), "Loans to extended term"), offset.end());
    s.Portfolio = stmttest::portfolioOf(3, 0);  // a portfolio that never traded has no realised gains
    const std::vector<std::string> untraded = rowLabels(printed(s));
    EXPECT_EQ(std::find(untraded.begin(), untraded.end(), "Realised gains"), untraded.end());
  }
}

TEST(PrintStatements, OtherIncomeAndNegativeZero) {
  struct {
    double residual;
    bool shown;
  } cases[] = {{0.004, false}, {-0.004, false}, {0.006, true}, {-0.006, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.residual);
    Statement s = stmttest::statementOf("g", 2);
    s.PreTaxIncome[1] += c.residual;
    const std::string text = printed(s);
    EXPECT_EQ(text.find("Other income") != std::string::npos, c.shown) << text;
    if (c.shown) {
      // Total income takes the residual in, so the totals explain pre-tax income.
      const std::vector<std::string> lines = base::Split(text, "\n");
      auto amount = [&](std::string_view label) {
        for (const std::string& l : lines)
          if (l.starts_with(label)) return std::stod(l.substr(24));
        return 1e300;
      };
      EXPECT_NEAR(amount("Other income"), c.residual, 0.005);
      EXPECT_NEAR(amount("Total income") - amount("Total benefits, expenses"), amount("Pre-tax income"), 0.011);
    }
  }

  Statement s = stmttest::statementOf("g", 2);
  s.Premiums = {-0.0, -0.0};
  s.OpeningAssets = -0.0;
  const std::string text = printed(s);
  EXPECT_NE(text.find("\nPremiums                         0.00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nAssets                          -0.00 |"), std::string::npos) << text;
}

TEST(StatementOther, ResidualOfPreTaxIncome) {
  financials::Year y;
  y.Premiums = 100;
  y.InvestmentIncome = 5;
  y.DeathBenefits = 40;
  y.PreTaxIncome = 70;
  Statement s;
  EXPECT_DOUBLE_EQ(statementOther(consoleRows(s), y), 5);
  s.Taxed = true;
  EXPECT_EQ(consoleTaxRows(s).size(), 2u);
  EXPECT_TRUE(consoleTaxRows(Statement{}).empty());
}

}  // namespace
}  // namespace quorvelin::runner
