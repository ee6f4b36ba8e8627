#include "engine/expenses.h"

#include "base/format.h"
#include "yamlx/checks.h"

namespace quorvelin::engine {

expenseBasis expenseBasisFor(const assumptions::PolicyBasis& pb) {
  return expenseBasis{
      .upfrontPctPremium = pb.CommissionUpfront,
      .trailPctPremium = pb.CommissionTrail,
      .upfrontPctAV = pb.CommissionUpfrontPctAV,
      .trailPctAV = pb.CommissionTrailPctAV,
      .acqPerPolicy = pb.AcqPerPolicy,
      .acqPer1000Face = pb.AcqPer1000Face,
      .acqPctFirstYear = pb.AcqPctFirstYear,
      .maintMonthly = pb.ExpensePerPolicyPA / 12,
      .maintPctPremium = pb.ExpensePctPremium,
      .maintPctAV = pb.ExpensePctAV,
      .premiumTax = pb.PremiumTax,
  };
}

void expenseBasis::rates(int64_t y) {
  year = y;
  // The trail lists start at policy year 2: index y - 2 is list year y - 1.
  trailPremium = trailPctPremium.At(y - 1);
  trailAV = trailPctAV.At(y - 1);
  if (chargeback) {
    cbDeath = chargeback->terms.Death.At(y);
    cbLapse = chargeback->terms.Lapse.At(y);
    cbAll = chargeback->terms.Base.text == "all";
  }
}

expenseMonth expenseBasis::month(const expenseBase& in) {
  expenseMonth out{};
  if (in.policyYear != year) rates(in.policyYear);
  const bool firstYear = in.policyYear <= 1;
  const double rate = firstYear ? upfrontPctPremium : trailPremium;
  const double P = in.premiums;
  const double premiumExpense = maintPctPremium * P;
  const double tax = premiumTax * P;
  double upfront = 0;
  double trail = 0;
  double acquisition = 0;
  if (firstYear) {
    upfront = rate * P;
    acquisition = P * acqPctFirstYear;
  } else {
    trail = rate * P;
  }
  if (target) {
    upfront = 0;
    trail = 0;
    if (in.inForce > 0) {
      const double c = target->commission(in.policyYear, in.planned / in.inForce, in.share) * in.inForce;
      if (firstYear) upfront = c;
      else trail = c;
    }
  }
  if (firstYear) out.upfront = upfrontPctAV * in.av / 12 + upfront;
  else out.trail = trailAV * in.av / 12 + trail;
  out.acquisition = acquisition;
  if (in.policyMonth == 0 && in.newSale)
    out.acquisition += (acqPer1000Face * in.face / 1000 + in.inflation * acqPerPolicy) * in.inForce;
  out.maintenance = maintMonthly * in.maintained * in.inflation + maintPctAV * in.av / 12;
  out.premium = premiumExpense;
  out.premiumTax = tax;
  if (!chargeback) return out;

  const double last = chargeback->perPolicy;
  double paid = out.upfront;
  if (cbAll) paid += out.trail;
  const double paying = in.inForce - in.beforePremium;
  if (paying > 0) chargeback->perPolicy = paid / paying + last;
  out.rateDeath = cbDeath;
  out.rateLapse = cbLapse;
  out.basePerPolicy = chargeback->perPolicy;
  out.onBase = (in.lapses - in.beforePremium) * cbLapse + cbDeath * in.deaths;
  out.onLast = cbLapse * in.beforePremium;
  // Lapses before the month's premium leave on the base before this
  // month's commission; every other exit on the updated base.
  out.chargeback = out.onLast * last + chargeback->perPolicy * out.onBase;
  return out;
}

base::Error expenseBasis::chargebacks(const projection::ModelPoint& mp, const assumptions::PolicyBasis& pb,
                                      ExpenseFlows& out) {
  out.Chargebacks = pb.Chargebacks.has_value();
  if (!pb.Chargebacks) {
    chargeback.reset();
    if (mp.CommissionPaid)
      return base::Errorf("%s: commission_paid needs a line whose basis has commissions.chargebacks", mp.ID);
    return {};
  }
  chargebackState state{.terms = *pb.Chargebacks};
  if (mp.CommissionPaid) {
    QV_TRY(yamlx::NonNegative(mp.ID + ": commission_paid", *mp.CommissionPaid));
    state.perPolicy = *mp.CommissionPaid;
  } else if (mp.PaidMonths > 0) {
    state.perPolicy = commissionPaidBefore(mp, state.terms.Base);
  }
  chargeback = std::move(state);
  year = 0;  // the chargeback shares are cached with the year's rates
  return {};
}

double expenseBasis::commissionPaidBefore(const projection::ModelPoint& mp,
                                          const assumptions::ChargebackBase& base) const {
  std::optional<targetSplit> split;
  if (target) split = targetSplit{.tc = target->tc};
  double paid = 0;
  for (int64_t m = 0; m < mp.PaidMonths; m++) {
    const int64_t y = m / 12;
    if (y > 0 && base.text == "upfront") break;
    if (split) {
      paid += split->commission(y + 1, mp.plannedPremiumAt(m, 0), mp.premiumShare(m));
      continue;
    }
    double rate = upfrontPctPremium;
    if (y > 0) rate = year == y + 1 ? trailPremium : trailPctPremium.At(y);
    paid += rate * mp.PremiumAt(m, 0);
  }
  return paid;
}

void expenseBasis::splitAtTarget(const projection::TargetCommissions* tc, const projection::ModelPoint& mp) {
  if (tc == nullptr) return;
  target = targetSplit{.tc = *tc, .year = mp.DurationMonths / 12 + 1, .paid = projection::paidInPolicyYear(mp)};
}

}  // namespace quorvelin::engine
