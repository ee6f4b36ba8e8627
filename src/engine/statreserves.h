// The statutory reserve column families: the deficiency reserve (a column of
// the buffer), the deferred premium asset, the universal life reserves and
// the VM-20 net premium reserve. A reserve basis asks the buffer for a
// zeroed record once per policy and fills it; adding a policy into its group
// sums what the policy carries, and merging sums what a group carries.
//
//   MonthVector& asset = DeferredPremiumAsset(cf);   // zeroed, n months; Opening 0
//   NPRFlows& npr = NPRColumns(cf);              // zeroed columns and amounts
//   addUSStat(group, cf);                        // only with bit 0x4000 written
//   addNPR(group, cf.NPR);
//   double pv = PVBenefitsAt(group, discounts).value();
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "base/error.h"
#include "engine/aggregate.h"

namespace quorvelin::engine {

MonthVector& DeferredPremiumAsset(CashFlows& cf);
ULStatFlows& ULStatColumns(CashFlows& cf);
NPRFlows& NPRColumns(CashFlows& cf);

// The policy's paid-up-addition reserve record, cleared, with Opening 0.
PUAReserveFlows& PaidUpAdditionReserves(CashFlows& cf);
void addPUAReserve(Aggregate& g, const std::optional<PUAReserveFlows>& f);

void addUSStat(Aggregate& g, const CashFlows& cf);
void mergeUSStat(Aggregate& g, const std::optional<USStatAggregate>& o);
void addDeferredPremium(Aggregate& g, const std::optional<DeferredPremiumFlows>& f);
void mergeDeferredPremium(Aggregate& g, const std::optional<DeferredPremiumAggregate>& o);
void addULStat(Aggregate& g, const std::optional<ULStatFlows>& f);
void mergeULStat(Aggregate& g, const std::optional<ULStatAggregate>& o);
void addNPR(Aggregate& g, const std::optional<NPRFlows>& f);
void mergeNPR(Aggregate& g, const std::optional<NPRAggregate>& o);

const pairs<USStatAggregate, CashFlows>& usStatPairs();
const pairs<DeferredPremiumAggregate, DeferredPremiumFlows>& deferredPremiumPairs();
const pairs<ULStatAggregate, ULStatFlows>& ulStatPairs();
const pairs<NPRAggregate, NPRFlows>& nprPairs();

// The group's death benefits, surrenders, annuity payments, annuitized
// account values, rider claims and cash dividends of month t, each less its
// ceded part (cash dividends have none).
double BenefitsNetOfCeded(const Aggregate& g, size_t t);

// The present value of the group's benefits net of ceded with the discount
// factors d by month; an error when d has fewer months than the group.
base::Result<double> PVBenefitsAt(const Aggregate& g, std::span<const double> d);

}  // namespace quorvelin::engine
