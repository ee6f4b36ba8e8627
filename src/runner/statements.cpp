#include "runner/statements.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"

namespace quorvelin::runner {

using financials::Statement;
using financials::Year;

base::Result<std::vector<Statement>> buildStatements(const engine::RunResult& res,
                                                     std::span<const base::Date> periodStarts,
                                                     const std::shared_ptr<const financials::Config>& cfg,
                                                     double initialSurplus, double tau, const std::string& line) {
  if (cfg == nullptr) return base::New("statements: no financials configuration");
  std::shared_ptr<const financials::Config> folderCfg = cfg;
  if (!line.empty()) folderCfg = cfg->ForLine(line)->ForLineFolder();

  const std::vector<std::string> keys = res.GroupKeys();
  bool summing = false;
  if (line.empty())
    for (const std::string& k : keys)
      if (cfg->NIERByLine.contains(k)) summing = true;

  std::vector<Statement> out;
  out.reserve(keys.size());
  size_t totalAt = keys.size();  // where the summed total goes
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& key = keys[i];
    double surplus = 0;
    if (key == engine::TotalKey) {
      if (summing) {
        totalAt = i;
        continue;
      }
      surplus = initialSurplus;
    }
    std::shared_ptr<const financials::Config> use = folderCfg;
    if (line.empty() && cfg->NIERByLine.contains(key)) use = cfg->ForLine(key);
    QV_ASSIGN_OR_RETURN(Statement s, financials::build(key, res.Groups.at(key), periodStarts, *use, surplus, tau,
                                                       std::nullopt));
    out.push_back(std::move(s));
  }
  if (summing && totalAt < keys.size()) {
    // Every statement built so far is a line's: the total is the only key
    // held back.
    std::vector<const Statement*> lines;
    lines.reserve(out.size());
    for (const Statement& s : out) lines.push_back(&s);
    QV_ASSIGN_OR_RETURN(Statement total,
                        financials::BuildSummed(engine::TotalKey, res.Groups.at(engine::TotalKey), periodStarts,
                                                *cfg, initialSurplus, tau, lines));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(totalAt), std::move(total));
  }
  return out;
}

namespace {

consoleRow consoleIncome(std::string name, std::function<double(const Year&)> get) {
  return {.name = std::move(name), .expense = false, .get = std::move(get)};
}
consoleRow consoleExpense(std::string name, std::function<double(const Year&)> get) {
  return {.name = std::move(name), .expense = true, .get = std::move(get)};
}

bool traded(const Statement& s) { return s.Portfolio != nullptr && !s.Portfolio->Trades.empty(); }

}  // namespace

std::vector<consoleRow> consoleRows(const Statement& s) {
  const bool loansAsset = s.Loans && s.LoanTreatment == "asset";
  std::vector<consoleRow> rows;
  rows.push_back(consoleIncome("Premiums", [](const Year& y) { return y.Premiums; }));
  if (s.Reinsured)
    rows.push_back(consoleIncome("Ceded and YRT premiums", [](const Year& y) { return -y.CededPremiums - y.YRTPremiums; }));
  rows.push_back(consoleIncome("Investment income", [](const Year& y) { return y.InvestmentIncome; }));
  if (s.Reinsured) {
    rows.push_back(consoleIncome("Allowances", [](const Year& y) { return y.Allowances; }));
    rows.push_back(consoleIncome("Modco adjustment", [](const Year& y) { return y.ModcoAdjustment; }));
  }
  if (s.Recaptures) rows.push_back(consoleIncome("Recapture payments", [](const Year& y) { return y.RecapturePayments; }));
  if (s.Inception) rows.push_back(consoleIncome("Ceding commissions", [](const Year& y) { return y.CedingCommissions; }));
  if (s.Chargebacks)
    rows.push_back(consoleIncome("Commission chargebacks", [](const Year& y) { return y.CommissionChargebacks; }));
  if (s.Hedged) {
    rows.push_back(consoleIncome("Hedge payoffs", [](const Year& y) { return y.HedgePayoffs; }));
    rows.push_back(consoleExpense("Hedge options bought", [](const Year& y) { return y.HedgeCosts; }));
  }
  if (s.Loans && loansAsset)
    rows.push_back(consoleIncome("Policy loan interest", [](const Year& y) { return y.PolicyLoanInterest; }));
  if (s.Loans && !loansAsset)
    rows.push_back(consoleIncome("Policy loan cash flows", [](const Year& y) { return y.PolicyLoanCashFlows; }));
  if (traded(s)) rows.push_back(consoleIncome("Realised gains", [](const Year& y) { return y.RealisedGains; }));
  rows.push_back(consoleExpense("Death benefits", [](const Year& y) { return y.DeathBenefits; }));
  rows.push_back(consoleExpense("Surrenders", [](const Year& y) { return y.Surrenders; }));
  rows.push_back(consoleExpense("Annuity payments", [](const Year& y) { return y.AnnuityPayments; }));
  rows.push_back(consoleExpense("Annuitization benefits", [](const Year& y) { return y.AnnuitizationBenefits; }));
  if (s.Riders) rows.push_back(consoleExpense("Rider claims", [](const Year& y) { return y.RiderClaims; }));
  if (s.Par) rows.push_back(consoleExpense("Policyholder dividends", [](const Year& y) { return y.PolicyholderDividends; }));
  if (s.Reinsured)
    rows.push_back(consoleExpense("Ceded benefits", [](const Year& y) {
      return -(y.CededDeathBenefits + y.CededSurrenders + y.CededAnnuityPayments + y.CededAnnuitizationBenefits +
               y.CededRiderClaims);
    }));
  rows.push_back(consoleExpense("Expenses", [](const Year& y) { return y.Expenses; }));
  rows.push_back(consoleExpense("Commissions", [](const Year& y) { return y.Commissions; }));
  if (s.Inception) rows.push_back(consoleExpense("Initial premiums", [](const Year& y) { return y.InitialPremiums; }));
  if (loansAsset) rows.push_back(consoleExpense("Loans to extended term", [](const Year& y) { return y.PolicyLoansToPaidUp; }));
  if (s.Loans) rows.push_back(consoleExpense("Loan write-offs", [](const Year& y) { return y.LoanWriteOffs; }));
  rows.push_back(consoleExpense("Increase in reserves", [](const Year& y) { return y.IncreaseInReserves; }));
  return rows;
}

std::vector<consoleRow> consoleTaxRows(const Statement& s) {
  if (!s.Taxed) return {};
  return {consoleExpense("Income tax", [](const Year& y) { return y.IncomeTax; }),
          consoleIncome("Net income", [](const Year& y) { return y.NetIncome; })};
}

std::vector<consoleRow> consoleBalanceRows(const Statement& s) {
  std::vector<consoleRow> rows;
  rows.push_back(consoleIncome("Assets", [](const Year& y) { return y.Assets; }));
  rows.push_back(consoleIncome("Reserves", [](const Year& y) { return y.Reserves; }));
  if (s.Par)
    rows.push_back(consoleIncome("Dividend accumulations", [](const Year& y) { return y.DividendAccumulations; }));
  rows.push_back(consoleIncome("Capital and surplus", [](const Year& y) { return y.Surplus; }));
  return rows;
}

double statementOther(const std::vector<consoleRow>& rows, const Year& y) {
  double in = 0, out = 0;
  for (const consoleRow& r : rows) {
    if (r.expense)
      out += r.get(y);
    else
      in += r.get(y);
  }
  return y.PreTaxIncome - (in - out);
}

base::Date statementValuation(const Statement& s, const projection::Settings& set) {
  if (set.ValuationDate) return *set.ValuationDate;
  return s.OpeningYear().AsOf;
}

void printStatements(std::ostream& w, const Statement& s, const projection::Settings& set) {
  std::vector<Year> years = s.Annual();
  if (years.size() > 6) years.resize(6);
  std::string b = base::Sprintf("\nIncome statement and balance sheet, %s (all plans)\n",
                                engine::groupLabel(s.Group));
  b += base::Sprintf("%-24s", "");
  for (const Year& y : years) b += base::Sprintf(" %12s", base::Sprintf("%d (%dm)", y.Year, y.Months));
  b += '\n';

  // Income amounts get + 0 so that a negative zero prints as 0.00.
  auto row = [&](std::string_view label, const std::function<double(const Year&)>& get) {
    b += base::Sprintf("%-24s", label);
    for (const Year& y : years) b += base::Sprintf(" %12.2f", get(y) + 0);
    b += '\n';
  };
  const std::vector<consoleRow> rows = consoleRows(s);
  bool other = false;
  for (const Year& y : years)
    if (std::fabs(statementOther(rows, y)) > 0.005) other = true;

  for (const consoleRow& r : rows)
    if (!r.expense) row(r.name, r.get);
  if (other) row("Other income", [&](const Year& y) { return statementOther(rows, y); });
  row("Total income", [&](const Year& y) {
    double t = 0;
    for (const consoleRow& r : rows)
      if (!r.expense) t += r.get(y);
    if (other) t += statementOther(rows, y);
    return t;
  });
  for (const consoleRow& r : rows)
    if (r.expense) row(r.name, r.get);
  row("Total benefits, expenses", [&](const Year& y) {
    double t = 0;
    for (const consoleRow& r : rows)
      if (r.expense) t += r.get(y);
    return t;
  });
  row("Pre-tax income", [](const Year& y) { return y.PreTaxIncome; });
  for (const consoleRow& r : consoleTaxRows(s)) row(r.name, r.get);

  b += base::Sprintf("%-24s %12s\n", "Balance sheet at", statementValuation(s, set).String() + " and year-ends");
  const Year opening = s.OpeningYear();
  for (const consoleRow& r : consoleBalanceRows(s)) {
    b += base::Sprintf("%-24s %12.2f |", r.name, r.get(opening));
    for (const Year& y : years) b += base::Sprintf(" %12.2f", r.get(y));
    b += '\n';
  }
  w.write(b.data(), static_cast<std::streamsize>(b.size()));
}

}  // namespace quorvelin::runner
