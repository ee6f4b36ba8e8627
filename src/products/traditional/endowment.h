// Endowment maturities and survival benefits: the step of the traditional
// loop that pays a share of the face to survivors at the end of the term and
// at chosen anniversaries before it, reduces the face on death by what was
// paid when the terms say so, and pays nothing on death for a pure
// endowment; and the endowment columns of a group.
//
//   endowmentPolicy ep;
//   QV_TRY(newEndowmentPolicy(ep, mp, pe, *cf.Endowment, hasNF));
//   double db = endowDeathBenefit(&ep, mp, year, face, rop);   // per policy
//   auto [lives, done] = endowMonthEnd(&ep, cf, t, dur, face, survivors, 0);
//   addEndowment(group, cf);                  // engine/aggregate.h
//
// A null step is the absent one: its death benefit is the record's own and
// its month end leaves the loop's maturity and expiry rules to the loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "assumptions/blocks/endowment.h"
#include "base/error.h"
#include "engine/aggregate.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::engine {

struct endowmentPolicy {
  const assumptions::PolicyEndowment* pe = nullptr;
  int64_t endMonths = 0;  // maturity at the end of policy month endMonths - 1
  size_t next = 0;        // the next survival benefit to pay
  double faceShare = 1;   // share of the face still payable on death
  double paid = 0;        // survival benefit per policy paid this month
  double sbPaid = 0;      // survival benefits per policy paid so far, before the valuation too
  projection::EndowmentFlows* out = nullptr;

  double deathFace(double face) const;
};

// Sets the step up for the record; refuses what it cannot value.
[[nodiscard]] base::Error newEndowmentPolicy(endowmentPolicy& ep, const projection::ModelPoint& mp,
                                             const assumptions::PolicyEndowment* pe,
                                             projection::EndowmentFlows& out, bool hasNF);

// The death benefit per policy in policy year y; the record's own without
// the step.
double endowDeathBenefit(const endowmentPolicy* ep, const projection::ModelPoint& mp, int64_t y, double face,
                         double rop);

struct ciStep;

// Closes month t (policy month dur) for the lives left after its
// decrements: (lives after the month, true); without the step (lives, false).
// At maturity the critical illness step's residual policies are paid their
// share and counted too, and end.
std::pair<double, bool> endowMonthEndOn(endowmentPolicy& ep, projection::CashFlows& cf, int64_t t, int64_t dur,
                                        double face, double lives, double parMaturity, ciStep* ci);
// Answered inline without the step, as the loop asks every month.
inline std::pair<double, bool> endowMonthEnd(endowmentPolicy* ep, projection::CashFlows& cf, int64_t t, int64_t dur,
                                             double face, double lives, double parMaturity, ciStep* ci = nullptr) {
  if (ep == nullptr) return {lives, false};
  return endowMonthEndOn(*ep, cf, t, dur, face, lives, parMaturity, ci);
}

}  // namespace quorvelin::engine
