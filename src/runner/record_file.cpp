#include "runner/record_file.h"

#include "base/format.h"
#include "engine/buffer.h"
#include "engine/presentvalues.h"
#include "modelpoint/products.h"
#include "runner/families.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

using projection::CededFlows;

namespace {

// The record's own columns, in file order.
const char* const ownColumns[] = {
    "month", "period_start", "policy_year", "attained_age", "qx_table", "mortality_scalar", "improvement_factor",
    "mortality_additive", "qx_annual", "qx_monthly", "wx_base", "lapse_scalar", "lapse_additive", "wx_annual",
    "wx_monthly", "inforce_bom", "deaths", "lapses", "face", "grade_factor", "rop_amount", "death_benefit_per_policy",
    "death_benefit_per_policy_bom", "premium_due", "premiums", "death_benefits", "expenses", "net_cash_flow",
    "discount_factor_bom", "discount_factor_mid", "pv_net_cash_flow", "reserve_eom", "cash_value_inforce_eom",
    "cash_value_per_policy_eom", "surrenders", "discount_factor_eom", "expiries", "maintenance_expenses",
    "premium_expenses", "acquisition_expenses", "commissions_upfront", "commissions_trail", "commissions",
    "art_rate_per_1000", "mortality_deterioration", "jump_ratio", "shock_lapses", "annuity_payment_due",
    "annuity_payments", "certain_inforce_bom", "premium_tax", "credited_rate", "account_value_bom",
    "interest_credited", "partial_withdrawals", "surrender_charges", "account_value_eom", "annuitizations",
    "annuitization_av", "front_end_loads", "premium_bonuses",
};

// The charges a product with a specified face shows among its own columns.
const listCol<CashFlows> specifiedFaceColumns[] = {
    {"coi_charges", &CashFlows::COICharges},
    {"policy_fees", &CashFlows::PolicyFees},
    {"per_1000_charges", &CashFlows::Per1000Charges},
    {"net_amount_at_risk", &CashFlows::NetAmountAtRisk},
    {"corridor_binding", &CashFlows::CorridorBinding},
};

const listCol<CededFlows> cededBefore[] = {
    {"share", &CededFlows::Share},
    {"ceded_premiums", &CededFlows::Premiums},
    {"allowances", &CededFlows::Allowances},
    {"ceded_death_benefits", &CededFlows::DeathBenefits},
    {"ceded_surrenders", &CededFlows::Surrenders},
    {"ceded_partial_withdrawals", &CededFlows::PartialWithdrawals},
    {"ceded_maturities", &CededFlows::Maturities},
    {"ceded_annuity_payments", &CededFlows::AnnuityPayments},
    {"ceded_annuitizations", &CededFlows::Annuitizations},
};
const listCol<CededFlows> cededRiders[] = {{"ceded_rider_claims", &CededFlows::RiderClaims}};
const listCol<CededFlows> cededAfter[] = {
    {"ceded_nar_bom", &CededFlows::NAR},
    {"yrt_premiums", &CededFlows::YRTPremiums},
    {"ceded_reserve_bom", &CededFlows::ReserveBOM},
    {"ceded_reserve_eom", &CededFlows::ReserveEOM},
    {"modco_adjustment", &CededFlows::ModcoAdjustment},
};

template <class T>
bool flagAt(const std::vector<T>& v, size_t t) {
  return t < v.size() && static_cast<bool>(v[t]);
}

void ownRow(const CashFlows& cf, const engine::Summary& s, size_t t, rowCells& out) {
  constexpr int d = 10;
  const projection::ExpenseFlows& e = cf.ExpenseFlows;
  out.addInt(static_cast<int64_t>(t) + 1);
  if (t < cf.PeriodStart.size()) {
    out.addDate(cf.PeriodStart[t]);
  } else {
    out.add("");
  }
  out.addInt(t < cf.PolicyYear.size() ? cf.PolicyYear[t] : 0);
  out.addInt(t < cf.AttainedAge.size() ? cf.AttainedAge[t] : 0);
  out.addFixed(at(cf.QxTable, t), d);
  out.addFixed(s.MortalityScalar, d);
  out.addFixed(at(cf.ImproveFactor, t), d);
  out.addFixed(s.MortalityAdditive, d);
  out.addFixed(at(cf.QxAnnual, t), d);
  out.addFixed(at(cf.QxMonthly, t), d);
  out.addFixed(at(cf.WxBase, t), d);
  out.addFixed(s.LapseScalar, d);
  out.addFixed(s.LapseAdditive, d);
  for (const MonthVector* l : {&cf.WxAnnual, &cf.WxMonthly, &cf.InForce, &cf.Deaths, &cf.Lapses, &cf.Face,
                               &cf.GradeFactor, &cf.ROPAmount, &cf.DeathBenefit, &cf.DeathBenefitBOM}) {
    out.addFixed(at(*l, t), d);
  }
  out.add(flagAt(cf.PremiumDue, t) ? "Y" : "N");
  out.addFixed(at(cf.Premiums, t), d);
  out.addFixed(at(cf.DeathBenefits, t), d);
  out.addFixed(at(e.Expenses, t), d);
  out.addFixed(t < cf.InForce.size() ? engine::Net(cf, t) : 0, d);
  out.addFixed(at(cf.DiscountBOM, t), d);
  out.addFixed(at(cf.Discount, t), d);
  out.addFixed(t < cf.InForce.size() ? engine::PVNet(cf, t) : 0, d);
  for (const MonthVector* l : {&cf.Reserves, &cf.CashValueInForce, &cf.CashValueEOM, &cf.Surrenders,
                               &cf.DiscountEOM, &cf.Expiries, &e.MaintenanceExpenses, &e.PremiumExpenses,
                               &e.AcquisitionExpenses, &e.CommissionsUpfront, &e.CommissionsTrail, &e.Commissions,
                               &cf.ARTRate, &cf.Deterioration, &cf.JumpRatio, &cf.ShockLapses}) {
    out.addFixed(at(*l, t), d);
  }
  out.add(flagAt(cf.AnnuityDue, t) ? "Y" : "N");
  for (const MonthVector* l : {&cf.AnnuityPayments, &cf.CertainInForce, &e.PremiumTax, &cf.CreditedRate,
                               &cf.AccountValueBOM, &cf.InterestCredited, &cf.PartialWithdrawals,
                               &cf.SurrenderCharges, &cf.AccountValue, &cf.Annuitizations, &cf.AnnuitizationAV,
                               &cf.FrontEndLoads, &cf.PremiumBonuses}) {
    out.addFixed(at(*l, t), d);
  }
}

// A treaty's block: its ceded lists, then its own settlement columns.
colFunc cededBlock(const CededFlows& c, bool riders) {
  std::vector<std::string> names;
  for (const std::string& n : cededDetailColumns(riders)) names.push_back(c.Name + "_" + n);
  if (c.SettlesRecapture) names.push_back(c.Name + "_recapture_payment");
  if (c.Inception) {
    names.push_back(c.Name + "_initial_premium");
    names.push_back(c.Name + "_ceding_commission");
  }
  return detail<CededFlows>(c, std::move(names), [riders](const CededFlows& r, size_t t, rowCells& out) {
    for (const auto& l : cededBefore) out.addFixed(at(r.*(l.list), t), 10);
    if (riders) out.addFixed(at(r.RiderClaims, t), 10);
    for (const auto& l : cededAfter) out.addFixed(at(r.*(l.list), t), 10);
    if (r.SettlesRecapture) out.addFixed(at(r.RecapturePayment, t), 10);
    if (r.Inception) {
      out.addFixed(at(r.InitialPremium, t), 10);
      out.addFixed(at(r.CedingCommission, t), 10);
    }
  });
}

}  // namespace

std::vector<std::string> cededDetailColumns(bool riders) {
  std::vector<std::string> names = namesOf(std::span<const listCol<CededFlows>>(cededBefore));
  if (riders) names.emplace_back(cededRiders[0].name);
  for (const auto& l : cededAfter) names.emplace_back(l.name);
  return names;
}

base::Error writeCashFlows(const std::string& path, const engine::Result& r) {
  if (r.Flows == nullptr) return base::Errorf("%s: the record's cash flows were not kept", r.ModelPointID);
  const CashFlows& cf = *r.Flows;
  const projection::ModelPoint& mp = r.ModelPoint;
  const engine::Summary& s = r.Summary;
  QV_ASSIGN_OR_RETURN(outFile f, createOutput(path));
  const bool specifiedFace = projection::productOf(cf.Product).specifiedFace;

  outCtx ctx;
  ctx.flows = &cf;
  std::vector<colFunc> groups = {annuityDetailCols(cf), ratedAgeDetailCols(mp, cf), parDetailCols(cf)};
  const bool riders = cf.Riders.has_value();
  for (const CededFlows& c : cf.Ceded) groups.push_back(cededBlock(c, riders));
  groups.push_back(inforceColumns(outDetail, ctx));
  groups.push_back(avColumns(outDetail, ctx));
  groups.push_back(featureCols(outDetail, ctx));

  base::csv::Writer w = outputWriter(f);
  fiaCSV out(w, joinCols(std::move(groups)));
  rowCells row;
  for (const char* n : ownColumns) row.add(n);
  if (specifiedFace) {
    for (const auto& c : specifiedFaceColumns) row.add(c.name);
  }
  (void)out.Write(row);  // the writer keeps a failed write for the flush to report
  for (size_t t = 0; t < cf.InForce.size(); ++t) {
    row.clear();
    ownRow(cf, s, t, row);
    if (specifiedFace) {
      for (const auto& c : specifiedFaceColumns) row.addFixed(at(cf.*(c.list), t), 10);
    }
    if (base::Error err = out.Write(row)) break;
  }
  return flushClose(w, f);
}

}  // namespace quorvelin::runner
