// The expense and commission items of every projected month: maintenance,
// premium-related expense, premium tax, acquisition, upfront and trail
// commissions, and chargebacks of commission on early deaths and lapses.
// A product loop builds one expense basis per record, sets up chargebacks
// before the first month and calls month then set in every month:
//
//   expenseBasis eb = expenseBasisFor(pb);
//   QV_TRY(eb.chargebacks(mp, pb, cf.ExpenseFlows));
//   for (size_t t = 0; t < n; t++) {
//     expenseMonth m = eb.month({.policyMonth = ..., .premiums = ..., ...});
//     cf.ExpenseFlows.set(t, m);
//   }
//
// month and set run every policy-month: they allocate nothing and the rates
// of a policy year are looked up once, on its first month.
#pragma once

#include <cstdint>
#include <optional>

#include "assumptions/basis/policy_basis.h"
#include "assumptions/blocks/chargebacks.h"
#include "base/error.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/target_commissions.h"

namespace quorvelin::engine {

using projection::expenseMonth;
using projection::ExpenseFlows;
using projection::targetSplit;

// A record's chargeback terms and its running commission base.
struct chargebackState {
  assumptions::PolicyChargebacks terms{};
  double perPolicy = 0;  // commission base per paying policy
};

// One month's inputs from the product loop.
struct expenseBase {
  int64_t policyMonth = 0;  // months since issue at the start of the month
  bool newSale = false;     // the record paid nothing before the projection
  int64_t policyYear = 0;   // 1 in the first year
  double inForce = 0;       // policies at the start of the month
  double maintained = 0;    // policies bearing per-policy maintenance
  double premiums = 0;      // received in the month, all policies
  double planned = 0;       // planned premiums, all policies
  double share = 1;         // the share of the planned premium paid
  double face = 0;          // per policy
  double av = 0;            // account value at the start of the month, all policies
  double inflation = 1;     // the month's expense inflation index
  double deaths = 0;
  double lapses = 0;
  double beforePremium = 0;  // policies lapsing before the month's premium
};

struct expenseBasis {
  double upfrontPctPremium = 0;
  assumptions::RepeatingVector trailPctPremium{};  // from policy year 2
  double upfrontPctAV = 0;                       // annual
  assumptions::RepeatingVector trailPctAV{};       // annual, from policy year 2
  double acqPerPolicy = 0;
  double acqPer1000Face = 0;
  double acqPctFirstYear = 0;
  double maintMonthly = 0;
  double maintPctPremium = 0;
  double maintPctAV = 0;  // annual
  double premiumTax = 0;
  std::optional<targetSplit> target{};
  std::optional<chargebackState> chargeback{};
  // The rates of `year`, cached.
  int64_t year = 0;
  double trailPremium = 0;
  double trailAV = 0;
  double cbDeath = 0;
  double cbLapse = 0;
  bool cbAll = false;  // trails join the chargeback base (Base "all")

  // Caches the rates of policy year y.
  void rates(int64_t y);
  // One month's items, all policies; advances the target split and the
  // chargeback base.
  expenseMonth month(const expenseBase& in);
  // Sets up chargebacks before the first month: the record's commission
  // already paid per policy is its commission_paid, else the estimate of
  // commissionPaidBefore.
  [[nodiscard]] base::Error chargebacks(const projection::ModelPoint& mp, const assumptions::PolicyBasis& pb,
                                        ExpenseFlows& out);
  // The commission on premiums paid per policy before the valuation date;
  // only the first policy year's when `base` is "upfront".
  double commissionPaidBefore(const projection::ModelPoint& mp, const assumptions::ChargebackBase& base) const;
  // Splits commissions at the account-value basis's target premium (none:
  // no split), counting the premiums already paid in the current policy year.
  void splitAtTarget(const projection::TargetCommissions* tc, const projection::ModelPoint& mp);
};

// The rates of the record's resolved basis; no split and no chargebacks.
expenseBasis expenseBasisFor(const assumptions::PolicyBasis& pb);

}  // namespace quorvelin::engine
