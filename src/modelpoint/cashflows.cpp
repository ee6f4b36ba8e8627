#include "modelpoint/cashflows.h"

namespace quorvelin::projection {

void ExpenseFlows::set(size_t t, const expenseMonth& m) {
  Expenses.at(t) = ((m.premium + m.maintenance) + m.acquisition) + m.premiumTax;
  MaintenanceExpenses.at(t) = m.maintenance;
  PremiumExpenses.at(t) = m.premium;
  PremiumTax.at(t) = m.premiumTax;
  AcquisitionExpenses.at(t) = m.acquisition;
  Commissions.at(t) = m.trail + m.upfront;
  CommissionsUpfront.at(t) = m.upfront;
  CommissionsTrail.at(t) = m.trail;
  CommissionChargebacks.at(t) = m.chargeback;
  ChargebackRateDeath.at(t) = m.rateDeath;
  ChargebackRateLapse.at(t) = m.rateLapse;
  CommissionBasePerPolicy.at(t) = m.basePerPolicy;
}

void RiderFlows::lapsedBefore(size_t t, size_t n, double lapses) {
  if (before.size() != n) before.assign(n, 0.0);
  before[t] = lapses;
}

bool RiderFlows::HasActiveTermRider() const {
  for (const RiderColumns& r : ByRider) {
    if (r.Kind != "term") continue;
    for (double x : r.InForce)
      if (x > 0) return true;
  }
  return false;
}

void RiderFlows::chargebackExits(size_t t, size_t n, double onBase, double onLast, double payers) {
  if (exits.size() != n) exits.assign(n, projection::chargebackExits{});
  exits[t] = {.onBase = onBase, .onLast = onLast, .payers = payers, .paid = 0};
}

double ExpenseFlows::NetCommissions(size_t t) const {
  if (CommissionChargebacks.empty()) return Commissions.at(t);
  return Commissions.at(t) - CommissionChargebacks.at(t);
}

double FlowPVs::NetCommissions() const { return Commissions - CommissionChargebacks; }

double FlowPVs::Total() const {
  double t = DeathBenefits + Expenses + Commissions - CommissionChargebacks + Surrenders + AnnuityPayments +
             CashDividends + RiderClaims + Annuitizations + NewLoans - LoanNetting;
  if (Hedge != 0) t = t + Hedge;
  return t;
}

double FlowPVs::OutgoLessPremiums() const { return Total() - Premiums; }

void FlowPVs::add(const FlowPVs& o) {
  Premiums += o.Premiums;
  DeathBenefits += o.DeathBenefits;
  Expenses += o.Expenses;
  Commissions += o.Commissions;
  Surrenders += o.Surrenders;
  AnnuityPayments += o.AnnuityPayments;
  Annuitizations += o.Annuitizations;
  CashDividends += o.CashDividends;
  RiderClaims += o.RiderClaims;
  CommissionChargebacks += o.CommissionChargebacks;
  NewLoans += o.NewLoans;
  LoanNetting += o.LoanNetting;
  LoanWriteOff += o.LoanWriteOff;
  Hedge += o.Hedge;
}

void TreatyPVs::add(const TreatyPVs& o) {
  Ceded.add(o.Ceded);
  YRTPremiums += o.YRTPremiums;
  ModcoAdjustment += o.ModcoAdjustment;
  ReinsuranceSettlements += o.ReinsuranceSettlements;
}

}  // namespace quorvelin::projection
