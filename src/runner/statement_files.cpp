#include "runner/statement_files.h"

#include <functional>
#include <span>

#include "base/path.h"
#include "engine/aggregate.h"
#include "runner/outputs.h"
#include "runner/statements.h"

namespace quorvelin::runner {

using financials::Statement;
using financials::Year;

namespace {

struct yearColumn {
  std::string_view name;
  double Year::* field;
};

// Income columns 1 to 20, present in every file.
constexpr yearColumn incomeAlways[] = {
    {"premiums", &Year::Premiums},
    {"investment_income", &Year::InvestmentIncome},
    {"death_benefits", &Year::DeathBenefits},
    {"surrenders", &Year::Surrenders},
    {"expenses", &Year::Expenses},
    {"commissions", &Year::Commissions},
    {"increase_in_reserves", &Year::IncreaseInReserves},
    {"pretax_income", &Year::PreTaxIncome},
    {"annuity_payments", &Year::AnnuityPayments},
    {"annuitization_benefits", &Year::AnnuitizationBenefits},
    {"ceded_premiums", &Year::CededPremiums},
    {"yrt_premiums", &Year::YRTPremiums},
    {"net_premiums", &Year::NetPremiums},
    {"ceded_death_benefits", &Year::CededDeathBenefits},
    {"ceded_surrenders", &Year::CededSurrenders},
    {"ceded_annuity_payments", &Year::CededAnnuityPayments},
    {"ceded_annuitization_benefits", &Year::CededAnnuitizationBenefits},
    {"net_benefits", &Year::NetBenefits},
    {"allowances", &Year::Allowances},
    {"modco_adjustment", &Year::ModcoAdjustment},
};
constexpr yearColumn incomePar[] = {{"policyholder_dividends", &Year::PolicyholderDividends},
                                    {"terminal_dividends", &Year::TerminalDividends}};
constexpr yearColumn incomePortfolio[] = {{"realised_gains", &Year::RealisedGains}};
constexpr yearColumn incomeRiders[] = {{"rider_claims", &Year::RiderClaims},
                                       {"ceded_rider_claims", &Year::CededRiderClaims}};
constexpr yearColumn incomeLoans[] = {{"policy_loan_interest", &Year::PolicyLoanInterest},
                                      {"policy_loan_cash_flows", &Year::PolicyLoanCashFlows},
                                      {"policy_loans_to_paid_up", &Year::PolicyLoansToPaidUp},
                                      {"loan_write_offs", &Year::LoanWriteOffs}};
constexpr yearColumn incomeChargebacks[] = {{"commission_chargebacks", &Year::CommissionChargebacks}};
constexpr yearColumn incomeHedge[] = {{"hedge_payoffs", &Year::HedgePayoffs}, {"hedge_costs", &Year::HedgeCosts}};
constexpr yearColumn incomeRecaptures[] = {{"recapture_payments", &Year::RecapturePayments}};
constexpr yearColumn incomeInception[] = {{"initial_premiums", &Year::InitialPremiums},
                                          {"ceding_commissions", &Year::CedingCommissions}};
constexpr yearColumn incomeTax[] = {
    {"taxable_income", &Year::TaxableIncome}, {"income_tax", &Year::IncomeTax}, {"net_income", &Year::NetIncome}};

// The income column groups of `c`, in file order.
std::vector<std::span<const yearColumn>> incomeGroups(const statementCols& c) {
  std::vector<std::span<const yearColumn>> g{incomeAlways};
  if (c.par) g.emplace_back(incomePar);
  if (c.portfolio) g.emplace_back(incomePortfolio);
  if (c.riders) g.emplace_back(incomeRiders);
  if (c.loans) g.emplace_back(incomeLoans);
  if (c.chargebacks) g.emplace_back(incomeChargebacks);
  if (c.hedge) g.emplace_back(incomeHedge);
  if (c.recaptures) g.emplace_back(incomeRecaptures);
  if (c.inception) g.emplace_back(incomeInception);
  if (c.tax) g.emplace_back(incomeTax);
  return g;
}

constexpr std::string_view portfolioBalanceNames[] = {"bonds_book", "accrued_interest", "cash", "borrowings",
                                                       "market_value"};

void appendAmount(std::vector<std::string>& row, double x) { row.push_back(fixed(x, 6)); }

}  // namespace

std::vector<std::string> statementCols::incomeHead() const {
  std::vector<std::string> head;
  for (std::span<const yearColumn> g : incomeGroups(*this))
    for (const yearColumn& c : g) head.emplace_back(c.name);
  return head;
}

std::vector<std::string> statementCols::incomeRow(std::vector<std::string> lead, const Year& y) const {
  for (std::span<const yearColumn> g : incomeGroups(*this))
    for (const yearColumn& c : g) appendAmount(lead, y.*c.field);
  return lead;
}

std::vector<std::string> statementCols::balanceHead() const {
  std::vector<std::string> head{"assets",         "reserves",
                                "total_liabilities", "capital_and_surplus",
                                "gross_reserves", "ceded_reserve_credit",
                                "net_reserves"};
  if (par) head.emplace_back("dividend_accumulations");
  if (portfolio) head.insert(head.end(), std::begin(portfolioBalanceNames), std::end(portfolioBalanceNames));
  if (loans) head.insert(head.end(), {"policy_loans", "loan_offset"});
  if (tax) head.emplace_back("tax_reserves");
  return head;
}

std::vector<std::string> statementCols::balanceRow(std::vector<std::string> lead, bool hasPortfolio,
                                                   const Year& y) const {
  appendAmount(lead, y.Assets);
  appendAmount(lead, y.Reserves + y.LoanOffset);
  appendAmount(lead, y.Liabilities);
  appendAmount(lead, y.Surplus);
  appendAmount(lead, y.GrossReserves);
  appendAmount(lead, y.ReserveCredit);
  appendAmount(lead, y.Reserves);
  if (par) appendAmount(lead, y.DividendAccumulations);
  if (portfolio) {
    if (hasPortfolio) {
      for (double x : {y.BondsBook, y.AccruedInterest, y.Cash, y.Borrowings, y.MarketValue}) appendAmount(lead, x);
    } else {
      lead.resize(lead.size() + std::size(portfolioBalanceNames));
    }
  }
  if (loans) {
    appendAmount(lead, y.PolicyLoans);
    appendAmount(lead, y.LoanOffset);
  }
  if (tax) appendAmount(lead, y.TaxReserves);
  return lead;
}

statementCols newStatementCols(const std::vector<Statement>& stmts) {
  statementCols c;
  for (const Statement& s : stmts) {
    c.par = c.par || s.Par;
    c.portfolio = c.portfolio || s.Portfolio != nullptr;
    c.riders = c.riders || s.Riders;
    c.loans = c.loans || s.Loans;
    c.chargebacks = c.chargebacks || s.Chargebacks;
    c.recaptures = c.recaptures || s.Recaptures;
    c.inception = c.inception || s.Inception;
    c.tax = c.tax || s.Taxed;
    c.hedge = c.hedge || s.Hedged;
  }
  return c;
}

namespace {

// One of the four files: its name, header and the rows of one statement.
struct statementFile {
  std::string_view name;
  std::vector<std::string> head;
  std::function<base::Error(base::csv::Writer&, const Statement&)> rows;
};

std::vector<std::string> withLead(std::initializer_list<std::string_view> lead, std::vector<std::string> rest) {
  std::vector<std::string> head(lead.begin(), lead.end());
  head.insert(head.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  return head;
}

}  // namespace

base::Error writeStatements(const std::string& dir, const std::vector<Statement>& stmts,
                            const projection::Settings& set) {
  const statementCols cols = newStatementCols(stmts);
  auto group = [](const Statement& s) { return std::string(engine::groupLabel(s.Group)); };
  const statementFile files[] = {
      {"income_statement_monthly.csv", withLead({"group", "month", "period_start"}, cols.incomeHead()),
       [&](base::csv::Writer& w, const Statement& s) -> base::Error {
         const std::string g = group(s);
         for (size_t t = 0; t < s.Premiums.size(); ++t)
           QV_TRY(w.Write(cols.incomeRow({g, std::to_string(t + 1), s.PeriodStart.at(t).String()}, s.Month(t))));
         return {};
       }},
      {"income_statement_annual.csv", withLead({"group", "year", "months"}, cols.incomeHead()),
       [&](base::csv::Writer& w, const Statement& s) -> base::Error {
         const std::string g = group(s);
         for (const Year& y : s.Annual())
           QV_TRY(w.Write(cols.incomeRow({g, std::to_string(y.Year), std::to_string(y.Months)}, y)));
         return {};
       }},
      {"balance_sheet_monthly.csv", withLead({"group", "month", "as_of"}, cols.balanceHead()),
       [&](base::csv::Writer& w, const Statement& s) -> base::Error {
         const std::string g = group(s);
         const bool pf = s.Portfolio != nullptr;
         QV_TRY(w.Write(cols.balanceRow({g, "0", statementValuation(s, set).String()}, pf, s.OpeningYear())));
         for (size_t t = 0; t < s.Premiums.size(); ++t) {
           const Year m = s.Month(t);
           QV_TRY(w.Write(cols.balanceRow({g, std::to_string(t + 1), m.AsOf.String()}, pf, m)));
         }
         return {};
       }},
      {"balance_sheet_annual.csv", withLead({"group", "as_of"}, cols.balanceHead()),
       [&](base::csv::Writer& w, const Statement& s) -> base::Error {
         const std::string g = group(s);
         const bool pf = s.Portfolio != nullptr;
         QV_TRY(w.Write(cols.balanceRow({g, statementValuation(s, set).String()}, pf, s.OpeningYear())));
         for (const Year& y : s.Annual()) QV_TRY(w.Write(cols.balanceRow({g, y.AsOf.String()}, pf, y)));
         return {};
       }},
  };
  for (const statementFile& f : files)
    QV_TRY(writeCSV(base::filepath::Join({dir, std::string(f.name)}), f.head,
                    [&](base::csv::Writer& w) -> base::Error {
                      for (const Statement& s : stmts) QV_TRY(f.rows(w, s));
                      return {};
                    }));
  return {};
}

}  // namespace quorvelin::runner
