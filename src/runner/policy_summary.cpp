#include "runner/policy_summary.h"

#include "runner/families.h"

namespace quorvelin::runner {

using engine::Summary;

const std::vector<std::string>& policySummaryColumns() {
  static const std::vector<std::string> names = {
      "id", "plan_code", "sex", "issue_age", "issue_date", "effective_issue_date", "face", "face_growth",
      "policy_count", "premium_mode", "pay_years", "modal_premium", "rop", "rop_years", "rop_interest", "graded",
      "graded_pcts", "duration_months_at_start", "pv_premiums", "pv_death_benefits", "pv_expenses", "pv_total_outgo",
      "pv_outgo_less_premiums", "end_inforce", "reserve_method", "opening_reserve", "pv_surrenders",
      "opening_cash_value_total", "adjusted_premium", "coverage_years", "coverage_to_age", "pv_commissions",
      "uw_class", "smoker", "cohort", "mortality_table", "mortality_scalar", "mortality_additive", "lapse_scalar",
      "lapse_additive", "paid_up_lapse_scalar", "paid_up_lapse_additive", "plt_to_age", "plt_jump_ratio",
      "plt_shock_lapse", "annuity_form", "annuity_payment", "annuity_frequency", "certain_years", "temporary_years",
      "pv_annuity_payments", "pv_annuitizations", "account_value_per_policy", "minimum_cash_value",
      "grouped_records", "treaties", "ceded_share_coins", "ceded_share_yrt", "pv_ceded_outgo_less_premiums",
      "pv_reinsurance_premiums", "pv_net_after_reinsurance", "pv_new_loans", "pv_loan_netting", "pv_loan_write_off",
  };
  return names;
}

namespace {

void addOptDate(rowCells& out, const std::optional<base::Date>& d) {
  if (d) {
    out.addDate(*d);
  } else {
    out.add("");
  }
}

// A whole number, or an empty cell for 0.
void addIntOrEmpty(rowCells& out, int64_t v) {
  if (v == 0) {
    out.add("");
  } else {
    out.addInt(v);
  }
}

void ownCells(const Summary& s, rowCells& out) {
  const projection::ModelPoint& mp = s.ModelPoint;
  const auto& tr = mp.Traditional;
  const auto& an = mp.Annuity;
  const engine::PresentValues& pv = s.PV;
  out.add(mp.ID);
  out.add(mp.PlanCode);
  out.add(mp.Sex == assumptions::Sex::Female ? "F" : "M");
  out.addInt(mp.IssueAge);
  addOptDate(out, mp.IssueDate);
  addOptDate(out, mp.EffectiveIssueDate());
  out.addFixed(mp.Face, 6);
  out.add(shortest(mp.FaceGrowth));
  out.addFixed(mp.PolicyCount, 6);
  out.add(mp.PremiumMode);
  out.addInt(mp.PayYears);
  out.addFixed(mp.ModalPremium, 6);
  out.add(tr.ROP ? "Y" : "N");
  out.addInt(tr.ROPYears);
  out.add(shortest(tr.ROPInterest));
  out.add(tr.Graded ? "Y" : "N");
  out.add(pcts(tr.GradedPcts));
  out.addInt(mp.DurationMonths);
  out.addFixed(pv.Premiums, 6);
  out.addFixed(pv.DeathBenefits, 6);
  out.addFixed(pv.Expenses, 6);
  out.addFixed(pv.Total(), 6);
  out.addFixed(pv.OutgoLessPremiums(), 6);
  out.addFixed(s.EndInForce, 6);
  out.add(s.ReserveMethod);
  out.addFixed(s.OpeningReserve, 6);
  out.addFixed(pv.Surrenders, 6);
  out.addFixed(s.OpeningCashValue, 6);
  out.addFixed(s.AdjustedPremium, 6);
  addIntOrEmpty(out, tr.CoverageYears);
  addIntOrEmpty(out, tr.CoverageToAge);
  out.addFixed(pv.Commissions, 6);
  out.add(mp.UWClass);
  out.add(mp.Smoker);
  out.add(mp.Cohort);
  out.add(s.MortalityTable);
  for (double x : {s.MortalityScalar, s.MortalityAdditive, s.LapseScalar, s.LapseAdditive, s.PaidUpLapseScalar,
                   s.PaidUpLapseAdditive}) {
    out.add(shortest(x));
  }
  addIntOrEmpty(out, tr.PLTToAge);
  out.addFixed(s.PLTJumpRatio, 6);
  out.addFixed(s.PLTShockLapse, 6);
  out.add(an.Form);
  out.addFixed(an.Payment, 6);
  out.add(an.Frequency);
  addIntOrEmpty(out, an.CertainYears);
  addIntOrEmpty(out, an.TemporaryYears);
  out.addFixed(pv.AnnuityPayments, 6);
  out.addFixed(pv.Annuitizations, 6);
  out.addFixed(mp.AccountValue.Value, 6);
  if (mp.AccountValue.MinimumCashValue) {
    out.addFixed(*mp.AccountValue.MinimumCashValue, 6);
  } else {
    out.add("");
  }
  out.addInt(std::max<int64_t>(mp.Records, 1));
  out.add(s.Treaties);
  out.addFixed(s.CededShareCoins, 6);
  out.addFixed(s.CededShareYRT, 6);
  out.addFixed(pv.Ceded.OutgoLessPremiums(), 6);
  out.addFixed(pv.ReinsurancePremiums(), 6);
  out.addFixed(pv.NetOutgoLessPremiums(), 6);
  out.addFixed(pv.NewLoans, 6);
  out.addFixed(pv.LoanNetting, 6);
  out.addFixed(pv.LoanWriteOff, 6);
}

}  // namespace

colFunc annuityPolicyCols(const Summary* const* cur) {
  return policyCols(true, cur,
                    {"joint", "annuitant_status", "first_payment_date", "payment_timing", "refund_type",
                     "pv_annuity_death_benefits"},
                    [](const Summary& s, rowCells& out) {
                      const projection::ModelPoint& mp = s.ModelPoint;
                      const auto& a = mp.Annuity;
                      if (a.Form.empty()) {
                        for (int i = 0; i < 5; ++i) out.add("");
                        out.addFixed(0, 6);
                        return;
                      }
                      out.add(a.Joint ? "Y" : "N");
                      out.add(!a.Status.empty() ? std::string_view(a.Status) : a.Joint ? "both_alive" : "alive");
                      addOptDate(out, mp.FirstPaymentDate());
                      out.add(a.Timing == "due" ? "due" : "immediate");
                      out.add(!a.Refund.empty() ? std::string_view(a.Refund) : "none");
                      out.addFixed(s.PV.DeathBenefits, 6);
                    });
}

colFunc parPolicyCols(bool bonus, const Summary* const* cur) {
  std::vector<std::string> names = {"dividend_option", "opening_pua_face", "opening_accumulations",
                                    "pv_dividends_paid"};
  if (bonus) {
    for (std::string& n : names) n = bonusName(n);
  }
  return policyCols(true, cur, std::move(names), [bonus](const Summary& s, rowCells& out) {
    const auto& p = s.ModelPoint.Participating;
    out.add(bonus && p.DividendOption == "pua" ? std::string_view("attach") : std::string_view(p.DividendOption));
    out.addFixed(p.PUAFace, 6);
    out.addFixed(p.DividendAccumulations, 6);
    out.addFixed(s.PVDividendsPaid, 6);
  });
}

colFunc attributeCols(std::vector<std::string> attrs, const Summary* const* cur) {
  if (attrs.empty()) return {};
  std::vector<std::string> names;
  for (const std::string& a : attrs) names.push_back("attr_" + a);
  return policyCols(true, cur, std::move(names), [attrs = std::move(attrs)](const Summary& s, rowCells& out) {
    const auto& m = s.ModelPoint.Attrs;
    for (const std::string& a : attrs) {
      if (m == nullptr) {
        out.add("");
        continue;
      }
      auto it = m->find(a);
      out.add(it != m->end() ? std::string_view(it->second) : std::string_view());
    }
  });
}

namespace {

outCtx policyCtx(const policySwitches& sw, const Summary* const* cur) {
  outCtx ctx;
  ctx.policy = {.fia = sw.fia, .sg = sw.sg, .prem = sw.prem, .nb = sw.nb, .cb = sw.cb, .mi = sw.mi};
  ctx.cur = cur;
  return ctx;
}

}  // namespace

policySummary::policySummary(std::unique_ptr<csvOut> out, const policySwitches& sw, std::vector<std::string> attrs)
    : out_(std::move(out)),
      ctx_(policyCtx(sw, &cur_)),
      w_(out_->writer(), joinCols({annuityPolicyCols(&cur_), parPolicyCols(sw.bonus, &cur_),
                                   featureCols(outPolicy, ctx_), attributeCols(std::move(attrs), &cur_)})) {
  for (const std::string& n : policySummaryColumns()) row_.add(n);
  (void)w_.Write(row_);  // a failed write is kept by the writer and reported by close
}

base::Error policySummary::Row(const Summary& s) {
  cur_ = &s;
  row_.clear();
  ownCells(s, row_);
  base::Error err = w_.Write(row_);
  cur_ = nullptr;
  return err;
}

base::Result<std::unique_ptr<policySummary>> newPolicySummaryWriter(const std::string& path, const policySwitches& sw,
                                                                    std::vector<std::string> attrs) {
  QV_ASSIGN_OR_RETURN(std::unique_ptr<csvOut> out, newCSVOut(path));
  return std::make_unique<policySummary>(std::move(out), sw, std::move(attrs));
}

}  // namespace quorvelin::runner
