#include "financials/statement.h"

#include <cmath>

#include "base/mathx.h"

namespace quorvelin::financials {

namespace {

constexpr std::string_view kLiabilityOffset = "liability_offset";
constexpr std::string_view kAssetLoans = "asset";

// The member of the statement's Par or Loans part, or nothing.
const engine::ParAggregate* participating(const engine::Aggregate& agg) {
  return agg.Par && agg.Par->Participating ? &*agg.Par : nullptr;
}

}  // namespace

MonthlyRates monthlyRates(double annual, double cashFlowTiming) {
  return {std::pow(1 + annual, 1.0 / 12) - 1, std::pow(1 + annual, (1 - cashFlowTiming) / 12) - 1};
}

Statement::flowAndStart Statement::netFlow(const engine::Aggregate& agg, size_t t) const {
  flowAndStart f{agg.Net(t), 0};
  if (Reinsured) {
    f.flow += agg.Allowances[t] - agg.CededPremiums[t] + agg.CededDeathBenefits[t] + agg.CededSurrenders[t] +
              agg.CededAnnuityPayments[t] + agg.CededAnnuitizations[t] + agg.CededRiderClaims[t] - agg.YRTPremiums[t];
    f.start = agg.CedingCommissions[t] - agg.InitialPremiums[t];
    if (t == 0) f.start += agg.OpeningRecapturePayments;
  }
  if (const engine::ParAggregate* par = participating(agg)) f.flow -= par->DividendsCash[t];
  if (t + 1 == agg.Len()) {
    f.flow += agg.Horizon.Paid - agg.Horizon.LoanNetting;
    if (Reinsured) f.flow -= agg.Horizon.CededPaid;
  }
  return f;
}

void Statement::parMonth(const engine::ParAggregate& par, size_t t) {
  Premiums[t] += par.PremiumReductions[t];
  PolicyholderDividends[t] = par.DividendsCash[t] + par.PremiumReductions[t] + par.DividendsToAccumulation[t] +
                             par.AccumulationInterest[t] + (par.PostMortemDividends[t] - par.InterimBonuses[t]);
  TerminalDividends[t] = par.TerminalDividends[t];
  DeathBenefits[t] -= (par.PostMortemDividends[t] - par.InterimBonuses[t]) + par.AccumulationDeathPayouts[t];
  Surrenders[t] -= par.AccumulationPayouts[t] - par.AccumulationDeathPayouts[t];
  DividendAccumulations[t] = par.Accumulations[t];
  PreTaxIncome[t] = Premiums[t] + InvestmentIncome[t] - PolicyholderDividends[t] - DeathBenefits[t] - Surrenders[t] -
                    Expenses[t] - Commissions[t] - IncreaseInReserves[t] - AnnuityPayments[t] -
                    AnnuitizationBenefits[t];
}

base::Result<Statement> build(const std::string& group, const engine::Aggregate& agg,
                              std::span<const base::Date> periodStarts, const Config& cfg, double initialSurplus,
                              double cashFlowTiming, std::optional<std::span<const double>> summed) {
  const size_t n = agg.Len();
  Statement s;
  s.Group = group;
  s.PeriodStart.assign(periodStarts.begin(), periodStarts.end());
  for (std::vector<double>* l :
       {&s.Premiums, &s.InvestmentIncome, &s.InvestmentExpenses, &s.DefaultLosses, &s.DeathBenefits, &s.Surrenders,
        &s.AnnuityPayments, &s.AnnuitizationBenefits, &s.Expenses, &s.Commissions, &s.IncreaseInReserves,
        &s.PreTaxIncome, &s.RealisedGains, &s.RiderClaims, &s.CommissionChargebacks, &s.CededPremiums,
        &s.YRTPremiums, &s.NetPremiums, &s.CededDeathBenefits, &s.CededSurrenders, &s.CededAnnuityPayments,
        &s.CededAnnuitizationBenefits, &s.CededRiderClaims, &s.NetBenefits, &s.Allowances, &s.ModcoAdjustment,
        &s.GrossReserves, &s.ReserveCredit, &s.RecapturePayments, &s.InitialPremiums, &s.CedingCommissions,
        &s.Assets, &s.Reserves, &s.Surplus, &s.PolicyholderDividends, &s.TerminalDividends,
        &s.DividendAccumulations})
    l->assign(n, 0);

  s.Reinsured = !agg.ByTreaty.empty();
  s.Recaptures = agg.Recaptures;
  s.Inception = agg.Inception;
  s.Chargebacks = agg.Chargebacks;
  s.Riders = agg.Riders.has_value();
  const projection::HedgeFlows* hedge = agg.FIA && agg.FIA->Hedge ? &*agg.FIA->Hedge : nullptr;
  if (hedge != nullptr) {
    s.Hedged = true;
    s.HedgePayoffs.assign(n, 0);
    s.HedgeCosts.assign(n, 0);
  }
  s.OpeningGrossReserves = agg.OpeningReserve;
  s.OpeningReserveCredit = agg.OpeningReserveCredit;
  s.OpeningReserves = s.Reinsured ? agg.OpeningReserve - agg.OpeningReserveCredit : agg.OpeningReserve;

  const engine::LoanAggregate* loans = agg.Loans ? &*agg.Loans : nullptr;
  const bool assetLoans = loans != nullptr && cfg.PolicyLoans == kAssetLoans;
  if (loans != nullptr) {
    s.Loans = true;
    s.LoanTreatment = cfg.PolicyLoans;
    for (std::vector<double>* l : {&s.PolicyLoans, &s.LoanOffset, &s.PolicyLoanInterest, &s.PolicyLoansToPaidUp,
                                   &s.PolicyLoanCashFlows, &s.LoanWriteOffs})
      l->assign(n, 0);
    if (assetLoans) {
      s.OpeningReserves += loans->OpeningInReserve;
      s.OpeningPolicyLoans = loans->OpeningBalance;
    } else {
      s.OpeningLoanOffset = loans->OpeningBalance - loans->OpeningInReserve;
      s.OpeningReserves -= s.OpeningLoanOffset;
    }
  }
  const double openingLoanAsset = s.OpeningPolicyLoans;
  s.OpeningAssets = initialSurplus + s.OpeningReserves;
  s.OpeningSurplus = initialSurplus;

  const engine::ParAggregate* par = participating(agg);
  if (par != nullptr) {
    s.Par = true;
    s.OpeningDividendAccumulations = par->OpeningAccumulations;
    s.OpeningGrossReserves -= par->OpeningReservedAccumulations;
    const double r = s.OpeningReserves;
    s.OpeningReserves -= par->OpeningReservedAccumulations;
    s.OpeningAssets = par->OpeningAccumulations - par->OpeningReservedAccumulations + initialSurplus + r;
  }

  if (!(cashFlowTiming >= 0 && cashFlowTiming <= 1))
    return base::Errorf("group %s: cash_flow_timing %v is outside [0, 1]", engine::groupLabel(group),
                        cashFlowTiming);

  // The columns date every month from its period start.
  if (periodStarts.size() < n)
    return base::Errorf("group %s: %d period starts for a %d-month projection", engine::groupLabel(group),
                        periodStarts.size(), n);

  if (cfg.TaxRate != 0) {
    s.Taxed = true;
    for (std::vector<double>* l : {&s.TaxableIncome, &s.IncomeTax, &s.NetIncome, &s.TaxReserves}) l->assign(n, 0);
    s.OpeningTaxReserves = s.OpeningReserves * cfg.TaxReserveFactor;
  }

  const MonthlyRates rates = monthlyRates(cfg.NIER, cashFlowTiming);
  IncomeFunc income;
  if (summed) {
    if (summed->size() < n)
      return base::Errorf("group %s: %d months of summed income for a %d-month statement",
                          engine::groupLabel(group), summed->size(), n);
    std::span<const double> list = *summed;
    income = [list](size_t t, double, double, double) { return list[t]; };
  } else if (cfg.InvestmentIncome == "asset_portfolio") {
    base::Result<IncomeFunc> made = s.portfolioIncome(agg, cfg, initialSurplus);
    if (!made)
      return base::Errorf("%s: group %s: asset portfolio: %w", cfg.SourceFile, engine::groupLabel(group),
                          made.error());
    income = std::move(*made);
  } else {
    income = [rates](size_t, double base, double start, double flow) {
      return (base + start) * rates.whole + flow * rates.afterFlows;
    };
  }

  double assetsOther = s.OpeningAssets - openingLoanAsset;
  double v0 = s.OpeningReserves;
  double d0 = s.OpeningDividendAccumulations;
  double loanAsset = openingLoanAsset;
  const double f = cfg.TaxReserveFactor;
  const double r = cfg.TaxRate;
  for (size_t t = 0; t < n; ++t) {
    double v = s.Reinsured ? agg.Reserves[t] - agg.ReserveCredit[t] : agg.Reserves[t];
    if (loans != nullptr) {
      if (assetLoans) {
        s.PolicyLoans[t] = loans->BalanceEOM[t];
        v += loans->BalanceInReserve[t];
      } else {
        s.LoanOffset[t] = loans->BalanceEOM[t] - loans->BalanceInReserve[t];
        v -= s.LoanOffset[t];
      }
    }
    double base = v0 - loanAsset;
    if (par != nullptr) {
      base += d0;
      v -= par->ReservedAccumulations[t];
    }
    const Statement::flowAndStart fs = s.netFlow(agg, t);
    const double inc = income(t, base, fs.start, fs.flow);

    s.Premiums[t] = agg.Premiums[t];
    s.DeathBenefits[t] = agg.DeathBenefits[t];
    s.Surrenders[t] = agg.Surrenders[t];
    s.AnnuityPayments[t] = agg.AnnuityPayments[t];
    s.Expenses[t] = agg.Expenses[t];
    s.Commissions[t] = agg.Commissions[t];
    s.AnnuitizationBenefits[t] = agg.AnnuitizationAV[t];
    s.InvestmentIncome[t] = inc;
    const double delta = v - v0;
    s.IncreaseInReserves[t] = delta;
    s.PreTaxIncome[t] = agg.Premiums[t] + inc - agg.DeathBenefits[t] - agg.Surrenders[t] - agg.Expenses[t] -
                        agg.Commissions[t] - delta - agg.AnnuityPayments[t] - agg.AnnuitizationAV[t];
    s.GrossReserves[t] = agg.Reserves[t];
    double cash = agg.Premiums[t] + inc - agg.DeathBenefits[t] - agg.Surrenders[t] - agg.Expenses[t] -
                  agg.Commissions[t] - agg.AnnuityPayments[t] - agg.AnnuitizationAV[t];
    if (par != nullptr) {
      s.parMonth(*par, t);
      cash -= par->DividendsCash[t];
      s.GrossReserves[t] -= par->ReservedAccumulations[t];
    }
    s.NetPremiums[t] = s.Premiums[t];
    s.NetBenefits[t] = s.DeathBenefits[t] + s.Surrenders[t] + s.AnnuityPayments[t] + s.AnnuitizationBenefits[t];
    if (s.Riders) {
      const double c = agg.Riders->Claims[t];
      s.RiderClaims[t] = c;
      s.NetBenefits[t] += c;
      s.PreTaxIncome[t] -= c;
      cash -= c;
    }
    if (s.Chargebacks) {
      s.CommissionChargebacks[t] = agg.CommissionChargebacks[t];
      s.PreTaxIncome[t] += agg.CommissionChargebacks[t];
      cash += agg.CommissionChargebacks[t];
    }
    if (hedge != nullptr) {
      s.HedgePayoffs[t] = hedge->Payoff[t];
      s.HedgeCosts[t] = hedge->Cost[t];
      s.PreTaxIncome[t] += hedge->Payoff[t] - hedge->Cost[t];
      cash += hedge->Payoff[t] - hedge->Cost[t];
    }
    if (s.Reinsured) {
      s.CededPremiums[t] = agg.CededPremiums[t];
      s.YRTPremiums[t] = agg.YRTPremiums[t];
      s.CededDeathBenefits[t] = agg.CededDeathBenefits[t];
      s.CededSurrenders[t] = agg.CededSurrenders[t];
      s.CededAnnuityPayments[t] = agg.CededAnnuityPayments[t];
      s.CededRiderClaims[t] = agg.CededRiderClaims[t];
      s.Allowances[t] = agg.Allowances[t];
      s.ModcoAdjustment[t] = agg.ModcoAdjustment[t];
      s.ReserveCredit[t] = agg.ReserveCredit[t];
      s.RecapturePayments[t] = agg.RecapturePayments[t];
      s.InitialPremiums[t] = agg.InitialPremiums[t];
      s.CedingCommissions[t] = agg.CedingCommissions[t];
      s.CededAnnuitizationBenefits[t] = agg.CededAnnuitizations[t];
      s.NetPremiums[t] = s.Premiums[t] - s.CededPremiums[t] - s.YRTPremiums[t];
      s.NetBenefits[t] -= s.CededDeathBenefits[t] + s.CededSurrenders[t] + s.CededAnnuityPayments[t] +
                          s.CededAnnuitizationBenefits[t] + s.CededRiderClaims[t];
      const double settlement = (s.Allowances[t] - s.CededPremiums[t] + s.CededDeathBenefits[t] +
                                 s.CededSurrenders[t] + s.CededAnnuityPayments[t] + s.CededAnnuitizationBenefits[t] +
                                 s.CededRiderClaims[t] - s.YRTPremiums[t] + s.ModcoAdjustment[t]) +
                                (s.RecapturePayments[t] + s.CedingCommissions[t] - s.InitialPremiums[t]);
      s.PreTaxIncome[t] += settlement;
      cash += settlement;
    }
    if (s.Portfolio != nullptr && t < s.Portfolio->RecognisedGains.size() && s.Portfolio->RecognisedGains[t] != 0) {
      s.RealisedGains[t] = s.Portfolio->RecognisedGains[t];
      s.PreTaxIncome[t] += s.RealisedGains[t];
      cash += s.RealisedGains[t];
    }
    if (loans != nullptr) {
      const double loanFlow = loans->Netting[t] - loans->NewLoans[t];
      double writeOff = 0;
      if (assetLoans) {
        s.PolicyLoanInterest[t] = loans->InterestAccrued[t];
        s.PolicyLoansToPaidUp[t] = loans->PaidUpConversion[t];
        s.PreTaxIncome[t] += loans->InterestAccrued[t] - loans->PaidUpConversion[t];
        writeOff = loans->WriteOff[t];
      } else {
        s.PolicyLoanCashFlows[t] = loanFlow;
        s.PreTaxIncome[t] += loanFlow;
        writeOff = loans->WriteOff[t] - loans->WriteOffInReserve[t];
        s.IncreaseInReserves[t] -= writeOff;
        s.PreTaxIncome[t] += writeOff;
      }
      s.LoanWriteOffs[t] = writeOff;
      s.PreTaxIncome[t] -= writeOff;
      cash += loanFlow;
      loanAsset = s.PolicyLoans[t];
    }
    if (s.Taxed) {
      s.TaxReserves[t] = f * v;
      s.TaxableIncome[t] = (1 - f) * delta + s.PreTaxIncome[t];
      s.IncomeTax[t] = r * s.TaxableIncome[t];
      s.NetIncome[t] = s.PreTaxIncome[t] - s.IncomeTax[t];
      cash -= s.IncomeTax[t];
    }
    assetsOther += cash;
    s.Assets[t] = loans != nullptr ? assetsOther + s.PolicyLoans[t] : assetsOther;
    s.Reserves[t] = v;
    s.Surplus[t] = s.Assets[t] - v;
    if (par != nullptr) {
      s.Surplus[t] -= par->Accumulations[t];
      d0 = par->Accumulations[t];
    }
    v0 = v;
  }
  return s;
}

base::Result<Statement> BuildSummed(const std::string& group, const engine::Aggregate& agg,
                                    std::span<const base::Date> periodStarts, const Config& cfg,
                                    double initialSurplus, double cashFlowTiming,
                                    std::span<const Statement* const> others) {
  std::vector<double> summed(agg.Len(), 0);
  for (const Statement* o : others)
    for (size_t t = 0; t < summed.size() && t < o->InvestmentIncome.size(); ++t) summed[t] += o->InvestmentIncome[t];
  return build(group, agg, periodStarts, cfg, initialSurplus, cashFlowTiming, std::span<const double>(summed));
}

std::vector<double> LiabilityNetCashFlows(const engine::Aggregate& agg) {
  std::vector<double> out(agg.Len());
  const bool reinsured = !agg.ByTreaty.empty();
  const engine::ParAggregate* par = participating(agg);
  for (size_t t = 0; t < out.size(); ++t) {
    out[t] = reinsured ? agg.NetCashFlowAfterReinsurance(t) : agg.Net(t);
    if (par != nullptr) out[t] -= par->DividendsCash[t];
  }
  return out;
}

// ---- columns ----------------------------------------------------------------------

void Year::add(const struct Year& m) {
  Months += 1;
  AsOf = m.AsOf;
  for (double ::quorvelin::financials::Year::*f :
       {&Year::Premiums, &Year::InvestmentIncome, &Year::DeathBenefits, &Year::Surrenders, &Year::Expenses,
        &Year::Commissions, &Year::IncreaseInReserves, &Year::PreTaxIncome, &Year::AnnuityPayments,
        &Year::RealisedGains, &Year::RiderClaims, &Year::AnnuitizationBenefits, &Year::CededAnnuitizationBenefits,
        &Year::CededRiderClaims, &Year::CommissionChargebacks, &Year::HedgePayoffs, &Year::HedgeCosts,
        &Year::CededPremiums, &Year::YRTPremiums, &Year::NetPremiums, &Year::CededDeathBenefits,
        &Year::CededSurrenders, &Year::CededAnnuityPayments, &Year::NetBenefits, &Year::Allowances,
        &Year::ModcoAdjustment, &Year::RecapturePayments, &Year::InitialPremiums, &Year::CedingCommissions,
        &Year::PolicyholderDividends, &Year::TerminalDividends, &Year::PolicyLoanInterest,
        &Year::PolicyLoansToPaidUp, &Year::PolicyLoanCashFlows, &Year::LoanWriteOffs, &Year::TaxableIncome,
        &Year::IncomeTax, &Year::NetIncome})
    this->*f += m.*f;
  for (double ::quorvelin::financials::Year::*b :
       {&Year::Assets, &Year::Reserves, &Year::Surplus, &Year::GrossReserves, &Year::ReserveCredit,
        &Year::DividendAccumulations, &Year::Liabilities, &Year::PolicyLoans, &Year::LoanOffset, &Year::BondsBook,
        &Year::AccruedInterest, &Year::Cash, &Year::Borrowings, &Year::MarketValue, &Year::TaxReserves})
    this->*b = m.*b;
}

namespace {

void cashAndBorrowings(struct Year& y, double cash) {
  y.Cash = base::Max(cash, 0);
  y.Borrowings = base::Max(-cash, 0);
}

}  // namespace

struct Year Statement::OpeningYear() const {
  struct Year y;
  if (!PeriodStart.empty()) {
    y.Year = PeriodStart.front().Year();
    y.AsOf = base::AddDays(PeriodStart.front(), -1);
  }
  y.Assets = OpeningAssets;
  y.Reserves = OpeningReserves;
  y.Surplus = OpeningSurplus;
  y.GrossReserves = OpeningGrossReserves;
  y.ReserveCredit = OpeningReserveCredit;
  y.DividendAccumulations = OpeningDividendAccumulations;
  y.PolicyLoans = OpeningPolicyLoans;
  y.LoanOffset = OpeningLoanOffset;
  y.TaxReserves = OpeningTaxReserves;
  y.OpeningSurplus = OpeningSurplus;
  y.Liabilities = Par ? OpeningReserves + OpeningDividendAccumulations : OpeningReserves;
  if (Portfolio != nullptr) {
    y.BondsBook = Portfolio->OpeningBookValue;
    y.AccruedInterest = Portfolio->OpeningAccruedInterest;
    y.MarketValue = Portfolio->OpeningMarketValue;
    cashAndBorrowings(y, Portfolio->OpeningCash);
  }
  return y;
}

struct Year Statement::Month(size_t t) const {
  struct Year y;
  y.Year = PeriodStart.at(t).Year();
  y.Months = 1;
  y.AsOf = base::AddDays(base::AddMonthsClamped(PeriodStart.front(), static_cast<int64_t>(t) + 1), -1);
  y.OpeningSurplus = t == 0 ? OpeningSurplus : Surplus.at(t - 1);
  y.Premiums = Premiums.at(t);
  y.InvestmentIncome = InvestmentIncome.at(t);
  y.DeathBenefits = DeathBenefits.at(t);
  y.Surrenders = Surrenders.at(t);
  y.Expenses = Expenses.at(t);
  y.Commissions = Commissions.at(t);
  y.IncreaseInReserves = IncreaseInReserves.at(t);
  y.PreTaxIncome = PreTaxIncome.at(t);
  y.AnnuityPayments = AnnuityPayments.at(t);
  y.RealisedGains = RealisedGains.at(t);
  y.RiderClaims = RiderClaims.at(t);
  y.AnnuitizationBenefits = AnnuitizationBenefits.at(t);
  y.CededAnnuitizationBenefits = CededAnnuitizationBenefits.at(t);
  y.CededRiderClaims = CededRiderClaims.at(t);
  y.CommissionChargebacks = CommissionChargebacks.at(t);
  if (!HedgePayoffs.empty()) {
    y.HedgePayoffs = HedgePayoffs.at(t);
    y.HedgeCosts = HedgeCosts.at(t);
  }
  y.CededPremiums = CededPremiums.at(t);
  y.YRTPremiums = YRTPremiums.at(t);
  y.NetPremiums = NetPremiums.at(t);
  y.CededDeathBenefits = CededDeathBenefits.at(t);
  y.CededSurrenders = CededSurrenders.at(t);
  y.CededAnnuityPayments = CededAnnuityPayments.at(t);
  y.NetBenefits = NetBenefits.at(t);
  y.Allowances = Allowances.at(t);
  y.ModcoAdjustment = ModcoAdjustment.at(t);
  y.RecapturePayments = RecapturePayments.at(t);
  y.InitialPremiums = InitialPremiums.at(t);
  y.CedingCommissions = CedingCommissions.at(t);
  y.Assets = Assets.at(t);
  y.Reserves = Reserves.at(t);
  y.Surplus = Surplus.at(t);
  y.GrossReserves = GrossReserves.at(t);
  y.ReserveCredit = ReserveCredit.at(t);
  y.PolicyholderDividends = PolicyholderDividends.at(t);
  y.TerminalDividends = TerminalDividends.at(t);
  y.DividendAccumulations = DividendAccumulations.at(t);
  if (Loans) {
    y.PolicyLoanInterest = PolicyLoanInterest.at(t);
    y.PolicyLoansToPaidUp = PolicyLoansToPaidUp.at(t);
    y.PolicyLoanCashFlows = PolicyLoanCashFlows.at(t);
    y.LoanWriteOffs = LoanWriteOffs.at(t);
    y.PolicyLoans = PolicyLoans.at(t);
    y.LoanOffset = LoanOffset.at(t);
  }
  if (Taxed) {
    y.TaxableIncome = TaxableIncome.at(t);
    y.IncomeTax = IncomeTax.at(t);
    y.NetIncome = NetIncome.at(t);
    y.TaxReserves = TaxReserves.at(t);
  }
  y.Liabilities = Par ? y.Reserves + y.DividendAccumulations : y.Reserves;
  if (Portfolio != nullptr) {
    y.BondsBook = Portfolio->BookValue.at(t);
    y.AccruedInterest = Portfolio->AccruedInterest.at(t);
    y.MarketValue = Portfolio->MarketValue.at(t);
    cashAndBorrowings(y, Portfolio->Cash.at(t));
  }
  return y;
}

std::vector<struct Year> Statement::Annual() const {
  std::vector<struct Year> out;
  for (size_t t = 0; t < Premiums.size(); ++t) {
    const struct Year m = Month(t);
    if (out.empty() || out.back().Year != m.Year) {
      struct Year y;
      y.Year = m.Year;
      y.OpeningSurplus = m.OpeningSurplus;
      out.push_back(y);
    }
    out.back().add(m);
  }
  return out;
}

std::vector<int64_t> Statement::YearEndMonths() const {
  std::vector<int64_t> out{0};
  const size_t n = PeriodStart.size();
  for (size_t t = 0; t < n; ++t)
    if (t + 1 == n || PeriodStart[t + 1].Year() != PeriodStart[t].Year()) out.push_back(static_cast<int64_t>(t) + 1);
  return out;
}

}  // namespace quorvelin::financials
