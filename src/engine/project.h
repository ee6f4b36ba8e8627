// Projecting one model point: the record's durations are settled from its
// dates, the line's basis is resolved for it, it is checked against the
// product and the basis, its product's monthly loop fills the worker's
// buffer, and the horizon, present values, reserves and reserve credit
// follow.
//
//   std::unique_ptr<CashFlows> cf = e.NewCashFlows();     // one per worker
//   QV_ASSIGN_OR_RETURN(Summary s, e.ProjectInto(*cf, mp));
//   groups[key].AddPolicy(*cf, s);
//
// The product loops are operations of the engine defined with their
// products; `productLoops` maps a product to its loop, one entry each. A
// record of a product without a loop is refused naming the product.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assumptions/basis/policy_basis.h"
#include "base/error.h"
#include "engine/aggregate.h"
#include "engine/engine.h"
#include "engine/presentvalues.h"
#include "inforce/tablegap.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::engine {

using projection::ModelPoint;
using projection::TableGapError;
using projection::tableGap;

// What the projection of one record leaves beside its buffer, for the
// reserves, the group aggregates and the outputs. Empty for each record;
// the product loop fills it.
struct Summary {
  projection::ModelPoint ModelPoint;
  std::string_view MortalityTable;  // the basis's own text: valid while the engine's basis lives
  double MortalityScalar = 0, MortalityAdditive = 0, LapseScalar = 0, LapseAdditive = 0, PaidUpLapseScalar = 0,
         PaidUpLapseAdditive = 0;
  PresentValues PV{};
  double EndInForce = 0;
  HorizonTotals Horizon{};
  double OpeningReserve = 0;
  std::string ReserveMethod;
  std::shared_ptr<const assumptions::PolicyEndowment> Endowment;
  std::shared_ptr<const assumptions::PolicyUniversalLife> UniversalLife;
  double OpeningCashValue = 0;
  double AdjustedPremium = 0;
  double EndETIInForce = 0;
  double OpeningMinimumCashValue = 0;
  std::string Treaties;
  double CededShareCoins = 0, CededShareYRT = 0;
  double PLTJumpRatio = 0, PLTShockLapse = 0;
  double PVOptionBudget = 0;
  double PVDividendsPaid = 0;
  double EarlyNCVLapses = 0, MinimumUnguaranteed = 0;
  double ETIEndowmentAboveFace = 0, ETIEndowmentCapped = 0, ETIEndowmentUnused = 0;
  std::optional<CapTally> Capped;
  double RateClamped = 0;
  double Section6Shortfall = 0;
  int64_t Section6Month = 0;
  double MaturityIncome = 0;
  bool HasMaturityIncome = false;
  bool ReserveIncludesAccumulations = false;
  std::optional<SGSummary> SG;  // none without secondary guarantees
};

// A summary that starts with the policy basis's mortality table name and the
// mortality, lapse and paid-up lapse scalars and additives: what every
// product loop reports of the basis it projected on.
Summary basisSummary(const assumptions::PolicyBasis& pb);

// The whole result of one projected record.
struct Result {
  std::string ModelPointID;
  projection::ModelPoint ModelPoint;
  std::unique_ptr<CashFlows> Flows;
  PresentValues PV{};
  double EndInForce = 0;
  engine::Summary Summary;
};

// The loop of a product; null when none is built.
ProductLoop productLoop(std::string_view product);

// The key of one distinct policy, under which grouping keeps its resolved
// basis. Two policies with equal fields and the same list of numeric
// attribute names (by identity) compare equal.
struct policyKey {
  assumptions::Sex sex = assumptions::Sex::Male;
  int issueAge = 0;
  std::string plan, uwClass, smoker, cohort;
  std::string attrs;  // the attributes flattened (lengths before texts, so no value poses as another)
  const std::vector<std::string>* numbers = nullptr;
  size_t numbersLen = 0;
  int64_t clockStart = 0, clockDuration = 0;
  int64_t levelMonths = 0;

  bool operator==(const policyKey& o) const;
};
struct policyKeyHash {
  size_t operator()(const policyKey& k) const;
};
policyKey policyKeyOf(const assumptions::Policy& p);
// The attributes flattened: names in byte order, each as "<len>:<name><len>:<value>".
std::string flattenAttrs(const assumptions::AttrMap& attrs);

// Fills the product of the TableGapError the error carries, when empty, and
// gives that error itself; none when the error carries no gap.
base::Error WithProduct(const base::Error& err, std::string_view product);

// The record's premium pattern made from the basis's premium block.
std::shared_ptr<const projection::PremiumPattern> patternOf(const assumptions::PolicyPremium& p);

}  // namespace quorvelin::engine
