// The participating columns of a policy and of its group: the present
// values of the dividends and bonuses a policy pays, and the sums of the
// participating policies of a group.
//
//   s.PVDividendsPaid = pvDividendsPaid(cf);     // after the policy's projection
//   auto [declared, terminal] = pvBonuses(cf);   // a bonus line's policy
//   double cash = CashDividends(group, t);       // 0 for a group without them
//
// Amounts the engine pays at the horizon are booked in the last month and
// valued at the horizon's factor.
#pragma once

#include <cstddef>
#include <utility>

#include "engine/aggregate.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

// The group's cash dividends of month t; 0 without participating policies.
double CashDividends(const Aggregate& g, size_t t);

// The present value of the dividends the policy pays: premium reductions,
// cash dividends, accumulations paid out and post-mortem dividends (the
// interim bonuses paid on death left out); 0 without participating flows.
double pvDividendsPaid(const projection::CashFlows& cf);

// (bonuses declared, terminal bonuses) in present value; both 0 without
// participating flows.
std::pair<double, double> pvBonuses(const projection::CashFlows& cf);

}  // namespace quorvelin::engine
