// The arithmetic of yield curves: quoted rates read month by month as annual
// spot rates (a par curve bootstrapped on semiannual coupons), discount
// factors, the rate of a term quoted back, and a curve moved forward in time.
//
//   std::vector<Tenor> tenors = {{"1y", 12}, {"5y", 60}};
//   std::vector<double> par = {0.03, 0.04};
//   RateDefinition def{.Type = "par", .Compounding = "semiannual"};
//   QV_ASSIGN_OR_RETURN(std::vector<double> spots, AnnualSpots(tenors, par, def));
//   std::vector<double> d = Discounts(spots, 120);        // months 0 to 120
//   double p5 = Quote(def, 60, ListDiscounts(d));         // 0.04 again, to rounding
//   double f5 = Quote(def, 60, ForwardCurve(d, 12));      // the 5-year par rate a year on
//
// A spot curve by month holds annual-effective spot rates from month 0 to its
// last month: one unit due in m months is worth (1 + s(m))^(−m/12), and entry
// 0 repeats entry 1. Pure functions on lists of numbers, safe on any number
// of tasks at once. Callers keep the preconditions: at least one tenor, one
// rate per tenor, tenors in increasing months, spot curves of at least two
// entries, terms of at least one month; a call that breaks them throws
// base::InternalError rather than reading outside a list.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "scenarios/tenor.h"

namespace quorvelin::scenarios {

// The rate at `term` months: linear in months between tenors, flat beyond
// both ends.
double Interpolate(std::span<const Tenor> tenors, std::span<const double> rates, int64_t term);

// The annual-effective rate of a rate quoted in `compounding` (continuous,
// semiannual; any other word is annual).
double Compounded(std::string_view compounding, double rate);

// The rate compounded semiannually: the coupon of a semiannual par bond.
double SemiannualCoupon(std::string_view compounding, double rate);

// The spot curve by month of a quoted curve. A spot curve runs to its last
// tenor; a par curve to the first half-year at or past it, and fails with
// "the par curve implies a discount factor ≤ 0 at month %d; check the
// curve's long end". A last tenor beyond the curve horizon (1,800 months) is
// refused: "tenor %s: months = %d is over the limit of 1800 (a curve runs at
// most 150 years)".
base::Result<std::vector<double>> AnnualSpots(std::span<const Tenor> tenors, std::span<const double> rates,
                                              const RateDefinition& def);

// The discount factors of a spot curve from month 0 to the larger of
// `month` and the curve's last month; past the last month the one-month
// forward rate of that month continues flat.
std::vector<double> Discounts(std::span<const double> spots, int64_t month);

// A discount factor by term in months.
using DiscountFunc = std::function<double(int64_t month)>;

// The discount function of a discount list (which must outlive it).
DiscountFunc ListDiscounts(std::span<const double> discounts);

// The discount function m ↦ D(t + m) / D(t) of the curve seen at month t. The
// list must outlive it and reach every t + m asked.
DiscountFunc ForwardCurve(std::span<const double> discounts, int64_t t);

// The rate of `term` months (at least 1) in the definition's type and
// compounding. A par quote between half-years reads the discount function up
// to the next half-year, past the term.
double Quote(const RateDefinition& def, int64_t term, const DiscountFunc& discount);

// The spot curve that today's forward rates imply `months` (not negative)
// months from now; the same length as `spots`.
std::vector<double> RollForward(std::span<const double> spots, int64_t months);

}  // namespace quorvelin::scenarios
