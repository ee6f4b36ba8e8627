// Present values at the valuation date of a record's flows, each flow kind
// discounted at the point of the month its timing gives: the death-benefit
// point with `Discount`, the start of the month with `DiscountBOM`, any
// other with `DiscountEOM`. Amounts paid at the horizon are booked in the
// last month and valued at the end of the horizon.
//
//   PresentValues pv = presentValues(cf);          // direct flows
//   cededPVs c = cededPresentValues(cf);           // fills each treaty's PV
//   pv.Ceded = c.ceded; pv.YRTPremiums = c.yrt;    // ...as the reinsurance step does
//   double net = pv.NetOutgoLessPremiums();
//
// Sums run month by month in the written order (sum = sum + amount × factor),
// so the same record gives the same bits on any worker.
#pragma once

#include <cstddef>
#include <utility>

#include "engine/columns.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

using projection::FlowPVs;
using projection::TreatyPVs;

// A record's or a group's present values: the direct flows (reached directly),
// the ceded flows summed over the treaties, and the reinsurance values.
struct PresentValues : FlowPVs {
  FlowPVs Ceded{};
  double YRTPremiums = 0;
  double ModcoAdjustment = 0;
  double ReinsuranceSettlements = 0;

  double ReinsurancePremiums() const;
  double NetOutgoLessPremiums() const;
  // Direct less ceded where a flow is ceded; the direct value elsewhere.
  FlowPVs Net() const;
  void add(const PresentValues& o);

  bool operator==(const PresentValues&) const = default;
};

// The discount column for flows paid at point tau of the month.
const MonthVector& discountAt(const CashFlows& cf, double tau);
// The correction that moves an amount x booked in the last month, valued
// with d, to the end of the horizon.
double atHorizonEnd(const CashFlows& cf, double x, const MonthVector& d);

PresentValues presentValues(const CashFlows& cf);

// The present value of the dividends a participating policy pays: premium
// reductions, cash dividends, accumulations paid out and post-mortem
// dividends (interim bonuses paid on death left out); 0 without
// participating flows. Defined with the traditional loop.
double pvDividendsPaid(const CashFlows& cf);
// (bonuses declared, terminal bonuses) in present value; both 0 without
// participating flows.
std::pair<double, double> pvBonuses(const CashFlows& cf);

struct cededPVs {
  FlowPVs ceded{};
  double yrt = 0;
  double modco = 0;
  double settlements = 0;
};
// Fills each treaty's PV and gives the totals over the treaties.
cededPVs cededPresentValues(CashFlows& cf);

// The present value of month t's net cash flow.
double PVNet(const CashFlows& cf, size_t t);
// Month t's net outgo valued with the one-month discount factor v.
double ValueNetOutgo(const CashFlows& cf, size_t t, double v);
double valueNetOutgo(const CashFlows& cf, size_t t, double v);

}  // namespace quorvelin::engine
