// The account-value, minimum-cash-value, interest-sensitive whole life,
// charge-cap and policy-loan column families.
#include "engine/buffer.h"
#include "modelpoint/products.h"
#include "runner/families.h"

namespace quorvelin::runner {

using engine::AVAggregate;
using engine::ISWLAggregate;
using engine::LoanAggregate;
using projection::ChargeCapFlows;
using projection::ISWLFlows;
using projection::LoanFlows;

namespace {

const listCol<AVAggregate> avAggregateHeader[] = {
    {"account_value_bom", &AVAggregate::AccountValueBOM},
    {"av_premiums", &AVAggregate::AVPremiums},
    {"front_end_loads", &AVAggregate::FrontEndLoads},
    {"premium_bonuses", &AVAggregate::PremiumBonuses},
    {"av_deficit_repaid", &AVAggregate::AVDeficitRepaid},
    {"interest_credited", &AVAggregate::InterestCredited},
    {"coi_charges", &AVAggregate::COICharges},
    {"policy_fees", &AVAggregate::PolicyFees},
    {"per_1000_charges", &AVAggregate::Per1000Charges},
    {"me_fees", &AVAggregate::MEFees},
    {"rider_fees", &AVAggregate::RiderFees},
    {"asset_fees", &AVAggregate::AssetFees},
    {"living_benefit_fees", &AVAggregate::LivingBenefitFees},
    {"arrears_fees", &AVAggregate::ArrearsFees},
    {"av_partial_withdrawals", &AVAggregate::AVPartialWithdrawals},
    {"av_released_deaths", &AVAggregate::DeathAV},
    {"av_released_surrenders", &AVAggregate::SurrenderAV},
    {"av_released_maturities", &AVAggregate::MaturityAV},
    {"av_released_lapses", &AVAggregate::LapseAV},
    {"av_transfers", &AVAggregate::AVTransfers},
    {"surrender_charges", &AVAggregate::SurrenderCharges},
    {"mva", &AVAggregate::MVA},
};

// The record's account-value detail: 14 columns, then the three charges that
// a product with a specified face already shows among the file's own columns.
const listCol<CashFlows> avDetailColumns[] = {
    {"av_premiums", &CashFlows::AVPremiums},
    {"av_deficit_repaid", &CashFlows::AVDeficitRepaid},
    {"me_fees", &CashFlows::MEFees},
    {"rider_fees", &CashFlows::RiderFees},
    {"asset_fees", &CashFlows::AssetFees},
    {"living_benefit_fees", &CashFlows::LivingBenefitFees},
    {"arrears_fees", &CashFlows::ArrearsFees},
    {"av_released_deaths", &CashFlows::DeathAV},
    {"av_released_surrenders", &CashFlows::SurrenderAV},
    {"av_released_maturities", &CashFlows::MaturityAV},
    {"av_released_lapses", &CashFlows::LapseAV},
    {"av_transfers", &CashFlows::AVTransfers},
    {"mva", &CashFlows::MVA},
    {"cash_value_per_policy_at_timing", &CashFlows::CashValue},
    {"coi_charges", &CashFlows::COICharges},
    {"policy_fees", &CashFlows::PolicyFees},
    {"per_1000_charges", &CashFlows::Per1000Charges},
};
constexpr size_t avDetailHeaderSize = 14;

const listCol<AVAggregate> mcvAggregate[] = {{"mcv_top_up", &AVAggregate::MCVTopUp}};
const listCol<CashFlows> mcvDetail[] = {{"mcv_top_up", &CashFlows::MCVTopUp}};

const listCol<ISWLFlows> iswlHeader[] = {
    {"fund_eom", &ISWLFlows::Fund},
    {"guaranteed_fund_eom", &ISWLFlows::GuaranteedFund},
    {"excess_interest", &ISWLFlows::ExcessInterest},
    {"increased_face_bom", &ISWLFlows::IncreasedFace},
    {"excess_interest_cumulative", &ISWLFlows::ExcessInterestCumulative},
    {"increased_face_cv_change", &ISWLFlows::IncreasedFaceCVChange},
};

// The aggregate file shows the month-end balance third; the record file
// keeps the order of the loan loop.
const listCol<LoanAggregate> loanAggregateHeader[] = {
    {"new_loans", &LoanAggregate::NewLoans},
    {"loan_interest_accrued", &LoanAggregate::InterestAccrued},
    {"loan_balance_eom", &LoanAggregate::BalanceEOM},
    {"loan_netting", &LoanAggregate::Netting},
    {"loan_write_off", &LoanAggregate::WriteOff},
    {"overloan_lapses", &LoanAggregate::OverloanLapses},
    {"loan_paid_up_conversion", &LoanAggregate::PaidUpConversion},
};
const listCol<LoanFlows> loanDetailHeader[] = {
    {"loan_balance_bom", &LoanFlows::BalanceBOM},
    {"new_loans", &LoanFlows::NewLoans},
    {"loan_interest_accrued", &LoanFlows::InterestAccrued},
    {"loan_netting", &LoanFlows::Netting},
    {"loan_write_off", &LoanFlows::WriteOff},
    {"overloan_lapses", &LoanFlows::OverloanLapses},
    {"collateral_value_eom", &LoanFlows::CollateralValue},
    {"collateral_interest", &LoanFlows::CollateralInterest},
    {"loan_balance_eom", &LoanFlows::BalanceEOM},
    {"loan_paid_up_conversion", &LoanFlows::PaidUpConversion},
};

// The capCols rows that share a bit with `set`, by position.
std::vector<size_t> chosenCaps(projection::ChargeMaximum set) {
  std::vector<size_t> chosen;
  for (size_t i = 0; i < capCols().size(); ++i) {
    if ((capCols()[i].set & set) != 0) chosen.push_back(i);
  }
  return chosen;
}

std::vector<std::string> capNames(const std::vector<size_t>& chosen, const char* inForceName) {
  std::vector<std::string> names;
  for (size_t i : chosen) names.emplace_back(capCols()[i].name);
  names.emplace_back(inForceName);
  return names;
}

}  // namespace

const std::vector<capCol>& capCols() {
  static const std::vector<capCol> table = {
      {"coi_charges_guaranteed", projection::maxCOI, &ChargeCapFlows::COI},
      {"policy_fees_guaranteed", projection::maxPolicyFee, &ChargeCapFlows::PolicyFees},
      {"per_1000_charges_guaranteed", projection::maxPer1000, &ChargeCapFlows::Per1000},
      {"me_fees_guaranteed", projection::maxPercentAV, &ChargeCapFlows::MEFees},
      {"front_end_loads_guaranteed", projection::maxPremiumLoad | projection::maxPerPremium,
       &ChargeCapFlows::FrontEndLoads},
  };
  return table;
}

colFunc avColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<AVAggregate>(ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.AV); },
                                       avAggregateHeader);
    case outDetail: {
      if (ctx.flows == nullptr || !engine::AccountValueContract(*ctx.flows)) return {};
      std::span<const listCol<CashFlows>> cols = avDetailColumns;
      if (projection::productOf(ctx.flows->Product).specifiedFace) cols = cols.first(avDetailHeaderSize);
      return detailLists(ctx.flows, cols);
    }
    default:
      return {};
  }
}

colFunc mcvColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<AVAggregate>(
          ctx.res, ctx.months, [](const Aggregate& a) { return a.MinimumAtExits ? optPtr(a.AV) : nullptr; },
          mcvAggregate);
    case outDetail:
      if (ctx.flows == nullptr || !engine::MinimumAtExits(*ctx.flows)) return {};
      return detailLists(ctx.flows, std::span<const listCol<CashFlows>>(mcvDetail));
    default:
      return {};
  }
}

colFunc iswlColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<ISWLAggregate>(ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.ISWL); },
                                         iswlHeader);
    case outDetail:
      return ctx.flows != nullptr ? detailLists(optPtr(ctx.flows->ISWL), std::span<const listCol<ISWLFlows>>(iswlHeader))
                                  : colFunc();
    default:
      return {};
  }
}

colFunc capColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows: {
      // The union over the groups, so every group's rows have the same columns.
      projection::ChargeMaximum set = 0;
      for (const outGroup& g : ctx.res) {
        if (g.agg != nullptr && g.agg->Caps) set |= g.agg->Caps->Set;
      }
      const std::vector<size_t> chosen = chosenCaps(set);
      return aggMonthly<ChargeCapFlows>(
          ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.Caps); },
          capNames(chosen, "charges_capped_inforce"), [chosen](const ChargeCapFlows& c, size_t t, rowCells& out) {
            for (size_t i : chosen) out.addFixed(at(c.*(capCols()[i].col), t), 6);
            out.addFixed(at(c.CappedInForce, t), 6);
          });
    }
    case outDetail: {
      if (ctx.flows == nullptr || !ctx.flows->Caps) return {};
      const ChargeCapFlows& c = *ctx.flows->Caps;
      const std::vector<size_t> chosen = chosenCaps(c.Set);
      return detail<ChargeCapFlows>(c, capNames(chosen, "charges_capped"),
                                    [chosen](const ChargeCapFlows& r, size_t t, rowCells& out) {
                                      for (size_t i : chosen) out.addFixed(at(r.*(capCols()[i].col), t), 10);
                                      out.add(at(r.CappedInForce, t) > 0 ? "1" : "0");
                                    });
    }
    default:
      return {};
  }
}

colFunc loanColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<LoanAggregate>(ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.Loans); },
                                         loanAggregateHeader);
    case outSummary:
      return aggSummary<LoanAggregate>(
          ctx.res, [](const Aggregate& a) { return optPtr(a.Loans); }, {"opening_loan_balance"},
          [](const LoanAggregate& l, rowCells& out) { out.addFixed(l.OpeningBalance, 6); });
    case outDetail:
      return ctx.flows != nullptr
                 ? detailLists(optPtr(ctx.flows->Loans), std::span<const listCol<LoanFlows>>(loanDetailHeader))
                 : colFunc();
    default:
      return {};
  }
}

}  // namespace quorvelin::runner
