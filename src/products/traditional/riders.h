// Riders on a record: the rider policy resolved before the product loop,
// the rider flows the record carries, the accelerated critical illness
// step inside the traditional loop, and the riders added to the record
// once the loop has run.
//
//   QV_ASSIGN_OR_RETURN(auto rp, e.newRiderPolicy(mp, pb));   // null: no riders
//   if (rp) newRiderFlows(cf.Riders, e.Months(), rp);
//   ... the product loop (the CI step: ciClaimants, ciMonth, ciLeave, ...)
//   if (cf.Riders) QV_TRY(e.applyRiders(cf, mp, pb));
//
// A record without riders has no rider flows and no CI step: every CI call
// on a null step gives what it is given, so the loop makes them all.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "assumptions/basis/policy_basis.h"
#include "base/error.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/riders.h"

namespace quorvelin::engine {

using projection::attachedRider;
using projection::riderPolicy;

// Whether the product's assumption keys include premium commissions.
bool productTakesCommissionsOnPremium(std::string_view product);

// Whether the rider covers policy month `dur` at attained age `age`.
bool riderCoversMonth(const assumptions::Rider& r, int64_t dur, int64_t age);

// When a rider's premiums fall due.
struct riderSchedule {
  bool own = false;        // a schedule of its own: premium years, or a single-premium base
  int64_t years = 0;       // premium years; 0: no limit
  int64_t baseEnd = 0;     // the policy month the base's premiums end
  int64_t every = 0;       // months between the rider's own payments
  int64_t paidMonths = 0;  // months already paid at the valuation
  int64_t basePerYear = 0;
  int64_t ownPerYear = 0;

  // Whether the premium falls due at policy month dur, and the payments per
  // year to divide an annual premium by.
  std::pair<bool, int64_t> due(int64_t dur, bool baseDue) const;
  bool paying(int64_t dur) const { return years == 0 || dur < years * 12; }
};
base::Result<riderSchedule> newRiderSchedule(const projection::ModelPoint& mp, const assumptions::Rider& r);

// The base premium per policy in force of each projection month.
std::vector<double> basePremiums(const projection::CashFlows& cf, const projection::ModelPoint& mp,
                                 std::string_view product);

// The monthly rate of an annual rate that changes by policy year, by the
// base mortality's monthly method: worked out again only when the annual
// rate changes, or every month under uniform distribution of deaths.
struct monthlyRate {
  double annual = -1;
  double monthly = 0;
  double at(const assumptions::ExperienceMortality& m, double q, int64_t month);
};

// ---- accelerated critical illness in the traditional loop ----

// The CI step of a record whose rider policy has an accelerated CI rider;
// counts are policies.
struct ciStep {
  const attachedRider* rider = nullptr;
  projection::RiderFlows* out = nullptr;
  double resLives = 0;   // residual policies in force
  double resDeaths = 0;  // residual policies dying this month
  double claimed = 0;    // claimants this month
  double resStart = 0;   // residual policies at the start of the month
  double joined = 0;     // claimants who became residual policies this month
  double ended = 0;      // residual policies ended by maturity or expiry this month
  mutable monthlyRate rate{};

  void start(const attachedRider& r, projection::RiderFlows& f);
  double share() const { return rider->amount; }
  // Claimants keep a residual death benefit.
  bool residualFace() const { return rider->def().ResidualDeathBenefit && share() < 1; }
  // The monthly incidence rate of policy month dur.
  double incidence(const assumptions::PolicyBasis& pb, int64_t dur, int64_t issueAge, int64_t y) const;
};

// The month's claimants, before the lapses; 0 without a step.
double ciClaimants(ciStep* s, const assumptions::PolicyBasis& pb, int64_t dur, int64_t issueAge, int64_t y,
                   double lives, double qm);
// The maintained count and the base premiums with the residual policies.
std::pair<double, double> ciMaintained(const ciStep* s, double maintained, double premiums, bool due, double modal);
// Writes the month's CI columns and residual death benefits.
void ciMonth(ciStep* s, projection::CashFlows& cf, size_t t, double claimants, double benefit);
// The base lives left once the claimants leave.
double ciLeave(ciStep* s, double lives, double claimants);
double ciResidual(const ciStep* s);
// At the base's maturity: the lives paid and the maturities counted; the
// residual policies end.
std::pair<double, double> ciEndowed(ciStep* s, double maturing);
// At the base's expiry: the lives paid an amount at expiry; the residual
// policies end.
double ciExpired(ciStep* s, double expiring);
double ciCashValueInForce(const ciStep* s, double inForce, double cashValue);

}  // namespace quorvelin::engine
