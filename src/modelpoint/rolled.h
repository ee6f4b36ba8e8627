// Rolling a projected record forward into the in-force records of a later
// valuation date: the valuation date plus t whole months.
//
//   QV_TRY(RolledSupport("term"));
//   QV_ASSIGN_OR_RETURN(std::vector<ModelPoint> recs, RollRecord("term", mp, result, 12));
//   // recs: the rider split of the base record, then its extended-term cohorts
//   //   ("P1", or "P1.r" and "P1.n"; then "P1.e", or "P1.e1", "P1.e2", ...)
//
// The result must come from a projection that kept the roll state at month t
// (its rolled marks equal t); a result kept for another month is refused,
// never approximated. Each returned record is a whole copy of the source
// record in which only the rolled fields change, so writing it back touches
// only those cells. The source record and the result are never changed, and
// no returned record shares a list with them. A state the snapshot cannot
// write yet is refused with a message ending "is not supported yet (CODE)".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "modelpoint/cashflows.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

// Whether rolled snapshots support a product: "rolled snapshot: unknown
// product %q" for a code outside the catalogue, and the product's own
// refusal code where its catalogue row carries one.
base::Error RolledSupport(std::string_view product);

// The roll month check of an engine projecting n months: t must lie from 1
// to n - 1.
base::Error checkRollMonth(int64_t t, int64_t n);

// The rolled records of one record from its result of a projection that kept
// the roll state at month t. May be empty (every policy gone).
base::Result<std::vector<ModelPoint>> RollRecord(std::string_view product, const ModelPoint& mp, const Result& res,
                                                 int64_t t);

// Splits a rolled record r by the riders that survive apart from the base
// by month t (shared by the traditional and the account-value rolls).
base::Result<std::vector<ModelPoint>> rollRiders(const ModelPoint& r, const CashFlows& cf, int64_t t);

// The refusals shared by the traditional and account-value rolls, naming
// the source record: a result kept for another month, and a state the
// snapshot cannot write yet.
base::Error rolledNotARoll(const std::string& id, int64_t t);
base::Error rolledNotSupported(const std::string& id, const std::string& what);

// The policies a rolled record of `lives` at t stands for: the source count
// scaled by lives over the policies in force at month 0.
base::Result<double> rolledPolicyCount(const ModelPoint& src, const CashFlows& cf, double lives);

// The account-value roll (fda, ul, fia, iul, iswl), after RollRecord's checks.
base::Result<std::vector<ModelPoint>> rollAccountValue(std::string_view product, const ModelPoint& mp,
                                                       const Result& res, int64_t t);

}  // namespace quorvelin::projection
