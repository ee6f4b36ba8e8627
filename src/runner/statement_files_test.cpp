#include "runner/statement_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "base/strings.h"
#include "runner/statements_testing.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using financials::Statement;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

class StatementFilesTest : public testkit::TempDirTest {
 protected:
  // The file's records, each split at its commas (no cell here is quoted).
  std::vector<std::vector<std::string>> records(std::string_view name) const {
    std::vector<std::vector<std::string>> out;
    for (const std::string& line : base::Split(read(name), "\n"))
      if (!line.empty()) out.push_back(base::Split(line, ","));
    return out;
  }
  static size_t column(const std::vector<std::string>& head, std::string_view name) {
    return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
  }
};

const std::vector<std::string> incomeBase{
    "premiums",         "investment_income",
    "death_benefits",   "surrenders",
    "expenses",         "commissions",
    "increase_in_reserves", "pretax_income",
    "annuity_payments", "annuitization_benefits",
    "ceded_premiums",   "yrt_premiums",
    "net_premiums",     "ceded_death_benefits",
    "ceded_surrenders", "ceded_annuity_payments",
    "ceded_annuitization_benefits", "net_benefits",
    "allowances",       "modco_adjustment"};

TEST_F(StatementFilesTest, UnreinsuredFolderRowsAndCounts) {
  // A July start over 14 months: 6 months of 2024, then 8 of 2025.
  std::vector<Statement> stmts{stmttest::statementOf("term", 14, "2024-07-01"),
                               stmttest::statementOf(engine::TotalKey, 14, "2024-07-01")};
  stmts[0].Premiums[0] = -1e-7;
  ASSERT_THAT(writeStatements(dir(), stmts, stmttest::settingsAt("2024-06-30")), IsOk());
  EXPECT_THAT(names(), ElementsAre("balance_sheet_annual.csv", "balance_sheet_monthly.csv",
                                   "income_statement_annual.csv", "income_statement_monthly.csv"));

  auto im = records("income_statement_monthly.csv");
  std::vector<std::string> head{"group", "month", "period_start"};
  head.insert(head.end(), incomeBase.begin(), incomeBase.end());
  EXPECT_THAT(im.at(0), ElementsAreArray(head));
  ASSERT_EQ(im.size(), 1u + 2 * 14);
  EXPECT_THAT(std::vector<std::string>(im[1].begin(), im[1].begin() + 4),
              ElementsAre("term", "1", "2024-07-01", "0.000000"));
  EXPECT_EQ(im[14][1], "14");
  EXPECT_EQ(im[15][0], "ALL");
  EXPECT_EQ(im[15][3], "10.000000");

  auto ia = records("income_statement_annual.csv");
  EXPECT_THAT(std::vector<std::string>(ia[0].begin(), ia[0].begin() + 3), ElementsAre("group", "year", "months"));
  ASSERT_EQ(ia.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(ia[1].begin(), ia[1].begin() + 3), ElementsAre("term", "2024", "6"));
  EXPECT_THAT(std::vector<std::string>(ia[4].begin(), ia[4].begin() + 3), ElementsAre("ALL", "2025", "8"));

  auto bm = records("balance_sheet_monthly.csv");
  EXPECT_THAT(bm.at(0), ElementsAre("group", "month", "as_of", "assets", "reserves", "total_liabilities",
                                    "capital_and_surplus", "gross_reserves", "ceded_reserve_credit", "net_reserves"));
  ASSERT_EQ(bm.size(), 1u + 2 * 15);
  EXPECT_THAT(std::vector<std::string>(bm[1].begin(), bm[1].begin() + 4),
              ElementsAre("term", "0", "2024-06-30", "1000.000000"));
  EXPECT_THAT(std::vector<std::string>(bm[2].begin(), bm[2].begin() + 3), ElementsAre("term", "1", "2024-07-31"));
  EXPECT_THAT(std::vector<std::string>(bm[16].begin(), bm[16].begin() + 4),
              ElementsAre("ALL", "0", "2024-06-30", "1500.000000"));

  auto ba = records("balance_sheet_annual.csv");
  ASSERT_EQ(ba.size(), 1u + 2 * 3);
  EXPECT_THAT(std::vector<std::string>(ba[1].begin(), ba[1].begin() + 2), ElementsAre("term", "2024-06-30"));
  EXPECT_THAT(std::vector<std::string>(ba[2].begin(), ba[2].begin() + 2), ElementsAre("term", "2024-12-31"));
  EXPECT_THAT(std::vector<std::string>(ba[3].begin(), ba[3].begin() + 2), ElementsAre("term", "2025-08-31"));
}

TEST_F(StatementFilesTest, OptionalColumnsAreTheFoldersWhole) {
  std::vector<Statement> stmts{stmttest::statementOf("annuity", 2), stmttest::statementOf("term", 2),
                               stmttest::statementOf(engine::TotalKey, 2)};
  stmts[0].Portfolio = stmttest::portfolioOf(2, 0);
  stmts[1].Loans = true;
  stmts[1].LoanTreatment = "liability_offset";
  stmts[1].PolicyLoans = stmts[1].PolicyLoanInterest = stmts[1].PolicyLoansToPaidUp = stmts[1].PolicyLoanCashFlows =
      stmts[1].LoanWriteOffs = {0, 0};
  stmts[1].LoanOffset = {-25, -25};
  stmts[1].OpeningLoanOffset = -25;
  ASSERT_THAT(writeStatements(dir(), stmts, stmttest::settingsAt("2024-12-31")), IsOk());

  auto im = records("income_statement_monthly.csv");
  std::vector<std::string> head{"group", "month", "period_start"};
  head.insert(head.end(), incomeBase.begin(), incomeBase.end());
  head.insert(head.end(), {"realised_gains", "policy_loan_interest", "policy_loan_cash_flows",
                           "policy_loans_to_paid_up", "loan_write_offs"});
  EXPECT_THAT(im.at(0), ElementsAreArray(head));
  const size_t gains = column(im[0], "realised_gains");
  for (size_t r = 1; r < im.size(); ++r) EXPECT_EQ(im[r].at(gains), "0.000000") << r;

  for (const char* name : {"balance_sheet_monthly.csv", "balance_sheet_annual.csv"}) {
    SCOPED_TRACE(name);
    auto b = records(name);
    const std::vector<std::string>& h = b.at(0);
    const size_t first = column(h, "bonds_book");
    EXPECT_THAT(std::vector<std::string>(h.begin() + static_cast<std::ptrdiff_t>(first), h.end()),
                ElementsAre("bonds_book", "accrued_interest", "cash", "borrowings", "market_value", "policy_loans",
                            "loan_offset"));
    for (size_t r = 1; r < b.size(); ++r) {
      const bool own = b[r][0] == "annuity";
      for (size_t c = first; c < first + 5; ++c) EXPECT_EQ(b[r].at(c).empty(), !own) << r << " " << h[c];
      // Reserves carry the loan offset, net reserves do not.
      const double reserves = std::stod(b[r].at(column(h, "reserves")));
      const double net = std::stod(b[r].at(column(h, "net_reserves")));
      EXPECT_EQ(reserves - net, b[r][0] == "term" ? -25 : 0) << r;
    }
    // The opening row of the asset group: the opening book value and cash.
    EXPECT_EQ(b[1].at(first), "90.000000");
    EXPECT_EQ(b[1].at(first + 2), "5.000000");
    EXPECT_EQ(b[2].at(first + 3), "1.000000");  // a negative month-end cash is a borrowing
  }
}

TEST_F(StatementFilesTest, FirstFailingFileEndsTheCall) {
  // A folder where the second file goes: its move into place fails.
  ASSERT_EQ(::mkdir(path("income_statement_annual.csv").c_str(), 0755), 0);
  std::vector<Statement> stmts{stmttest::statementOf(engine::TotalKey, 2)};
  EXPECT_FALSE(writeStatements(dir(), stmts, stmttest::settingsAt("2024-12-31")).ok());
  EXPECT_THAT(names(), ElementsAre("income_statement_annual.csv", "income_statement_monthly.csv"));
}

}  // namespace
}  // namespace quorvelin::runner
