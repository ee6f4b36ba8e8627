// The secondary guarantee columns.
#include <map>

#include "runner/families.h"
#include "runner/outputs.h"

namespace quorvelin::runner {

using engine::SGAggregate;
using projection::SGFlows;
using projection::SGGuaranteeFlows;

namespace {

constexpr std::string_view shadowKind = "shadow_account";

const SGAggregate* sgOf(const outGroup& g) { return g.agg != nullptr ? optPtr(g.agg->SG) : nullptr; }

double last(const MonthVector& v) { return v.empty() ? 0 : v.back(); }

// One guarantee's lists in one group, resolved when the file's columns are
// built.
struct guaranteeLists {
  const MonthVector* passing = nullptr;
  const MonthVector* shadow = nullptr;
};

const MonthVector* listOf(const std::map<std::string, MonthVector>& m, const std::string& name) {
  auto it = m.find(name);
  return it != m.end() ? &it->second : nullptr;
}

}  // namespace

sgNames ulsgNames(std::span<const outGroup> res) {
  std::map<std::string, std::string> kinds;
  bool deficit = false;
  for (const outGroup& g : res) {
    const SGAggregate* sg = sgOf(g);
    if (sg == nullptr) continue;
    for (const auto& [name, kind] : sg->Kinds) kinds.emplace(name, kind);
    deficit = deficit || sg->HasDeficit;
  }
  sgNames out;
  for (auto& [name, kind] : kinds) {
    out.names.push_back(name);
    out.kinds.push_back(kind);
  }
  out.deficit = deficit;
  return out;
}

colFunc ulsgColumns(outTable kind, const outCtx& ctx) {
  const pickFunc<SGAggregate> pick = [](const Aggregate& a) { return optPtr(a.SG); };
  switch (kind) {
    case outCashFlows: {
      if (!anyPicked(ctx.res, pick)) return {};
      const sgNames sn = ulsgNames(ctx.res);
      std::vector<std::string> names = {"guaranteed_zero_av_inforce", "guarantee_cost",
                                        "guarantee_cost_net_of_repayment", "guarantee_lapses"};
      for (size_t i = 0; i < sn.names.size(); ++i) {
        names.push_back("sg_" + sn.names[i] + "_passing");
        if (sn.kinds[i] == shadowKind) names.push_back("shadow_" + sn.names[i] + "_value");
      }
      if (sn.deficit) {
        names.emplace_back("guarantee_deficit");
        names.emplace_back("deficit_repaid");
      }
      std::vector<std::vector<guaranteeLists>> grid(ctx.res.size(), std::vector<guaranteeLists>(sn.names.size()));
      for (size_t gi = 0; gi < ctx.res.size(); ++gi) {
        const SGAggregate* sg = sgOf(ctx.res[gi]);
        if (sg == nullptr) continue;
        for (size_t i = 0; i < sn.names.size(); ++i) {
          grid[gi][i] = {listOf(sg->Passing, sn.names[i]), listOf(sg->Shadow, sn.names[i])};
        }
      }
      const size_t width = names.size();
      std::span<const outGroup> res = ctx.res;
      return perMonth(res, ctx.months, std::move(names),
                      [res, width, sn, grid = std::move(grid)](const outGroup& g, size_t t, rowCells& out) {
                        const SGAggregate* sg = sgOf(g);
                        if (sg == nullptr) {
                          out.addZeros(width, 6);
                          return;
                        }
                        const size_t gi = static_cast<size_t>(&g - res.data());
                        out.addFixed(at(sg->GuaranteedZeroAV, t), 6);
                        out.addFixed(at(sg->GuaranteeCost, t), 6);
                        out.addFixed(sg->HasDeficit ? at(sg->GuaranteeCost, t) - at(sg->DeficitRepaid, t)
                                                    : at(sg->GuaranteeCost, t),
                                     6);
                        out.addFixed(at(sg->GuaranteeLapses, t), 6);
                        for (size_t i = 0; i < sn.names.size(); ++i) {
                          const guaranteeLists& l = grid[gi][i];
                          out.addFixed(l.passing != nullptr ? at(*l.passing, t) : 0, 6);
                          if (sn.kinds[i] == shadowKind) out.addFixed(l.shadow != nullptr ? at(*l.shadow, t) : 0, 6);
                        }
                        if (sn.deficit) {
                          out.addFixed(sg->HasDeficit ? at(sg->GuaranteeDeficit, t) : 0, 6);
                          out.addFixed(sg->HasDeficit ? at(sg->DeficitRepaid, t) : 0, 6);
                        }
                      });
    }
    case outSummary: {
      const bool deficit = ulsgNames(ctx.res).deficit;
      std::vector<std::string> names = {"pv_guarantee_cost", "pv_guarantee_cost_net_of_repayment",
                                        "end_guaranteed_zero_av_inforce"};
      if (deficit) names.emplace_back("end_guarantee_deficit");
      return aggSummary<SGAggregate>(ctx.res, pick, std::move(names), [deficit](const SGAggregate& sg, rowCells& out) {
        out.addFixed(sg.PVGuaranteeCost, 6);
        out.addFixed(sg.PVGuaranteeCost - sg.PVDeficitRepaid, 6);
        out.addFixed(last(sg.GuaranteedZeroAV), 6);
        if (deficit) out.addFixed(last(sg.GuaranteeDeficit), 6);
      });
    }
    case outPolicy:
      return policyCols(ctx.policy.sg, ctx.cur,
                        {"sg_status", "opening_shadow_values", "pv_guarantee_cost",
                         "pv_guarantee_cost_net_of_repayment", "first_zero_av_month"},
                        [](const engine::Summary& s, rowCells& out) {
                          if (!s.SG) {
                            out.add("");
                            out.add("");
                            out.addFixed(0, 6);
                            out.addFixed(0, 6);
                            out.add("");
                            return;
                          }
                          const engine::SGSummary& sg = *s.SG;
                          out.add(sg.Status == "lost" ? "lost" : "active");
                          std::string& shadows = out.next();
                          for (size_t i = 0; i < sg.OpeningShadow.size(); ++i) {
                            if (i > 0) shadows += '|';
                            appendFixed(shadows, sg.OpeningShadow[i], 6);
                          }
                          out.addFixed(sg.PVGuaranteeCost, 6);
                          out.addFixed(sg.PVGuaranteeCost - sg.PVDeficitRepaid, 6);
                          if (sg.FirstZeroAVMonth > 0) {
                            out.addInt(sg.FirstZeroAVMonth);
                          } else {
                            out.add("");
                          }
                        });
    case outDetail: {
      if (ctx.flows == nullptr || !ctx.flows->SG) return {};
      const SGFlows& sg = *ctx.flows->SG;
      return detail<SGFlows>(sg, ulsgDetailHeader(sg), [](const SGFlows& r, size_t t, rowCells& out) {
        out.addFixed(at(r.GuaranteedZeroAV, t), 10);
        out.addFixed(at(r.GuaranteeCost, t), 10);
        out.addFixed(at(r.GuaranteeCost, t) - at(r.DeficitRepaid, t), 10);
        out.addFixed(at(r.GuaranteeCostCOI, t), 10);
        out.addFixed(at(r.GuaranteeCostFees, t), 10);
        out.addFixed(at(r.GuaranteeLapses, t), 10);
        out.addFixed(at(r.Exhausted, t), 10);
        out.add(t < r.Holding.size() ? std::string_view(r.Holding[t]) : std::string_view());
        for (const SGGuaranteeFlows& g : r.Guarantees) {
          out.addFixed(at(g.Pass, t), 10);
          out.addFixed(at(g.Passing, t), 10);
          if (g.Kind == shadowKind) {
            for (const MonthVector* l : {&g.ShadowAtTiming, &g.Shadow, &g.ShadowCOI, &g.ShadowFees, &g.ShadowInterest}) {
              out.addFixed(at(*l, t), 10);
            }
          } else {
            out.addFixed(at(g.PremiumsPaid, t), 10);
            out.addFixed(at(g.MinimumDue, t), 10);
          }
          if (g.Loans == "subtract") out.addFixed(at(g.Debt, t), 10);
        }
        if (r.HasDeficit) {
          out.addFixed(at(r.GuaranteeDeficit, t), 10);
          out.addFixed(at(r.DeficitRepaid, t), 10);
          out.addFixed(at(r.Deficit, t), 10);
        }
      });
    }
    default:
      return {};
  }
}

std::vector<std::string> ulsgDetailHeader(const SGFlows& sg) {
  std::vector<std::string> names = {"guaranteed_zero_av_inforce", "guarantee_cost", "guarantee_cost_net_of_repayment",
                                    "guarantee_cost_coi",         "guarantee_cost_fees", "guarantee_lapses",
                                    "av_exhausted",               "holding_guarantee"};
  for (const SGGuaranteeFlows& g : sg.Guarantees) {
    names.push_back("sg_" + g.Name + "_pass");
    names.push_back("sg_" + g.Name + "_passing");
    if (g.Kind == shadowKind) {
      for (const char* s : {"_value_at_timing", "_value_eom", "_coi", "_fees", "_interest"}) {
        names.push_back("shadow_" + g.Name + s);
      }
    } else {
      names.push_back("sg_" + g.Name + "_premiums_paid");
      names.push_back("sg_" + g.Name + "_minimum_due");
    }
    if (g.Loans == "subtract") names.push_back("sg_" + g.Name + "_debt");
  }
  if (sg.HasDeficit) {
    for (const char* s : {"guarantee_deficit", "deficit_repaid", "sg_deficit"}) names.emplace_back(s);
  }
  return names;
}

}  // namespace quorvelin::runner
