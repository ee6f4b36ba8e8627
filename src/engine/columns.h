// The column sets of the per-policy buffer and of its sub-records, built
// once on first use and read-only afterwards (every worker reads them).
//
//   const colSet<CashFlows>& all = cashFlowCols();   // the 15 groups joined: 75 entries
//   for (const cashFlowGroup& g : cashFlowGroups())
//     if (dirty & g.group) g.cols.clear(cf);
#pragma once

#include <string>
#include <vector>

#include "engine/colset.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

using projection::AnnuityFlows;
using projection::BonusFlows;
using projection::CARVMFlows;
using projection::CashFlows;
using projection::CededFlows;
using projection::ChargeCapFlows;
using projection::colGroup;
using projection::DeferredPremiumFlows;
using projection::EndowmentFlows;
using projection::ETIFlows;
using projection::ExpenseFlows;
using projection::FIAFlows;
using projection::GLWBFlows;
using projection::GraceFlows;
using projection::HedgeFlows;
using projection::ISWLFlows;
using projection::LoanFlows;
using projection::NPRFlows;
using projection::ParFlows;
using projection::PUAReserveFlows;
using projection::RiderColumns;
using projection::RiderFlows;
using projection::SGFlows;
using projection::ULStatFlows;

// One column group of the buffer: its mask bit and its columns.
struct cashFlowGroup {
  colGroup group = 0;
  colSet<CashFlows> cols;
};

const std::vector<cashFlowGroup>& cashFlowGroups();
const colSet<CashFlows>& cashFlowCols();
const colSet<ExpenseFlows>& expenseCols();
const colSet<CededFlows>& cededCols();

const colSet<AnnuityFlows>& annuityFlowCols();
const colSet<ParFlows>& parFlowCols();
const colSet<EndowmentFlows>& endowmentFlowCols();
const colSet<ETIFlows>& etiFlowCols();
const colSet<PUAReserveFlows>& puaReserveCols();
const colSet<RiderFlows>& riderFlowCols();
const colSet<RiderColumns>& riderColumnCols();
const colSet<CARVMFlows>& carvmFlowCols();
const colSet<LoanFlows>& loanFlowCols();
const colSet<FIAFlows>& fiaFlowCols();
const colSet<HedgeFlows>& hedgeFlowCols();
const colSet<projection::FIAStrategyFlows>& fiaStrategyCols();
const colSet<projection::FIARenewalFlows>& fiaRenewalCols();
const colSet<GLWBFlows>& glwbFlowCols();
const colSet<ISWLFlows>& iswlFlowCols();
const colSet<GraceFlows>& graceCols();
const colSet<BonusFlows>& bonusCols();
const colSet<ChargeCapFlows>& chargeCapCols();
const colSet<SGFlows>& sgFlowCols();
const colSet<projection::SGGuaranteeFlows>& sgGuaranteeCols();
const colSet<DeferredPremiumFlows>& deferredPremiumCols();
const colSet<ULStatFlows>& ulStatCols();
const colSet<NPRFlows>& nprCols();

// The published names of the payout-annuity columns (header lists).
const std::vector<std::string>& AnnuityFlowColumns();

}  // namespace quorvelin::engine
