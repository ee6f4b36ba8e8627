// When in the month each kind of flow is paid: 0 is the month's first day,
// 1 its end. Present values pick a discount column by these points, and
// flows that share a point are summed before they are discounted once:
//
//   Timing t = Timing::All(0.5);
//   t.Premiums = 0;
//   QV_TRY(t.Validate());   // each point is 0, 1 or that of death benefits
//   double pv = atTiming({{100, 0.5}, {50, 0}}, [&](double tau) { return v(tau); });
#pragma once

#include <functional>
#include <initializer_list>
#include <span>

#include "base/error.h"

namespace quorvelin::projection {

struct Timing {
  double Premiums = 0;
  double Commissions = 0;
  double PremiumExpenses = 0;
  double PremiumTax = 0;
  double Acquisition = 0;
  double Maintenance = 0;
  double DeathBenefits = 0;
  double Surrenders = 0;
  double AnnuityPayments = 0;
  double Annuitizations = 0;

  // Every kind at tau.
  static Timing All(double tau) { return {tau, tau, tau, tau, tau, tau, tau, tau, tau, tau}; }

  // The first point, in field order, that is not a fraction of the month or
  // is none of the death-benefit point, 0 and 1.
  [[nodiscard]] base::Error Validate() const;

  bool operator==(const Timing&) const = default;
};

// One amount paid at one point of the month.
struct TimedFlow {
  double amount = 0;
  double timing = 0;
};

// The sum over the flows of amount × value(timing). Flows of one timing are
// summed first, in their order, and value is asked once per distinct timing
// in order of first appearance; the products are added in that order. At
// most 32 flows.
double atTiming(std::span<const TimedFlow> flows, const std::function<double(double)>& value);
inline double atTiming(std::initializer_list<TimedFlow> flows, const std::function<double(double)>& value) {
  return atTiming(std::span<const TimedFlow>(flows.begin(), flows.size()), value);
}

}  // namespace quorvelin::projection
