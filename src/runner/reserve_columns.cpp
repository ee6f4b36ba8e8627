// The statutory reserve columns, the binding CARVM stream and the
// Section 6 warning of the run log.
#include <charconv>

#include "base/format.h"
#include "runner/families.h"
#include "runner/shared.h"

namespace quorvelin::runner {

using engine::NPRAggregate;
using engine::ULStatAggregate;
using engine::USStatAggregate;
using projection::NPRFlows;
using projection::ULStatFlows;

namespace {

const listCol<NPRAggregate> nprAggLists[] = {
    {"npr_reinsurance_credit_eom", &NPRAggregate::ReinsuranceCredit},
    {"minimum_npr_eom", &NPRAggregate::MinimumNPR},
};
const listCol<NPRFlows> nprHeader[] = {
    {"npr_reinsurance_credit_eom", &NPRFlows::ReinsuranceCredit},
    {"minimum_npr_eom", &NPRFlows::MinimumNPR},
};
const listCol<ULStatAggregate> ulStatAggLists[] = {
    {"ul_585_reserve_eom", &ULStatAggregate::UL585},
    {"sg_basic_reserve_eom", &ULStatAggregate::SGBasic},
    {"sg_deficiency_reserve_eom", &ULStatAggregate::SGDeficiency},
};
const listCol<ULStatFlows> ulStatHeader[] = {
    {"ul_585_reserve_eom", &ULStatFlows::UL585},
    {"sg_basic_reserve_eom", &ULStatFlows::SGBasic},
    {"sg_deficiency_reserve_eom", &ULStatFlows::SGDeficiency},
};
const listCol<USStatAggregate> usStatAggLists[] = {{"deficiency_reserve_eom", &USStatAggregate::DeficiencyReserves}};
const listCol<CashFlows> usStatDetail[] = {
    {"deficiency_reserve_eom", &CashFlows::DeficiencyReserves},
    {"cash_value_floor_excess_eom", &CashFlows::CashValueFloorExcess},
};

}  // namespace

std::string_view carvmStreamName(int64_t code) {
  static constexpr std::string_view names[] = {"",           "cash_value",    "surrender",
                                               "annuitization", "withdrawal", "expense_floor",
                                               "withdrawal_annuitization", "maturity", "income"};
  return code >= 0 && code < static_cast<int64_t>(std::size(names)) ? names[code] : std::string_view();
}

colFunc nprColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<NPRAggregate>(ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.NPR); },
                                        nprAggLists);
    case outDetail:
      return ctx.flows != nullptr ? detailLists(optPtr(ctx.flows->NPR), std::span<const listCol<NPRFlows>>(nprHeader))
                                  : colFunc();
    default:
      return {};
  }
}

colFunc ulStatColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<ULStatAggregate>(ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.ULStat); },
                                           ulStatAggLists);
    case outDetail:
      return ctx.flows != nullptr
                 ? detailLists(optPtr(ctx.flows->ULStat), std::span<const listCol<ULStatFlows>>(ulStatHeader))
                 : colFunc();
    default:
      return {};
  }
}

colFunc usStatColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<USStatAggregate>(ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.USStat); },
                                           usStatAggLists);
    case outDetail:
      if (ctx.flows == nullptr || (ctx.flows->written & projection::grpStatAdjust) == 0) return {};
      return detailLists(ctx.flows, std::span<const listCol<CashFlows>>(usStatDetail));
    default:
      return {};
  }
}

colFunc carvmColumns(outTable kind, const outCtx& ctx) {
  if (kind != outDetail || ctx.flows == nullptr || !ctx.flows->CARVM) return {};
  return detail<projection::CARVMFlows>(
      *ctx.flows->CARVM, {"carvm_binding_duration"}, [](const projection::CARVMFlows& c, size_t t, rowCells& out) {
        const double code = at(c.Stream, t);
        std::string& cell = out.next();
        // A code is a small whole number; anything else has no name.
        const int64_t k = code >= 0 && code < 16 ? static_cast<int64_t>(code) : -1;
        if (k == 0) return;
        cell.assign(carvmStreamName(k));
        cell += '@';
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, at(c.Duration, t), std::chars_format::fixed, 4);
        cell.append(buf, ec == std::errc() ? end : buf);
      });
}

colFunc model805Columns(outTable kind, const outCtx& ctx) {
  if (kind != outPolicy) return {};
  return policyCols(ctx.policy.mi, ctx.cur, {"maturity_paid_up_income"}, [](const engine::Summary& s, rowCells& out) {
    if (s.HasMaturityIncome) {
      out.addFixed(s.MaturityIncome, 6);
    } else {
      out.add("");
    }
  });
}

std::string section6Warning(const Aggregate* total, std::string_view line) {
  if (total == nullptr || !total->Section6Shortfall) return {};
  const engine::CellTally& t = *total->Section6Shortfall;
  std::string named;
  for (size_t i = 0; i < t.FirstCells.size(); ++i) {
    if (i > 0) named += ", ";
    named += t.FirstCells[i];
  }
  if (t.Cells > static_cast<int64_t>(t.FirstCells.size())) named += ", \u2026";
  return base::Sprintf(
      "warning     %s: %.2f policies in %d record%s (%s) have a guaranteed cash value below the Model 805 Section 6 "
      "minimum (the present value of the guaranteed maturity value at the crediting floor plus "
      "max_rate_over_contract, or the minimum nonforfeiture amount): a check only, the values are not changed",
      line, t.Policies, t.Cells, t.Cells == 1 ? "" : "s", named);
}

std::string model805Note(const assumptions::Basis& basis, const projection::Line& line) {
  const bool uses = (basis.AccountValue && basis.AccountValue->Contract.MinimumCashValue.UsesModel805()) ||
                    (basis.FixedIndexedAnnuity && basis.FixedIndexedAnnuity->Contract.MinimumCashValue.UsesModel805());
  if (!uses) return {};
  return base::Sprintf(
      "note        %s: the minimum cash value's Model 805 options: %s Their simplifications to review are listed in "
      "reserves/us_model805.",
      line.Name, notVettedNotice);
}

}  // namespace quorvelin::runner
