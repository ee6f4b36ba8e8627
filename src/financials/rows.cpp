#include "financials/rows.h"

#include <cmath>
#include <set>

namespace quorvelin::financials {

bool reinsured(const Statement& s) { return s.Reinsured; }
bool par(const Statement& s) { return s.Par; }
bool portfolio(const Statement& s) { return s.Portfolio != nullptr; }
bool noPortfolio(const Statement& s) { return s.Portfolio == nullptr; }
bool loans(const Statement& s) { return s.Loans; }
bool taxed(const Statement& s) { return s.Taxed; }
bool loansAsset(const Statement& s) { return s.Loans && s.LoanTreatment == "asset"; }
bool loansOffset(const Statement& s) { return s.Loans && s.LoanTreatment != "asset"; }

namespace {

using Y = struct Year;
using test = std::function<bool(const Statement&)>;

Row heading(std::string key, std::string label, test when = nullptr) {
  return Row{.Key = std::move(key), .Label = std::move(label), .LabelFor = nullptr, .Kind = Heading, .Indent = 0,
             .Value = nullptr, .Sum = {}, .Present = std::move(when), .KeepNil = false, .NoOpening = false};
}

Row item(std::string key, std::string label, int indent, std::function<double(const Y&)> value, test when = nullptr,
         bool keep = false, RowKind kind = Item) {
  return Row{.Key = std::move(key), .Label = std::move(label), .LabelFor = nullptr, .Kind = kind, .Indent = indent,
             .Value = std::move(value), .Sum = {}, .Present = std::move(when), .KeepNil = keep, .NoOpening = false};
}

Row sum(std::string key, std::string label, RowKind kind, int indent, std::vector<std::string> keys,
        test when = nullptr) {
  return Row{.Key = std::move(key), .Label = std::move(label), .LabelFor = nullptr, .Kind = kind, .Indent = indent,
             .Value = nullptr, .Sum = std::move(keys), .Present = std::move(when), .KeepNil = false,
             .NoOpening = false};
}

bool traded(const Statement& s) { return s.Portfolio != nullptr && !s.Portfolio->Trades.empty(); }

}  // namespace

std::vector<Row> IncomeStatementRows() {
  std::vector<Row> r;
  r.push_back(heading("h_rev", "Revenues"));
  Row gross = item("gross_premiums", "Premiums and annuity considerations", 1, [](const Y& y) { return y.Premiums; },
                   nullptr, true);
  gross.LabelFor = [](const Statement& s) {
    return std::string(s.Reinsured ? "Premiums and annuity considerations, gross"
                                   : "Premiums and annuity considerations");
  };
  r.push_back(std::move(gross));
  r.push_back(item("ceded_premiums", "Reinsurance premiums ceded, coinsurance and modco", 1,
                   [](const Y& y) { return -y.CededPremiums; }, reinsured));
  r.push_back(item("yrt_premiums", "Reinsurance premiums ceded, YRT", 1, [](const Y& y) { return -y.YRTPremiums; },
                   reinsured));
  r.push_back(sum("net_premiums", "Net premiums", Subtotal, 1, {"gross_premiums", "ceded_premiums", "yrt_premiums"},
                  reinsured));
  r.push_back(item("nii", "Net investment income", 1, [](const Y& y) { return y.InvestmentIncome; }, nullptr, true));
  r.push_back(item("realised_gains", "Realised capital gains (losses)", 1, [](const Y& y) { return y.RealisedGains; },
                   traded));
  r.push_back(item("hedge_payoffs", "Hedge payoffs on index options", 1, [](const Y& y) { return y.HedgePayoffs; },
                   [](const Statement& s) { return s.Hedged; }));
  r.push_back(item("hedge_costs", "Index options bought for the hedge", 1, [](const Y& y) { return -y.HedgeCosts; },
                   [](const Statement& s) { return s.Hedged; }));
  r.push_back(item("allowances", "Commissions and expense allowances on reinsurance ceded", 1,
                   [](const Y& y) { return y.Allowances; }, reinsured));
  r.push_back(item("modco", "Modified coinsurance adjustment", 1, [](const Y& y) { return y.ModcoAdjustment; },
                   reinsured));
  r.push_back(item("ceding_comm", "Ceding commissions received", 1, [](const Y& y) { return y.CedingCommissions; },
                   [](const Statement& s) { return s.Inception; }));
  r.push_back(item("recapture", "Recapture payments received", 1, [](const Y& y) { return y.RecapturePayments; },
                   [](const Statement& s) { return s.Recaptures; }));
  r.push_back(item("chargebacks", "Commission chargebacks", 1, [](const Y& y) { return y.CommissionChargebacks; },
                   [](const Statement& s) { return s.Chargebacks; }));
  r.push_back(item("loan_interest", "Policy loan interest", 1, [](const Y& y) { return y.PolicyLoanInterest; },
                   loansAsset));
  r.push_back(sum("total_rev", "Total revenues", Subtotal, 0,
                  {"net_premiums", "gross_premiums", "ceded_premiums", "yrt_premiums", "nii", "realised_gains",
                   "hedge_payoffs", "hedge_costs", "allowances", "modco", "ceding_comm", "recapture", "chargebacks",
                   "loan_interest"}));
  r.push_back(heading("h_ben", "Benefits and expenses"));
  r.push_back(item("death", "Death benefits", 1, [](const Y& y) { return y.DeathBenefits; }));
  r.push_back(item("surr", "Surrender and maturity benefits", 1, [](const Y& y) { return y.Surrenders; }));
  r.push_back(item("annuity", "Annuity benefits", 1, [](const Y& y) { return y.AnnuityPayments; }));
  r.push_back(item("annuitization", "Annuitization benefits", 1, [](const Y& y) { return y.AnnuitizationBenefits; }));
  r.push_back(item("rider", "Rider claims", 1, [](const Y& y) { return y.RiderClaims; },
                   [](const Statement& s) { return s.Riders; }));
  r.push_back(item("recoveries", "Reinsurance recoveries", 1,
                   [](const Y& y) {
                     return -(y.CededDeathBenefits + y.CededSurrenders + y.CededAnnuityPayments +
                              y.CededAnnuitizationBenefits + y.CededRiderClaims);
                   },
                   reinsured));
  r.push_back(sum("net_benefits", "Net policyholder benefits", Subtotal, 1,
                  {"death", "surr", "annuity", "annuitization", "rider", "recoveries"}, reinsured));
  r.push_back(item("incr_res", "Increase in policy reserves", 1, [](const Y& y) { return y.IncreaseInReserves; },
                   nullptr, true));
  r.push_back(item("comm", "Commissions", 1, [](const Y& y) { return y.Commissions; }));
  r.push_back(item("exp", "General expenses and premium taxes", 1, [](const Y& y) { return y.Expenses; }));
  r.push_back(item("initial_prem", "Initial reinsurance premiums paid", 1, [](const Y& y) { return y.InitialPremiums; },
                   [](const Statement& s) { return s.Inception; }));
  r.push_back(item("loan_cf", "Policy loans advanced, net of benefit offsets", 1,
                   [](const Y& y) { return -y.PolicyLoanCashFlows; }, loansOffset));
  r.push_back(item("loans_rpu", "Policy loans closed to extended term", 1,
                   [](const Y& y) { return y.PolicyLoansToPaidUp; }, loansAsset));
  r.push_back(item("write_offs", "Policy loan write-offs", 1, [](const Y& y) { return y.LoanWriteOffs; }, loans));
  r.push_back(sum("total_ben", "Total benefits and expenses", Subtotal, 0,
                  {"net_benefits", "death", "surr", "annuity", "annuitization", "rider", "recoveries", "incr_res",
                   "comm", "exp", "initial_prem", "loan_cf", "loans_rpu", "write_offs"}));
  r.push_back(sum("gain_pre_div", "Net gain from operations before dividends to policyholders", Subtotal, 0,
                  {"total_rev", "-total_ben"}, par));
  r.push_back(item("dividends", "Dividends to policyholders", 1, [](const Y& y) { return y.PolicyholderDividends; },
                   par));
  r.push_back(sum("pretax", "Net gain (loss) from operations before income taxes", Total, 0,
                  {"gain_pre_div", "-dividends", "total_rev", "-total_ben"}));
  r.push_back(item("income_tax", "Income taxes incurred", 1, [](const Y& y) { return y.IncomeTax; }, taxed, true));
  r.push_back(sum("net_income", "Net income", Total, 0, {"pretax", "-income_tax"}, taxed));
  r.push_back(item("memo_taxable", "Memo: taxable income", 0, [](const Y& y) { return y.TaxableIncome; }, taxed, false,
                   Memo));
  r.push_back(item("memo_terminal", "Memo: terminal dividends, included in benefits above", 0,
                   [](const Y& y) { return y.TerminalDividends; }, par, false, Memo));
  return r;
}

std::vector<Row> BalanceSheetRows() {
  std::vector<Row> r;
  r.push_back(heading("h_assets", "Assets"));
  r.push_back(item("bonds", "Bonds, at amortised cost", 1, [](const Y& y) { return y.BondsBook; }, portfolio));
  r.push_back(item("accrued", "Investment income due and accrued", 1, [](const Y& y) { return y.AccruedInterest; },
                   portfolio));
  r.push_back(item("cash", "Cash and short-term investments", 1, [](const Y& y) { return y.Cash; }, portfolio));
  r.push_back(item("invested", "Cash and invested assets", 1, [](const Y& y) { return y.Assets - y.PolicyLoans; },
                   noPortfolio, true));
  r.push_back(item("policy_loans", "Policy loans", 1, [](const Y& y) { return y.PolicyLoans; }, loansAsset));
  r.push_back(sum("total_assets", "Total assets", Total, 0, {"bonds", "accrued", "cash", "invested", "policy_loans"}));
  r.push_back(heading("h_liab", "Liabilities"));
  r.push_back(item("gross_res", "Aggregate reserves for life and annuity contracts, gross", 1,
                   [](const Y& y) { return y.Reserves + y.ReserveCredit + y.LoanOffset; }, nullptr, true));
  r.push_back(item("res_credit", "Less reserve credit for reinsurance ceded", 1,
                   [](const Y& y) { return -y.ReserveCredit; }, reinsured));
  r.push_back(item("loan_offset", "Less policy loans offset against reserves", 1,
                   [](const Y& y) { return -y.LoanOffset; }, loansOffset));
  r.push_back(sum("net_res", "Policy reserves, net", Subtotal, 1, {"gross_res", "res_credit", "loan_offset"},
                  [](const Statement& s) { return reinsured(s) || loansOffset(s); }));
  r.push_back(item("div_acc", "Dividend accumulations", 1, [](const Y& y) { return y.DividendAccumulations; }, par));
  r.push_back(item("borrowed", "Borrowed money", 1, [](const Y& y) { return y.Borrowings; }, portfolio));
  r.push_back(sum("total_liab", "Total liabilities", Subtotal, 0,
                  {"net_res", "gross_res", "res_credit", "loan_offset", "div_acc", "borrowed"}));
  r.push_back(heading("h_cs", "Capital and surplus"));
  r.push_back(item("surplus", "Surplus (deficit)", 1, [](const Y& y) { return y.Surplus; }, nullptr, true));
  r.push_back(sum("total_cs", "Total capital and surplus", Subtotal, 0, {"surplus"}));
  r.push_back(sum("total_lcs", "Total liabilities, capital and surplus", Total, 0, {"total_liab", "total_cs"}));
  Row spacer = heading("spacer", "");
  spacer.Kind = Spacer;
  r.push_back(std::move(spacer));
  r.push_back(heading("h_roll", "Changes in capital and surplus"));
  for (Row row : {item("cs_begin", "Capital and surplus, beginning of year", 1,
                       [](const Y& y) { return y.OpeningSurplus; }, nullptr, true),
                  item("cs_gain", "Net gain (loss) from operations before income taxes", 1,
                       [](const Y& y) { return y.PreTaxIncome; }, nullptr, true),
                  item("cs_tax", "Income taxes incurred", 1, [](const Y& y) { return -y.IncomeTax; }, taxed, true),
                  sum("cs_end", "Capital and surplus, end of year", Total, 0, {"cs_begin", "cs_gain", "cs_tax"})}) {
    row.NoOpening = true;
    r.push_back(std::move(row));
  }
  r.push_back(item("memo_tax_res", "Memo: tax reserves", 0, [](const Y& y) { return y.TaxReserves; }, taxed, false,
                   Memo));
  r.push_back(item("memo_mv", "Memo: bonds at market value", 0, [](const Y& y) { return y.MarketValue; }, portfolio,
                   false, Memo));
  return r;
}

namespace {

std::string_view unsigned_(std::string_view key) { return key.starts_with("-") ? key.substr(1) : key; }

}  // namespace

std::vector<Term> terms(const std::vector<std::string>& sum, const std::map<std::string, size_t>& index,
                        const std::map<std::string, std::vector<std::string>>& sums) {
  std::set<std::string> covered;
  std::vector<std::string> todo;
  for (const std::string& k : sum) {
    const std::string key(unsigned_(k));
    if (!index.contains(key)) continue;
    if (auto it = sums.find(key); it != sums.end())
      for (const std::string& c : it->second) todo.emplace_back(unsigned_(c));
  }
  while (!todo.empty()) {
    std::string key = std::move(todo.back());
    todo.pop_back();
    if (!covered.insert(key).second) continue;
    if (auto it = sums.find(key); it != sums.end())
      for (const std::string& c : it->second) todo.emplace_back(unsigned_(c));
  }
  std::vector<Term> out;
  for (const std::string& k : sum) {
    const std::string key(unsigned_(k));
    auto it = index.find(key);
    if (it == index.end() || covered.contains(key)) continue;
    out.push_back(Term{it->second, k.starts_with("-") ? -1 : 1});
  }
  return out;
}

std::vector<Line> Present(const std::vector<Row>& rows, const Statement& s, const std::vector<Column>& cols) {
  std::map<std::string, std::vector<std::string>> sums;
  for (const Row& r : rows) sums[r.Key] = r.Sum;
  std::vector<Line> lines;
  std::map<std::string, size_t> index;
  const double blank = std::nan("");
  for (const Row& r : rows) {
    if (r.Present && !r.Present(s)) continue;
    Line l{.Row = r, .Amounts = std::vector<double>(cols.size(), 0), .Terms = {}};
    if (r.LabelFor) l.Row.Label = r.LabelFor(s);
    switch (r.Kind) {
      case Heading:
      case Spacer:
        break;
      case Item:
      case Memo: {
        bool shown = r.KeepNil;
        for (size_t c = 0; c < cols.size(); ++c) {
          if (cols[c].Opening && r.NoOpening) {
            l.Amounts[c] = blank;
            continue;
          }
          l.Amounts[c] = r.Value(cols[c].Year);
          if (std::fabs(l.Amounts[c]) >= 0.005) shown = true;
        }
        if (!shown) continue;
        break;
      }
      case Subtotal:
      case Total: {
        l.Terms = terms(r.Sum, index, sums);
        if (r.Kind == Subtotal && l.Terms.empty()) continue;
        for (size_t c = 0; c < cols.size(); ++c) {
          if (cols[c].Opening && r.NoOpening) {
            l.Amounts[c] = blank;
            continue;
          }
          double a = 0;
          for (const Term& t : l.Terms) a += t.Sign * lines[t.Line].Amounts[c];
          l.Amounts[c] = a;
        }
        break;
      }
    }
    index[r.Key] = lines.size();
    lines.push_back(std::move(l));
  }
  return lines;
}

}  // namespace quorvelin::financials
