// The column families of the product features: each a builder that, given
// a table kind and the writer's context, gives its column function or none.
#pragma once

#include "assumptions/basis/basis.h"
#include "engine/project.h"
#include "runner/columns.h"
#include "settings/settings.h"

namespace quorvelin::runner {

// Account value: not a feature entry; the two month-by-month writers call it
// ahead of their feature columns.
colFunc avColumns(outTable kind, const outCtx& ctx);
colFunc mcvColumns(outTable kind, const outCtx& ctx);
colFunc fiaColumns(outTable kind, const outCtx& ctx);
colFunc glwbColumns(outTable kind, const outCtx& ctx);
colFunc ulsgColumns(outTable kind, const outCtx& ctx);
colFunc nprColumns(outTable kind, const outCtx& ctx);
colFunc ulStatColumns(outTable kind, const outCtx& ctx);
colFunc usStatColumns(outTable kind, const outCtx& ctx);
colFunc carvmColumns(outTable kind, const outCtx& ctx);
colFunc premiumColumns(outTable kind, const outCtx& ctx);
colFunc model805Columns(outTable kind, const outCtx& ctx);
colFunc iswlColumns(outTable kind, const outCtx& ctx);
colFunc capColumns(outTable kind, const outCtx& ctx);
colFunc loanColumns(outTable kind, const outCtx& ctx);
colFunc bonusColumns(outTable kind, const outCtx& ctx);
colFunc riderColumns(outTable kind, const outCtx& ctx);
colFunc puaReserveColumns(outTable kind, const outCtx& ctx);
colFunc endowmentColumns(outTable kind, const outCtx& ctx);
colFunc etiColumns(outTable kind, const outCtx& ctx);
colFunc chargebackColumns(outTable kind, const outCtx& ctx);
colFunc graceColumns(outTable kind, const outCtx& ctx);
colFunc deferredPremiumColumns(outTable kind, const outCtx& ctx);
colFunc newBusinessColumns(outTable kind, const outCtx& ctx);

// The columns the writers place themselves.
colFunc inforceColumns(outTable kind, const outCtx& ctx);
// The participating columns of the aggregate cash flows: always present,
// under the bonus names when every participating record of the results
// takes reversionary bonuses.
colFunc parCashFlowCols(std::span<const outGroup> res, int64_t months);
// pv_bonuses_declared and pv_terminal_bonuses, when the total declares bonuses.
colFunc bonusSummaryCols(std::span<const outGroup> res);
// The aggregate summary's pv_dividends_paid cell.
void pvDividendsPaid(const Aggregate& a, rowCells& out);
// A record's participating detail; none without participating flows.
colFunc parDetailCols(const CashFlows& cf);
void riderDetailRow(const projection::RiderFlows& rf, size_t t, rowCells& out);
colFunc annuityCashFlowCols(std::span<const outGroup> res, int64_t months);
// The 14 payout-annuity columns of every record file (zeros without flows).
colFunc annuityDetailCols(const CashFlows& cf);
// The rated-age columns of a record with an age rating; otherwise a function
// with no columns.
colFunc ratedAgeDetailCols(const projection::ModelPoint& mp, const CashFlows& cf);

// The strategy names over all groups, each once, in byte order: every
// strategy, those with a renewal-rate solve, those with a hedge.
std::vector<std::string> fiaStrategyNames(std::span<const outGroup> res);
std::vector<std::string> fiaSolvedNames(std::span<const outGroup> res);
std::vector<std::string> fiaHedgedNames(std::span<const outGroup> res);
// The GLWB designs over all groups, by design order, then by name.
std::vector<std::string> glwbDesigns(std::span<const outGroup> res);

// The guarantee names over every group with guarantees, in byte order, the
// kind of each, and whether any group has a guarantee deficit.
struct sgNames {
  std::vector<std::string> names;
  std::vector<std::string> kinds;
  bool deficit = false;
};
sgNames ulsgNames(std::span<const outGroup> res);
std::vector<std::string> ulsgDetailHeader(const projection::SGFlows& sg);

// The name of a binding CARVM stream code; empty for 0 and unknown codes.
std::string_view carvmStreamName(int64_t code);
// The run-log warning of the records below the Model 805 Section 6 minimum;
// empty when the total counted none.
std::string section6Warning(const Aggregate* total, std::string_view line);
// The run-log note that the line's minimum cash values take Model 805
// options, whose calculations are not vetted; empty when neither the
// account-value nor the indexed-annuity block's terms use one.
std::string model805Note(const assumptions::Basis& basis, const projection::Line& line);

// The 12 pairs of dividend names and the names they take under reversionary
// bonuses.
const std::vector<std::pair<std::string, std::string>>& bonusNames();
// The bonus name of a column, or the name itself when it has none.
std::string bonusName(std::string_view dividendName);

// A capped charge column: the cap bits that bring it and the list it prints.
struct capCol {
  const char* name;
  projection::ChargeMaximum set;
  MonthVector projection::ChargeCapFlows::*col;
};
const std::vector<capCol>& capCols();

}  // namespace quorvelin::runner
