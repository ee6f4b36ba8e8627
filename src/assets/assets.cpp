#include "assets/assets.h"

namespace quorvelin::assets {

const std::vector<std::string> Structures = {"cmbs", "clo", "abs"};
const std::vector<std::string> ScaleTargets = {"none", "liabilities", "liabilities_plus_surplus"};
const std::vector<double> CashFlowGapBuckets = {1, 3, 5, 10, 20, 30};
const std::vector<std::string> BalanceNames = {"par", "book_value", "market_value"};

double EarnedRateBase(const Result& r, size_t t) {
  if (t == 0) {
    double b = r.OpeningBookValue + r.OpeningAccruedInterest;
    return r.CashEarnsInterest ? b + r.OpeningCash : b;
  }
  double b = r.BookValue.at(t - 1) + r.AccruedInterest.at(t - 1);
  return r.CashEarnsInterest ? b + r.Cash.at(t - 1) : b;
}

namespace {

using monthlyList = std::vector<double> Result::*;

constexpr monthlyList assetMonthlyLists[] = {
    &Result::Par, &Result::BookValue, &Result::AccruedInterest, &Result::MarketValue, &Result::Cash,
    &Result::Coupons, &Result::Principal, &Result::Prepayment, &Result::Recovery, &Result::CalledPrincipal,
    &Result::CallGains, &Result::PrepaymentPenalties, &Result::InterestIncome, &Result::Amortization,
    &Result::InvestmentExpenses, &Result::DefaultLosses, &Result::CashInterest, &Result::BorrowingCost,
    &Result::NetInvestmentIncome, &Result::RecognisedGains, &Result::LiabilityCashFlow, &Result::ExtendedBalance,
    &Result::ExtendedPrincipal, &Result::Purchases, &Result::SalesProceeds, &Result::RealisedGains,
    &Result::TransactionCosts};

void addClassValues(std::vector<ClassValues>& dst, const std::vector<ClassValues>& src) {
  for (const ClassValues& c : src) {
    ClassValues* d = nullptr;
    for (ClassValues& have : dst)
      if (have.Class == c.Class) d = &have;
    if (d == nullptr) {
      dst.push_back(c);
      continue;
    }
    for (size_t i = 0; i < d->BookValue.size() && i < c.BookValue.size(); ++i) d->BookValue[i] += c.BookValue[i];
    for (size_t i = 0; i < d->MarketValue.size() && i < c.MarketValue.size(); ++i)
      d->MarketValue[i] += c.MarketValue[i];
  }
}

}  // namespace

base::Result<std::optional<Result>> Sum(std::span<const Result* const> results) {
  if (results.empty()) return std::optional<Result>();
  Result out = *results[0];
  for (size_t k = 1; k < results.size(); ++k) {
    const Result& r = *results[k];
    for (monthlyList m : assetMonthlyLists) {
      std::vector<double>& d = out.*m;
      const std::vector<double>& s = r.*m;
      if (d.empty()) {
        d = s;
        continue;
      }
      if (s.empty()) continue;
      if (s.size() != d.size())
        return base::Errorf("assets: cannot sum a %d-month result with a %d-month one", s.size(), d.size());
      for (size_t t = 0; t < d.size(); ++t) d[t] += s[t];
    }
    out.OpeningExtendedBalance += r.OpeningExtendedBalance;
    out.LoanPrepayment = out.LoanPrepayment || r.LoanPrepayment;
    out.OpeningPar += r.OpeningPar;
    out.OpeningBookValue += r.OpeningBookValue;
    out.OpeningAccruedInterest += r.OpeningAccruedInterest;
    out.OpeningMarketValue += r.OpeningMarketValue;
    out.OpeningCash += r.OpeningCash;
    out.Trades.insert(out.Trades.end(), r.Trades.begin(), r.Trades.end());
    out.Reconciliation.insert(out.Reconciliation.end(), r.Reconciliation.begin(), r.Reconciliation.end());
    for (const Snapshot& s : r.Snapshots) {
      Snapshot* d = nullptr;
      for (Snapshot& have : out.Snapshots)
        if (have.Month == s.Month) d = &have;
      if (d == nullptr)
        out.Snapshots.push_back(s);
      else
        d->Holdings.insert(d->Holdings.end(), s.Holdings.begin(), s.Holdings.end());
    }
    addClassValues(out.ByClass, r.ByClass);
    addClassValues(out.OpeningByClass, r.OpeningByClass);
    addClassValues(out.ByPortfolio, r.ByPortfolio);
    addClassValues(out.OpeningByPortfolio, r.OpeningByPortfolio);
  }
  return std::optional<Result>(std::move(out));
}

}  // namespace quorvelin::assets
