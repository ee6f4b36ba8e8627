// The indexed annuity and GLWB column families.
#include <algorithm>
#include <set>

#include "runner/families.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

using engine::FIAAggregate;
using engine::FIAStrategyTotals;
using engine::GLWBAggregate;
using projection::FIAFlows;
using projection::FIAStrategyFlows;
using projection::GLWBFlows;
using projection::HedgeFlows;

namespace {

// The position of a group in the file's group list.
size_t groupIndex(std::span<const outGroup> res, const outGroup& g) { return static_cast<size_t>(&g - res.data()); }

const FIAAggregate* fiaOf(const outGroup& g) { return g.agg != nullptr ? optPtr(g.agg->FIA) : nullptr; }

// One strategy's totals in each group, resolved when the file's columns are
// built so that a row looks nothing up.
std::vector<std::vector<const FIAStrategyTotals*>> strategyGrid(std::span<const outGroup> res,
                                                                const std::vector<std::string>& names) {
  std::vector<std::vector<const FIAStrategyTotals*>> grid(res.size(), std::vector<const FIAStrategyTotals*>(names.size()));
  for (size_t gi = 0; gi < res.size(); ++gi) {
    const FIAAggregate* f = fiaOf(res[gi]);
    if (f == nullptr) continue;
    for (size_t i = 0; i < names.size(); ++i) {
      auto it = f->Strategies.find(names[i]);
      if (it != f->Strategies.end()) grid[gi][i] = &it->second;
    }
  }
  return grid;
}

void addFixedOr(rowCells& out, const MonthVector* l, size_t t, int d) { out.addFixed(l != nullptr ? at(*l, t) : 0, d); }

}  // namespace

std::vector<std::string> fiaStrategyNames(std::span<const outGroup> res) {
  std::set<std::string> s;
  for (const outGroup& g : res) {
    if (const FIAAggregate* f = fiaOf(g)) {
      for (const auto& [name, totals] : f->Strategies) s.insert(name);
    }
  }
  return {s.begin(), s.end()};
}

std::vector<std::string> fiaSolvedNames(std::span<const outGroup> res) {
  std::set<std::string> s;
  for (const outGroup& g : res) {
    if (const FIAAggregate* f = fiaOf(g)) {
      for (const auto& [name, totals] : f->Strategies) {
        if (totals.Renewal) s.insert(name);
      }
    }
  }
  return {s.begin(), s.end()};
}

std::vector<std::string> fiaHedgedNames(std::span<const outGroup> res) {
  std::set<std::string> s;
  for (const outGroup& g : res) {
    if (const FIAAggregate* f = fiaOf(g)) {
      for (const auto& [name, totals] : f->Strategies) {
        if (totals.Hedge) s.insert(name);
      }
    }
  }
  return {s.begin(), s.end()};
}

colFunc fiaColumns(outTable kind, const outCtx& ctx) {
  const pickFunc<FIAAggregate> pick = [](const Aggregate& a) { return optPtr(a.FIA); };
  bool hedged = false;
  for (const outGroup& g : ctx.res) {
    const FIAAggregate* f = fiaOf(g);
    hedged = hedged || (f != nullptr && f->Hedge);
  }
  switch (kind) {
    case outCashFlows: {
      if (!anyPicked(ctx.res, pick)) return {};
      const std::vector<std::string> S = fiaStrategyNames(ctx.res), R = fiaSolvedNames(ctx.res),
                                     H = hedged ? fiaHedgedNames(ctx.res) : std::vector<std::string>{};
      std::vector<std::string> names = {"index_credits", "option_budget"};
      for (const auto& s : S) {
        names.push_back("av_" + s);
        names.push_back("index_credit_" + s);
        names.push_back("option_budget_" + s);
      }
      for (const auto& s : R) {
        names.push_back("solved_rate_" + s);
        names.push_back("option_cost_" + s);
      }
      if (hedged) {
        names.emplace_back("hedge_cost");
        names.emplace_back("hedge_payoff");
        for (const auto& s : H) {
          names.push_back("hedge_cost_" + s);
          names.push_back("hedge_payoff_" + s);
        }
      }
      const size_t width = names.size();
      auto gs = strategyGrid(ctx.res, S), gr = strategyGrid(ctx.res, R), gh = strategyGrid(ctx.res, H);
      std::span<const outGroup> res = ctx.res;
      return perMonth(res, ctx.months, std::move(names),
                      [res, width, hedged, gs = std::move(gs), gr = std::move(gr), gh = std::move(gh)](
                          const outGroup& g, size_t t, rowCells& out) {
                        const FIAAggregate* f = fiaOf(g);
                        if (f == nullptr) {
                          out.addZeros(width, 6);
                          return;
                        }
                        const size_t gi = groupIndex(res, g);
                        out.addFixed(at(f->IndexCredits, t), 6);
                        out.addFixed(at(f->OptionBudget, t), 6);
                        for (const FIAStrategyTotals* s : gs[gi]) {
                          addFixedOr(out, s != nullptr ? &s->AV : nullptr, t, 6);
                          addFixedOr(out, s != nullptr ? &s->IndexCredit : nullptr, t, 6);
                          addFixedOr(out, s != nullptr ? &s->OptionBudget : nullptr, t, 6);
                        }
                        for (const FIAStrategyTotals* s : gr[gi]) {
                          const engine::FIARenewalTotals* r = s != nullptr ? optPtr(s->Renewal) : nullptr;
                          const double base = r != nullptr ? at(r->SolvedBase, t) : 0;
                          out.addFixed(base != 0 ? at(r->SolvedRateBase, t) / base : 0, 6);
                          addFixedOr(out, r != nullptr ? &r->OptionCost : nullptr, t, 6);
                        }
                        if (!hedged) return;
                        const HedgeFlows* h = optPtr(f->Hedge);
                        addFixedOr(out, h != nullptr ? &h->Cost : nullptr, t, 6);
                        addFixedOr(out, h != nullptr ? &h->Payoff : nullptr, t, 6);
                        for (const FIAStrategyTotals* s : gh[gi]) {
                          const HedgeFlows* sh = s != nullptr ? optPtr(s->Hedge) : nullptr;
                          addFixedOr(out, sh != nullptr ? &sh->Cost : nullptr, t, 6);
                          addFixedOr(out, sh != nullptr ? &sh->Payoff : nullptr, t, 6);
                        }
                      });
    }
    case outSummary: {
      std::vector<std::string> names = {"pv_option_budget"};
      if (hedged) {
        names.emplace_back("pv_hedge_cost");
        names.emplace_back("pv_hedge_payoff");
      }
      return aggSummary<FIAAggregate>(ctx.res, pick, std::move(names), [hedged](const FIAAggregate& f, rowCells& out) {
        out.addFixed(f.PVOptionBudget, 6);
        if (hedged) {
          out.addFixed(f.PVHedgeCost, 6);
          out.addFixed(f.PVHedgePayoff, 6);
        }
      });
    }
    case outPolicy:
      return policyCols(ctx.policy.fia, ctx.cur, {"strategies", "strategy_shares", "pv_option_budget"},
                        [](const engine::Summary& s, rowCells& out) {
                          const projection::FIATerms& f = s.ModelPoint.FIA;
                          std::string& names = out.next();
                          for (size_t i = 0; i < f.Strategies.size(); ++i) {
                            if (i > 0) names += '|';
                            names += f.Strategies[i];
                          }
                          std::string& shares = out.next();
                          const std::vector<double> reported = f.ReportedShares();
                          for (size_t i = 0; i < reported.size(); ++i) {
                            if (i > 0) shares += '|';
                            appendFixed(shares, reported[i], 6);
                          }
                          out.addFixed(s.PVOptionBudget, 6);
                        });
    case outDetail: {
      if (ctx.flows == nullptr || !ctx.flows->FIA) return {};
      const FIAFlows& f = *ctx.flows->FIA;
      std::vector<std::string> names = {"index_credits", "option_budget"};
      for (const FIAStrategyFlows& s : f.Strategies) {
        for (const char* p : {"av_", "index_credit_", "option_budget_", "term_return_", "credited_rate_"}) {
          names.push_back(p + s.Name);
        }
      }
      for (const FIAStrategyFlows& s : f.Strategies) {
        if (!s.Renewal) continue;
        names.push_back("solved_rate_" + s.Name);
        names.push_back("option_cost_" + s.Name);
      }
      if (f.Hedge) {
        names.emplace_back("hedge_cost");
        names.emplace_back("hedge_payoff");
      }
      for (const FIAStrategyFlows& s : f.Strategies) {
        if (!s.Hedge) continue;
        names.push_back("hedge_cost_" + s.Name);
        names.push_back("hedge_payoff_" + s.Name);
      }
      return detail<FIAFlows>(f, std::move(names), [](const FIAFlows& r, size_t t, rowCells& out) {
        out.addFixed(at(r.IndexCredits, t), 10);
        out.addFixed(at(r.OptionBudget, t), 10);
        for (const FIAStrategyFlows& s : r.Strategies) {
          for (const MonthVector* l : {&s.AV, &s.IndexCredit, &s.OptionBudget, &s.TermReturn, &s.CreditedRate}) {
            out.addFixed(at(*l, t), 10);
          }
        }
        for (const FIAStrategyFlows& s : r.Strategies) {
          if (!s.Renewal) continue;
          out.addFixed(at(s.Renewal->SolvedRate, t), 10);
          out.addFixed(at(s.Renewal->OptionCost, t), 10);
        }
        if (r.Hedge) {
          out.addFixed(at(r.Hedge->Cost, t), 10);
          out.addFixed(at(r.Hedge->Payoff, t), 10);
        }
        for (const FIAStrategyFlows& s : r.Strategies) {
          if (!s.Hedge) continue;
          out.addFixed(at(s.Hedge->Cost, t), 10);
          out.addFixed(at(s.Hedge->Payoff, t), 10);
        }
      });
    }
    default:
      return {};
  }
}

std::vector<std::string> glwbDesigns(std::span<const outGroup> res) {
  std::vector<std::pair<int64_t, std::string>> seen;
  for (const outGroup& g : res) {
    if (g.agg == nullptr || !g.agg->GLWB) continue;
    for (const GLWBAggregate& d : g.agg->GLWB->ByDesign) {
      auto same = [&](const auto& p) { return p.second == d.Design; };
      if (std::none_of(seen.begin(), seen.end(), same)) seen.emplace_back(d.DesignOrder, d.Design);
    }
  }
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> names;
  for (auto& p : seen) names.push_back(std::move(p.second));
  return names;
}

namespace {

const GLWBAggregate* designOf(const Aggregate& a, const std::string& design) {
  if (!a.GLWB) return nullptr;
  for (const GLWBAggregate& d : a.GLWB->ByDesign) {
    if (d.Design == design) return &d;
  }
  return nullptr;
}

const listCol<GLWBAggregate> glwbMonthlyLists[] = {
    {"withdrawals", &GLWBAggregate::Withdrawals}, {"fees", &GLWBAggregate::Fees},
    {"payments", &GLWBAggregate::Payments},       {"benefit_base_eom", &GLWBAggregate::BaseEOM},
    {"inforce_zero_av", &GLWBAggregate::ZeroAV},
};

std::vector<std::string> prefixed(const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& c : glwbMonthlyLists) names.push_back(prefix + c.name);
  return names;
}

// A design's columns come from every group's aggregate of that design,
// resolved once for the file.
colFunc glwbDesignMonthly(std::span<const outGroup> res, int64_t months, const std::string& design) {
  std::vector<const GLWBAggregate*> byGroup;
  for (const outGroup& g : res) byGroup.push_back(g.agg != nullptr ? designOf(*g.agg, design) : nullptr);
  return perMonth(res, months, prefixed("glwb_" + design + "_"),
                  [res, byGroup = std::move(byGroup)](const outGroup& g, size_t t, rowCells& out) {
                    const GLWBAggregate* d = byGroup[groupIndex(res, g)];
                    if (d == nullptr) {
                      out.addZeros(std::size(glwbMonthlyLists), 6);
                      return;
                    }
                    for (const auto& c : glwbMonthlyLists) out.addFixed(at(d->*(c.list), t), 6);
                  });
}

const listCol<GLWBFlows> glwbDetailLists[] = {
    {"glwb_benefit_base", &GLWBFlows::BenefitBase},
    {"glwb_guaranteed_amount", &GLWBFlows::GuaranteedAmount},
    {"glwb_withdrawals", &GLWBFlows::Withdrawals},
    {"glwb_fee", &GLWBFlows::Fees},
    {"glwb_payments", &GLWBFlows::Payments},
    {"glwb_utilisation", &GLWBFlows::Utilisation},
    {"glwb_moneyness", &GLWBFlows::Moneyness},
    {"glwb_av_not_withdrawing", &GLWBFlows::AVNotWithdrawing},
    {"glwb_av_withdrawing", &GLWBFlows::AVWithdrawing},
};

}  // namespace

colFunc glwbColumns(outTable kind, const outCtx& ctx) {
  const pickFunc<GLWBAggregate> pick = [](const Aggregate& a) { return optPtr(a.GLWB); };
  switch (kind) {
    case outCashFlows: {
      colFunc all = aggMonthly<GLWBAggregate>(ctx.res, ctx.months, pick, prefixed("glwb_"),
                                              printLists(std::span<const listCol<GLWBAggregate>>(glwbMonthlyLists), 6));
      if (!all) return {};
      std::vector<colFunc> cols = {std::move(all)};
      for (const std::string& d : glwbDesigns(ctx.res)) cols.push_back(glwbDesignMonthly(ctx.res, ctx.months, d));
      return joinCols(std::move(cols));
    }
    case outSummary: {
      colFunc all = aggSummary<GLWBAggregate>(ctx.res, pick, {"pv_glwb_payments"},
                                              [](const GLWBAggregate& g, rowCells& out) { out.addFixed(g.PVPayments, 6); });
      if (!all) return {};
      std::vector<colFunc> cols = {std::move(all)};
      for (const std::string& d : glwbDesigns(ctx.res)) {
        cols.push_back(perGroup(ctx.res, {"pv_glwb_" + d + "_payments"}, [d](const outGroup& g, rowCells& out) {
          const GLWBAggregate* a = g.agg != nullptr ? designOf(*g.agg, d) : nullptr;
          out.addFixed(a != nullptr ? a->PVPayments : 0, 6);
        }));
      }
      return joinCols(std::move(cols));
    }
    case outDetail:
      return ctx.flows != nullptr
                 ? detailLists(optPtr(ctx.flows->GLWB), std::span<const listCol<GLWBFlows>>(glwbDetailLists))
                 : colFunc();
    default:
      return {};
  }
}

}  // namespace quorvelin::runner
