#include "engine/presentvalues.h"

#include <array>
#include <cmath>
#include <string>

#include "base/format.h"

namespace quorvelin::engine {
namespace {

// Every column a month loop reads must cover its months: checked once per
// column, then the loop reads without checks.
const double* pvColumn(const MonthVector& m, size_t n, const char* what) {
  if (m.size() < n)
    throw base::InternalError(base::Sprintf("projection: present values: %s has %d months, %d valued", what,
                                            m.size(), n));
  return m.data();
}

}  // namespace

double PresentValues::ReinsurancePremiums() const { return YRTPremiums - ModcoAdjustment - ReinsuranceSettlements; }

double PresentValues::NetOutgoLessPremiums() const {
  return (Total() - Premiums) - (Ceded.Total() - Ceded.Premiums) + ReinsurancePremiums();
}

FlowPVs PresentValues::Net() const {
  FlowPVs n = *this;
  n.Premiums = Premiums - Ceded.Premiums;
  n.DeathBenefits = DeathBenefits - Ceded.DeathBenefits;
  n.Expenses = Expenses - Ceded.Expenses;
  n.Commissions = Commissions - Ceded.Commissions;
  n.Surrenders = Surrenders - Ceded.Surrenders;
  n.AnnuityPayments = AnnuityPayments - Ceded.AnnuityPayments;
  n.Annuitizations = Annuitizations - Ceded.Annuitizations;
  n.RiderClaims = RiderClaims - Ceded.RiderClaims;
  return n;
}

void PresentValues::add(const PresentValues& o) {
  FlowPVs::add(o);
  Ceded.add(o.Ceded);
  YRTPremiums += o.YRTPremiums;
  ModcoAdjustment += o.ModcoAdjustment;
  ReinsuranceSettlements += o.ReinsuranceSettlements;
}

const MonthVector& discountAt(const CashFlows& cf, double tau) {
  if (tau == cf.Timing.DeathBenefits) return cf.Discount;
  if (tau == 0) return cf.DiscountBOM;
  return cf.DiscountEOM;
}

double atHorizonEnd(const CashFlows& cf, double x, const MonthVector& d) {
  if (x == 0) return 0;
  const size_t n = cf.InForce.size();
  if (n == 0 || d.size() < n)
    throw base::InternalError("projection: present values: a horizon amount without its last month's discount");
  return x * (cf.horizon.v - d[n - 1]);
}

PresentValues presentValues(const CashFlows& cf) {
  const projection::Timing& tm = cf.Timing;
  const size_t n = cf.InForce.size();
  const double* dPrem = pvColumn(discountAt(cf, tm.Premiums), n, "the premium discount");
  const double* dDeath = pvColumn(discountAt(cf, tm.DeathBenefits), n, "the death discount");
  const double* dComm = pvColumn(discountAt(cf, tm.Commissions), n, "the commission discount");
  const MonthVector& dSurrCol = discountAt(cf, tm.Surrenders);
  const double* dSurr = pvColumn(dSurrCol, n, "the surrender discount");
  const double* dAnn = pvColumn(discountAt(cf, tm.AnnuityPayments), n, "the annuity discount");
  const double* dAnz = pvColumn(discountAt(cf, tm.Annuitizations), n, "the annuitization discount");

  // The four expense kinds grouped by timing, in order of first appearance.
  const projection::ExpenseFlows& e = cf.ExpenseFlows;
  struct kind {
    const double* col;
    double tau;
  };
  const std::array<kind, 4> kinds = {kind{pvColumn(e.MaintenanceExpenses, n, "MaintenanceExpenses"), tm.Maintenance},
                                     kind{pvColumn(e.PremiumExpenses, n, "PremiumExpenses"), tm.PremiumExpenses},
                                     kind{pvColumn(e.AcquisitionExpenses, n, "AcquisitionExpenses"), tm.Acquisition},
                                     kind{pvColumn(e.PremiumTax, n, "PremiumTax"), tm.PremiumTax}};
  struct group {
    const double* d = nullptr;
    std::array<const double*, 4> cols{};
    size_t k = 0;
  };
  std::array<group, 4> groups{};
  size_t ng = 0;
  std::array<bool, 4> grouped{};
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (grouped[i]) continue;
    group& g = groups[ng++];
    g.d = pvColumn(discountAt(cf, kinds[i].tau), n, "the expense discount");
    for (size_t j = i; j < kinds.size(); ++j)
      if (!grouped[j] && (j == i || kinds[j].tau == kinds[i].tau)) {
        g.cols[g.k++] = kinds[j].col;
        grouped[j] = true;
      }
  }

  const double* prem = pvColumn(cf.Premiums, n, "Premiums");
  const double* deaths = pvColumn(cf.DeathBenefits, n, "DeathBenefits");
  const double* comm = pvColumn(e.Commissions, n, "Commissions");
  const double* chargebacks = pvColumn(e.CommissionChargebacks, n, "CommissionChargebacks");
  const double* fullSurr = pvColumn(cf.fullSurrenders, n, "fullSurrenders");
  const double* partial = pvColumn(cf.PartialWithdrawals, n, "PartialWithdrawals");
  const double* matured = pvColumn(cf.Maturities, n, "Maturities");
  const double* annuity = pvColumn(cf.AnnuityPayments, n, "AnnuityPayments");
  const double* annuitized = pvColumn(cf.AnnuitizationAV, n, "AnnuitizationAV");

  PresentValues pv;
  double full = 0, part = 0, mat = 0;
  for (size_t t = 0; t < n; ++t) {
    pv.Premiums = pv.Premiums + prem[t] * dPrem[t];
    pv.DeathBenefits = pv.DeathBenefits + deaths[t] * dDeath[t];
    double month = 0;
    for (size_t g = 0; g < ng; ++g) {
      const group& gr = groups[g];
      double s = gr.cols[0][t];
      for (size_t k = 1; k < gr.k; ++k) s = s + gr.cols[k][t];
      month = g == 0 ? s * gr.d[t] : month + s * gr.d[t];
    }
    pv.Expenses = pv.Expenses + month;
    pv.Commissions = pv.Commissions + comm[t] * dComm[t];
    pv.CommissionChargebacks = pv.CommissionChargebacks + chargebacks[t] * dComm[t];
    full = full + fullSurr[t] * dSurr[t];
    part = part + partial[t] * dSurr[t];
    mat = mat + matured[t] * dSurr[t];
    pv.AnnuityPayments = pv.AnnuityPayments + annuity[t] * dAnn[t];
    pv.Annuitizations = pv.Annuitizations + annuitized[t] * dAnz[t];
  }
  pv.Surrenders = mat + ((atHorizonEnd(cf, cf.horizon.paid, dSurrCol) + full) + part);
  if (cf.Par) {
    const double* cash = pvColumn(cf.Par->DividendsCash, n, "DividendsCash");
    double s = 0;
    for (size_t t = 0; t < n; ++t) s = s + cash[t] * dSurr[t];
    pv.CashDividends = atHorizonEnd(cf, cf.horizon.cash, dSurrCol) + s;
  }
  if (cf.Riders) {
    const double* claims = pvColumn(cf.Riders->Claims, n, "Claims");
    double s = 0;
    for (size_t t = 0; t < n; ++t) s = s + claims[t] * dDeath[t];
    pv.RiderClaims = s;
  }
  if (cf.Loans) {
    pv.NewLoans = cf.Loans->PVNewLoans;
    pv.LoanNetting = cf.Loans->PVNetting;
    pv.LoanWriteOff = cf.Loans->PVWriteOff;
  }
  if (cf.FIA && cf.FIA->Hedge) pv.Hedge = cf.FIA->PVHedgeCost - cf.FIA->PVHedgePayoff;
  return pv;
}

cededPVs cededPresentValues(CashFlows& cf) {
  const projection::Timing& tm = cf.Timing;
  const size_t n = cf.InForce.size();
  const double* dPrem = pvColumn(discountAt(cf, tm.Premiums), n, "the premium discount");
  const double* dDeath = pvColumn(discountAt(cf, tm.DeathBenefits), n, "the death discount");
  const double* dSurr = pvColumn(discountAt(cf, tm.Surrenders), n, "the surrender discount");
  const double* dAnn = pvColumn(discountAt(cf, tm.AnnuityPayments), n, "the annuity discount");
  const double* dAnz = pvColumn(discountAt(cf, tm.Annuitizations), n, "the annuitization discount");
  const double* dBOM = pvColumn(cf.DiscountBOM, n, "DiscountBOM");
  const double* dEOM = pvColumn(cf.DiscountEOM, n, "DiscountEOM");

  cededPVs total;
  for (CededFlows& c : cf.Ceded) {
    c.PV = TreatyPVs{};
    FlowPVs& p = c.PV.Ceded;
    FlowPVs& tp = total.ceded;
    const double* prem = pvColumn(c.Premiums, n, "ceded Premiums");
    const double* allow = pvColumn(c.Allowances, n, "ceded Allowances");
    const double* deaths = pvColumn(c.DeathBenefits, n, "ceded DeathBenefits");
    const double* fullSurr = pvColumn(c.fullSurrenders, n, "ceded fullSurrenders");
    const double* partial = pvColumn(c.PartialWithdrawals, n, "ceded PartialWithdrawals");
    const double* matured = pvColumn(c.Maturities, n, "ceded Maturities");
    const double* annuity = pvColumn(c.AnnuityPayments, n, "ceded AnnuityPayments");
    const double* annuitized = pvColumn(c.Annuitizations, n, "ceded Annuitizations");
    const double* riders = pvColumn(c.RiderClaims, n, "ceded RiderClaims");
    const double* yrt = pvColumn(c.YRTPremiums, n, "ceded YRTPremiums");
    const double* modco = pvColumn(c.ModcoAdjustment, n, "ceded ModcoAdjustment");
    const double* commission = pvColumn(c.CedingCommission, n, "ceded CedingCommission");
    const double* initial = pvColumn(c.InitialPremium, n, "ceded InitialPremium");
    const double* recapture = pvColumn(c.RecapturePayment, n, "ceded RecapturePayment");
    double full = 0, part = 0, mat = 0;
    for (size_t t = 0; t < n; ++t) {
      double x = prem[t] * dPrem[t];
      p.Premiums = p.Premiums + x;
      tp.Premiums = tp.Premiums + x;
      x = allow[t] * dPrem[t];
      p.Expenses = p.Expenses + x;
      tp.Expenses = tp.Expenses + x;
      x = deaths[t] * dDeath[t];
      p.DeathBenefits = p.DeathBenefits + x;
      tp.DeathBenefits = tp.DeathBenefits + x;
      full = full + fullSurr[t] * dSurr[t];
      part = part + partial[t] * dSurr[t];
      mat = mat + matured[t] * dSurr[t];
      x = annuity[t] * dAnn[t];
      p.AnnuityPayments = p.AnnuityPayments + x;
      tp.AnnuityPayments = tp.AnnuityPayments + x;
      x = annuitized[t] * dAnz[t];
      p.Annuitizations = p.Annuitizations + x;
      tp.Annuitizations = tp.Annuitizations + x;
      x = riders[t] * dDeath[t];
      p.RiderClaims = p.RiderClaims + x;
      tp.RiderClaims = tp.RiderClaims + x;
      x = dPrem[t] * yrt[t];
      c.PV.YRTPremiums = c.PV.YRTPremiums + x;
      total.yrt = total.yrt + x;
      x = modco[t] * dEOM[t];
      c.PV.ModcoAdjustment = c.PV.ModcoAdjustment + x;
      total.modco = total.modco + x;
      const double s = commission[t] - initial[t];
      if (s != 0) {
        x = s * dBOM[t];
        c.PV.ReinsuranceSettlements = c.PV.ReinsuranceSettlements + x;
        total.settlements = total.settlements + x;
      }
      x = (t == 0 && c.recapturedAtStart) ? recapture[0] * dBOM[0] : recapture[t] * dEOM[t];
      c.PV.ReinsuranceSettlements = c.PV.ReinsuranceSettlements + x;
      total.settlements = total.settlements + x;
    }
    if (c.Form != "yrt" && !c.Share.empty()) {
      const double x = cf.horizon.paid * c.Share.back();
      if (x != 0) {
        if (n == 0) throw base::InternalError("projection: present values: a horizon share without a last month");
        full = full + (cf.horizon.v - dSurr[n - 1]) * x;
      }
    }
    p.Surrenders = (full + part) + mat;
    tp.Surrenders = tp.Surrenders + p.Surrenders;
  }
  return total;
}

namespace {

// The net commission of month t (commissions less chargebacks).
double netCommission(const CashFlows& cf, size_t t) { return cf.ExpenseFlows.NetCommissions(t); }

bool hasHorizonAmount(const CashFlows& cf, size_t t) {
  return (cf.horizon.paid != 0 || cf.horizon.cash != 0) && t + 1 == cf.InForce.size();
}

}  // namespace

double PVNet(const CashFlows& cf, size_t t) {
  const projection::Timing& tm = cf.Timing;
  const projection::ExpenseFlows& e = cf.ExpenseFlows;
  auto factor = [&](double tau) { return discountAt(cf, tau).at(t); };
  const double a = projection::atTiming({{cf.Premiums.at(t), tm.Premiums},
                                         {-netCommission(cf, t), tm.Commissions},
                                         {-e.PremiumExpenses.at(t), tm.PremiumExpenses},
                                         {-e.PremiumTax.at(t), tm.PremiumTax},
                                         {-e.AcquisitionExpenses.at(t), tm.Acquisition}},
                                        factor);
  const double b = projection::atTiming(
      {{-cf.DeathBenefits.at(t), tm.DeathBenefits}, {-e.MaintenanceExpenses.at(t), tm.Maintenance}}, factor);
  const double dSurr = factor(tm.Surrenders);
  const double dDeath = factor(tm.DeathBenefits);
  double pv = b + a - dSurr * cf.Surrenders.at(t) - factor(tm.AnnuityPayments) * cf.AnnuityPayments.at(t) -
              factor(tm.Annuitizations) * cf.AnnuitizationAV.at(t);
  if (cf.Par) pv -= dSurr * cf.Par->DividendsCash.at(t);
  if (cf.Riders) pv -= dDeath * cf.Riders->Claims.at(t);
  if (cf.Loans) pv += (cf.Loans->Netting.at(t) - cf.Loans->NewLoans.at(t)) * dSurr;
  if (cf.FIA && cf.FIA->Hedge) pv += (cf.FIA->Hedge->Payoff.at(t) - cf.FIA->Hedge->Cost.at(t)) * factor(tm.Premiums);
  if (hasHorizonAmount(cf, t))
    pv += (cf.horizon.paid - cf.horizon.netting + cf.horizon.cash) * (dSurr - cf.horizon.v);
  return pv;
}

double valueNetOutgo(const CashFlows& cf, size_t t, double v) {
  const projection::Timing& tm = cf.Timing;
  const std::array<double, 10> all = {tm.Premiums,    tm.Commissions,   tm.PremiumExpenses, tm.PremiumTax,
                                      tm.Acquisition, tm.Maintenance,   tm.DeathBenefits,   tm.Surrenders,
                                      tm.AnnuityPayments, tm.Annuitizations};
  bool single = true;
  for (double x : all) single = single && x == tm.Premiums;
  if (single) return std::pow(v, tm.Premiums) * -Net(cf, t);
  const projection::ExpenseFlows& e = cf.ExpenseFlows;
  const double net = projection::atTiming(
      {{cf.Premiums.at(t), tm.Premiums},
       {-netCommission(cf, t), tm.Commissions},
       {-e.PremiumExpenses.at(t), tm.PremiumExpenses},
       {-e.PremiumTax.at(t), tm.PremiumTax},
       {-e.AcquisitionExpenses.at(t), tm.Acquisition},
       {-cf.DeathBenefits.at(t), tm.DeathBenefits},
       {-e.MaintenanceExpenses.at(t), tm.Maintenance},
       {-cf.Surrenders.at(t), tm.Surrenders},
       {-cf.AnnuityPayments.at(t), tm.AnnuityPayments},
       {cf.Par ? -cf.Par->DividendsCash.at(t) : 0, tm.Surrenders},
       {cf.Loans ? cf.Loans->Netting.at(t) - cf.Loans->NewLoans.at(t) : 0, tm.Surrenders},
       {-cf.AnnuitizationAV.at(t), tm.Annuitizations}},
      [v](double tau) { return std::pow(v, tau); });
  double outgo = cf.Riders ? std::pow(v, tm.DeathBenefits) * cf.Riders->Claims.at(t) - net : -net;
  if (cf.FIA && cf.FIA->Hedge)
    outgo -= (cf.FIA->Hedge->Payoff.at(t) - cf.FIA->Hedge->Cost.at(t)) * std::pow(v, tm.Premiums);
  return outgo;
}

double ValueNetOutgo(const CashFlows& cf, size_t t, double v) {
  double outgo = valueNetOutgo(cf, t, v);
  if (hasHorizonAmount(cf, t))
    outgo += (cf.horizon.paid - cf.horizon.netting + cf.horizon.cash) * (v - std::pow(v, cf.Timing.Surrenders));
  return outgo;
}

}  // namespace quorvelin::engine
