// The per-policy cash-flow buffer between records. A worker keeps one buffer
// and projects record after record into it; the `written` and `full` masks
// of column groups say what the record's loop wrote and what it writes in
// every month, so that only the groups a record wrote and the next one will
// not overwrite are zeroed between them:
//
//   CashFlows cf = newCashFlows(n);
//   reset(cf, n, 0x0077);            // a traditional loop: these groups in full
//   mark(cf, grpExits);              // ...and this one in some months
//   // write the columns, settle the horizon
//   clearGone(cf);                   // per-policy columns zero once nobody is left
//   double net = Net(cf, t);
//
// A group whose bit is not in `written` holds +0 in every month. `reset`
// with an unchanged month count allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "engine/columns.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

// A fresh buffer of n months: every column of cashFlowCols zeroed, the
// nonforfeiture working space at n + 1, nothing else.
CashFlows newCashFlows(int64_t n);
// Readies the buffer for the next record of n months whose loop writes the
// groups `full` in every month; a new month count rebuilds it.
void reset(CashFlows& cf, int64_t n, colGroup full);
// The zeroing step of reset for an unchanged month count.
void clear(CashFlows& cf, colGroup full);
inline void mark(CashFlows& cf, colGroup g) { cf.written |= g; }
// Zeroes the per-policy columns from the month the record has gone.
void clearGone(CashFlows& cf);
// Fresh rider flows for a record's riders: every column zeroed, one
// allocation for all of them (src/products/traditional/riders.cpp).
void newRiderFlows(std::optional<projection::RiderFlows>& out, int64_t n,
                   std::shared_ptr<const projection::riderPolicy> rp);
// The record's net cash flow of month t before reinsurance.
double Net(const CashFlows& cf, size_t t);
inline size_t Len(const CashFlows& cf) { return cf.InForce.size(); }

// An independent copy of the buffer, for a record's kept detail: columns,
// sub-records and ceded flows copied; the worker's scratch space (the
// nonforfeiture schedule, mayStop, the full mask) left empty.
std::unique_ptr<CashFlows> cloneCashFlows(const CashFlows& cf);

bool AccountValueContract(const CashFlows& cf);
bool UniversalLifeContract(const CashFlows& cf);
inline bool MinimumAtExits(const CashFlows& cf) { return (cf.written & projection::grpMinimum) != 0; }
inline bool CARVMWritten(const CashFlows& cf) { return cf.CARVM.has_value(); }

// Marks the statutory adjustment group written and gives its two columns
// (deficiency reserves, cash value floor excess) to the reserve basis.
std::pair<MonthVector&, MonthVector&> StatAdjustments(CashFlows& cf);
inline bool HasStatAdjustments(const CashFlows& cf) { return (cf.written & projection::grpStatAdjust) != 0; }

}  // namespace quorvelin::engine
