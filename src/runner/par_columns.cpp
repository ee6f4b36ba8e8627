// The participating, bonus, rider and paid-up-addition reserve columns.
#include <map>

#include "runner/families.h"

namespace quorvelin::runner {

using engine::ParAggregate;
using engine::RiderAggregate;
using projection::BonusFlows;
using projection::ParFlows;
using projection::PUAReserveFlows;
using projection::RiderFlows;

namespace {

const std::map<std::string, std::string, std::less<>>& bonusNameMap() {
  static const std::map<std::string, std::string, std::less<>> m = [] {
    std::map<std::string, std::string, std::less<>> out;
    for (const auto& [d, b] : bonusNames()) out.emplace(d, b);
    return out;
  }();
  return m;
}

// `names` with the bonus names in place of the dividend names when `on`.
std::vector<std::string> named(std::vector<std::string> names, bool on) {
  if (!on) return names;
  for (std::string& n : names) n = bonusName(n);
  return names;
}

const listCol<ParAggregate> parAggregateLists[] = {
    {"dividends", &ParAggregate::Dividends},
    {"dividends_cash", &ParAggregate::DividendsCash},
    {"dividends_to_pua", &ParAggregate::DividendsToPUA},
    {"dividends_to_accumulation", &ParAggregate::DividendsToAccumulation},
    {"premium_reductions", &ParAggregate::PremiumReductions},
    {"pua_face_bom", &ParAggregate::PUAFace},
    {"pua_purchased", &ParAggregate::PUAPurchased},
    {"pua_death_benefits", &ParAggregate::PUADeathBenefits},
    {"pua_surrenders", &ParAggregate::PUASurrenders},
    {"accumulations_eom", &ParAggregate::Accumulations},
    {"accumulation_payouts", &ParAggregate::AccumulationPayouts},
    {"terminal_dividends", &ParAggregate::TerminalDividends},
    {"post_mortem_dividends", &ParAggregate::PostMortemDividends},
};

// The record file puts pua_purchased first and alone shows the paid-up
// cash value and the accumulation interest.
const listCol<ParFlows> parDetailLists[] = {
    {"dividends", &ParFlows::Dividends},
    {"dividends_cash", &ParFlows::DividendsCash},
    {"dividends_to_pua", &ParFlows::DividendsToPUA},
    {"dividends_to_accumulation", &ParFlows::DividendsToAccumulation},
    {"premium_reductions", &ParFlows::PremiumReductions},
    {"pua_purchased", &ParFlows::PUAPurchased},
    {"pua_face_bom", &ParFlows::PUAFace},
    {"pua_death_benefits", &ParFlows::PUADeathBenefits},
    {"pua_cash_value_per_policy_eom", &ParFlows::PUACashValue},
    {"pua_surrenders", &ParFlows::PUASurrenders},
    {"accumulations_eom", &ParFlows::Accumulations},
    {"accumulation_interest", &ParFlows::AccumulationInterest},
    {"accumulation_payouts", &ParFlows::AccumulationPayouts},
    {"terminal_dividends", &ParFlows::TerminalDividends},
    {"post_mortem_dividends", &ParFlows::PostMortemDividends},
};

const listCol<BonusFlows> bonusLists[] = {{"av_bonus", &BonusFlows::AVBonus}};
const listCol<PUAReserveFlows> puaReserveLists[] = {{"pua_reserve_eom", &PUAReserveFlows::Reserve}};

const listCol<RiderFlows> riderDetailLists[] = {
    {"rider_premiums", &RiderFlows::Premiums},   {"rider_death_claims", &RiderFlows::DeathClaims},
    {"rider_claims", &RiderFlows::Claims},       {"ci_claims", &RiderFlows::CIClaims},
    {"residual_inforce_bom", &RiderFlows::ResidualInForce},
};

const Aggregate* totalOf(std::span<const outGroup> res) {
  for (const outGroup& g : res) {
    if (g.key == TotalKey) return g.agg;
  }
  return nullptr;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& bonusNames() {
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"dividends", "bonus_declared"},
      {"dividends_cash", "bonus_paid_in_cash"},
      {"dividends_to_pua", "bonus_attached"},
      {"pua_purchased", "attached_bonus_added"},
      {"pua_face_bom", "attached_bonus_bom"},
      {"pua_death_benefits", "attached_bonus_death_benefits"},
      {"pua_cash_value_per_policy_eom", "attached_bonus_cash_value_per_policy_eom"},
      {"pua_surrenders", "attached_bonus_surrenders"},
      {"terminal_dividends", "terminal_bonuses"},
      {"post_mortem_dividends", "interim_bonuses"},
      {"dividend_option", "bonus_option"},
      {"opening_pua_face", "opening_attached_bonus"},
  };
  return table;
}

std::string bonusName(std::string_view dividendName) {
  auto it = bonusNameMap().find(dividendName);
  return it != bonusNameMap().end() ? it->second : std::string(dividendName);
}

colFunc parCashFlowCols(std::span<const outGroup> res, int64_t months) {
  const Aggregate* total = totalOf(res);
  const ParAggregate* tp = total != nullptr ? optPtr(total->Par) : nullptr;
  const bool adjusted = tp != nullptr && tp->InterestAdjusted;
  const bool bonus = tp != nullptr && tp->Bonus && !tp->Scale;
  std::vector<std::string> names = named(namesOf(std::span<const listCol<ParAggregate>>(parAggregateLists)), bonus);
  if (adjusted) names.emplace_back("dividend_interest_adjustment");
  const size_t width = names.size();
  return perMonth(res, months, std::move(names), [adjusted, width](const outGroup& g, size_t t, rowCells& out) {
    const ParAggregate* p = g.agg != nullptr ? optPtr(g.agg->Par) : nullptr;
    if (p == nullptr) {
      out.addZeros(width, 6);
      return;
    }
    for (const auto& c : parAggregateLists) out.addFixed(at(p->*(c.list), t), 6);
    if (adjusted) out.addFixed(at(p->InterestAdjustment, t), 6);
  });
}

colFunc bonusSummaryCols(std::span<const outGroup> res) {
  const Aggregate* total = totalOf(res);
  if (total == nullptr || !total->Par || !total->Par->Bonus) return {};
  return perGroup(res, {"pv_bonuses_declared", "pv_terminal_bonuses"}, [](const outGroup& g, rowCells& out) {
    const ParAggregate* p = g.agg != nullptr ? optPtr(g.agg->Par) : nullptr;
    out.addFixed(p != nullptr ? p->PVBonusesDeclared : 0, 6);
    out.addFixed(p != nullptr ? p->PVTerminalBonuses : 0, 6);
  });
}

void pvDividendsPaid(const Aggregate& a, rowCells& out) { out.addFixed(a.Par ? a.Par->PVDividendsPaid : 0, 6); }

colFunc parDetailCols(const CashFlows& cf) {
  if (!cf.Par) return {};
  const ParFlows& p = *cf.Par;
  std::vector<std::string> names = named(namesOf(std::span<const listCol<ParFlows>>(parDetailLists)), p.Bonus);
  if (p.InterestAdjusted) names.emplace_back("dividend_interest_adjustment");
  return detail<ParFlows>(p, std::move(names), [](const ParFlows& r, size_t t, rowCells& out) {
    for (const auto& c : parDetailLists) out.addFixed(at(r.*(c.list), t), 10);
    if (r.InterestAdjusted) out.addFixed(at(r.InterestAdjustment, t), 10);
  });
}

colFunc bonusColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<BonusFlows>(ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.Bonus); },
                                      bonusLists);
    case outDetail:
      return ctx.flows != nullptr
                 ? detailLists(optPtr(ctx.flows->Bonus), std::span<const listCol<BonusFlows>>(bonusLists))
                 : colFunc();
    default:
      return {};
  }
}

colFunc puaReserveColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<PUAReserveFlows>(ctx.res, ctx.months,
                                           [](const Aggregate& a) { return optPtr(a.PUAReserve); }, puaReserveLists);
    case outDetail:
      return ctx.flows != nullptr ? detailLists(optPtr(ctx.flows->PUAReserve),
                                                std::span<const listCol<PUAReserveFlows>>(puaReserveLists))
                                  : colFunc();
    default:
      return {};
  }
}

colFunc riderColumns(outTable kind, const outCtx& ctx) {
  const pickFunc<Aggregate> withRiders = [](const Aggregate& a) { return a.Riders ? &a : nullptr; };
  switch (kind) {
    case outCashFlows:
      return aggMonthly<Aggregate>(ctx.res, ctx.months, withRiders,
                                   {"rider_premiums", "rider_death_claims", "rider_claims", "ci_claims",
                                    "residual_inforce_bom", "ceded_rider_claims"},
                                   [](const Aggregate& a, size_t t, rowCells& out) {
                                     const RiderAggregate& r = *a.Riders;
                                     for (const MonthVector* l :
                                          {&r.Premiums, &r.DeathClaims, &r.Claims, &r.CIClaims, &r.ResidualInForce,
                                           &a.CededRiderClaims}) {
                                       out.addFixed(at(*l, t), 6);
                                     }
                                   });
    case outSummary:
      return aggSummary<Aggregate>(
          ctx.res, withRiders, {"pv_rider_premiums", "pv_rider_death_claims", "pv_rider_claims", "pv_ceded_rider_claims"},
          [](const Aggregate& a, rowCells& out) {
            out.addFixed(a.Riders->PVPremiums, 6);
            out.addFixed(a.Riders->PVDeathClaims, 6);
            out.addFixed(a.Riders->PVClaims, 6);
            out.addFixed(a.PV.Ceded.RiderClaims, 6);
          });
    case outDetail: {
      if (ctx.flows == nullptr || !ctx.flows->Riders) return {};
      const RiderFlows& rf = *ctx.flows->Riders;
      std::vector<std::string> names = namesOf(std::span<const listCol<RiderFlows>>(riderDetailLists));
      for (const projection::RiderColumns& r : rf.ByRider) {
        names.push_back(r.Name + "_premiums");
        names.push_back(r.Name + "_claims");
        names.push_back(r.Name + "_inforce_bom");
        if (r.Secondary) names.push_back(r.Name + "_secondary_lives_bom");
      }
      return detail<RiderFlows>(rf, std::move(names), riderDetailRow);
    }
    default:
      return {};
  }
}

void riderDetailRow(const RiderFlows& rf, size_t t, rowCells& out) {
  for (const auto& c : riderDetailLists) out.addFixed(at(rf.*(c.list), t), 10);
  for (const projection::RiderColumns& r : rf.ByRider) {
    out.addFixed(at(r.Premiums, t), 10);
    out.addFixed(at(r.Claims, t), 10);
    out.addFixed(at(r.InForce, t), 10);
    if (r.Secondary) out.addFixed(at(r.SecondaryLives, t), 10);
  }
}

}  // namespace quorvelin::runner
