// The traditional benefit, new business, in-force and payout-annuity
// columns.
#include "assumptions/mortality/rated_ages.h"
#include "engine/columns.h"
#include "runner/families.h"
#include "runner/measures.h"
#include "runner/reinsurance_file.h"

namespace quorvelin::runner {

using engine::DeferredPremiumAggregate;
using engine::EndowmentAggregate;
using engine::ETIAggregate;
using engine::NewBusinessAggregate;
using projection::DeferredPremiumFlows;
using projection::EndowmentFlows;
using projection::ETIFlows;
using projection::GraceFlows;

namespace {

const listCol<EndowmentAggregate> endowmentAggLists[] = {
    {"survival_benefits", &EndowmentAggregate::SurvivalBenefits},
    {"matured_policies", &EndowmentAggregate::Matured},
};
const listCol<EndowmentFlows> endowmentLists[] = {
    {"survival_benefits", &EndowmentFlows::SurvivalBenefits},
    {"matured_policies", &EndowmentFlows::Matured},
};

const listCol<ETIAggregate> etiAggLists[] = {
    {"eti_elections", &ETIAggregate::Elections}, {"eti_in_force", &ETIAggregate::InForce},
    {"eti_amount_in_force", &ETIAggregate::AmountInForce}, {"eti_deaths", &ETIAggregate::Deaths},
    {"eti_expiries", &ETIAggregate::Expiries},
};
const listCol<ETIFlows> etiMonthlyHeader[] = {
    {"eti_elections", &ETIFlows::Elections}, {"eti_in_force", &ETIFlows::InForce},
    {"eti_amount_in_force", &ETIFlows::AmountInForce}, {"eti_deaths", &ETIFlows::Deaths},
    {"eti_expiries", &ETIFlows::Expiries},
};

const listCol<GraceFlows> graceLists[] = {
    {"grace_in_force", &GraceFlows::InForce},
    {"grace_arrears", &GraceFlows::Arrears},
};

const listCol<DeferredPremiumAggregate> deferredPremiumAggLists[] = {
    {"deferred_premium_asset_eom", &DeferredPremiumAggregate::Asset}};
const listCol<DeferredPremiumFlows> deferredPremiumHeader[] = {
    {"deferred_premium_asset_eom", &DeferredPremiumFlows::Asset}};

const listCol<NewBusinessAggregate> newBusinessLists[] = {
    {"new_issues", &NewBusinessAggregate::Issued},
    {"new_business_premium", &NewBusinessAggregate::FirstPremium},
};

const listCol<Aggregate> inforceAggLists[] = {
    {"maturities", &Aggregate::Maturities},
    {"maturity_count", &Aggregate::MaturityCount},
    {"ci_claimants", &Aggregate::CIClaimants},
};
const listCol<CashFlows> inforceLists[] = {
    {"maturities", &CashFlows::Maturities},
    {"maturity_count", &CashFlows::MaturityCount},
    {"ci_claimants", &CashFlows::CIClaimants},
};

// The names of a column set, as its header.
template <class T>
std::vector<std::string> setNames(const engine::colSet<T>& s) {
  return s.names();
}

// Each entry of a column set at month t.
template <class T>
void setValues(const engine::colSet<T>& s, const T& r, size_t t, int decimals, rowCells& out) {
  for (const engine::col<T>& c : s.entries()) out.addFixed(at(c.of(r), t), decimals);
}

}  // namespace

colFunc endowmentColumns(outTable kind, const outCtx& ctx) {
  const pickFunc<EndowmentAggregate> pick = [](const Aggregate& a) { return optPtr(a.Endowment); };
  switch (kind) {
    case outCashFlows:
      return monthlyLists<EndowmentAggregate>(ctx.res, ctx.months, pick, endowmentAggLists);
    case outSummary:
      return aggSummary<EndowmentAggregate>(ctx.res, pick, {"pv_maturities", "pv_survival_benefits"},
                                            [](const EndowmentAggregate& e, rowCells& out) {
                                              out.addFixed(e.PVMaturities, 6);
                                              out.addFixed(e.PVSurvivalBenefits, 6);
                                            });
    case outDetail:
      return ctx.flows != nullptr ? detailLists(optPtr(ctx.flows->Endowment),
                                                std::span<const listCol<EndowmentFlows>>(endowmentLists))
                                  : colFunc();
    default:
      return {};
  }
}

colFunc etiColumns(outTable kind, const outCtx& ctx) {
  const pickFunc<ETIAggregate> pick = [](const Aggregate& a) { return optPtr(a.ETI); };
  switch (kind) {
    case outCashFlows:
      return monthlyLists<ETIAggregate>(ctx.res, ctx.months, pick, etiAggLists);
    case outSummary:
      return aggSummary<ETIAggregate>(ctx.res, pick, {"end_eti_in_force"},
                                      [](const ETIAggregate& e, rowCells& out) { out.addFixed(e.EndInForce, 6); });
    case outDetail:
      return ctx.flows != nullptr
                 ? detailLists(optPtr(ctx.flows->ETI), std::span<const listCol<ETIFlows>>(etiMonthlyHeader))
                 : colFunc();
    default:
      return {};
  }
}

colFunc chargebackColumns(outTable kind, const outCtx& ctx) {
  const pickFunc<Aggregate> self = [](const Aggregate& a) { return &a; };
  bool any = false;
  for (const outGroup& g : ctx.res) any = any || (g.agg != nullptr && g.agg->Chargebacks);
  switch (kind) {
    case outCashFlows:
      if (!any) return {};
      return aggMonthly<Aggregate>(ctx.res, ctx.months, self, {"commission_chargebacks", "commissions_net"},
                                   [](const Aggregate& a, size_t t, rowCells& out) {
                                     out.addFixed(at(a.CommissionChargebacks, t), 6);
                                     out.addFixed(at(a.Commissions, t) - at(a.CommissionChargebacks, t), 6);
                                   });
    case outSummary: {
      if (!any) return {};
      std::vector<std::string> names;
      for (const summaryMeasure* m : chargebackMeasures()) names.push_back(m->name);
      return aggSummary<Aggregate>(ctx.res, self, std::move(names),
                                   [](const Aggregate& a, rowCells& out) { measureValues(chargebackMeasures(), a, out); });
    }
    case outPolicy:
      return policyCols(ctx.policy.cb, ctx.cur, {"pv_commission_chargebacks", "pv_commissions_net"},
                        [](const engine::Summary& s, rowCells& out) {
                          out.addFixed(s.PV.CommissionChargebacks, 6);
                          out.addFixed(s.PV.Commissions - s.PV.CommissionChargebacks, 6);
                        });
    case outDetail: {
      if (ctx.flows == nullptr || !ctx.flows->ExpenseFlows.Chargebacks) return {};
      return detail<CashFlows>(*ctx.flows,
                               {"commission_chargebacks", "chargeback_rate_death", "chargeback_rate_lapse",
                                "commission_base_per_policy"},
                               [](const CashFlows& cf, size_t t, rowCells& out) {
                                 const projection::ExpenseFlows& e = cf.ExpenseFlows;
                                 for (const MonthVector* l : {&e.CommissionChargebacks, &e.ChargebackRateDeath,
                                                              &e.ChargebackRateLapse, &e.CommissionBasePerPolicy}) {
                                   out.addFixed(at(*l, t), 10);
                                 }
                               });
    }
    default:
      return {};
  }
}

colFunc graceColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<GraceFlows>(ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.Grace); },
                                      graceLists);
    case outDetail:
      return ctx.flows != nullptr
                 ? detailLists(optPtr(ctx.flows->Grace), std::span<const listCol<GraceFlows>>(graceLists))
                 : colFunc();
    default:
      return {};
  }
}

colFunc deferredPremiumColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return monthlyLists<DeferredPremiumAggregate>(
          ctx.res, ctx.months, [](const Aggregate& a) { return optPtr(a.DeferredPremium); }, deferredPremiumAggLists);
    case outDetail:
      return ctx.flows != nullptr ? detailLists(optPtr(ctx.flows->DeferredPremium),
                                                std::span<const listCol<DeferredPremiumFlows>>(deferredPremiumHeader))
                                  : colFunc();
    default:
      return {};
  }
}

colFunc newBusinessColumns(outTable kind, const outCtx& ctx) {
  const pickFunc<NewBusinessAggregate> pick = [](const Aggregate& a) { return optPtr(a.NewBusiness); };
  switch (kind) {
    case outCashFlows:
      return monthlyLists<NewBusinessAggregate>(ctx.res, ctx.months, pick, newBusinessLists);
    case outSummary: {
      if (!anyPicked(ctx.res, pick)) return {};
      const base::Date valuation = ctx.valuation;
      return perGroup(ctx.res, {"issues", "issue_months"}, [valuation](const outGroup& g, rowCells& out) {
        const NewBusinessAggregate* nb = g.agg != nullptr ? optPtr(g.agg->NewBusiness) : nullptr;
        if (nb == nullptr || nb->FirstMonth < 0) {
          out.addFixed(0, 6);
          out.add("");
          return;
        }
        double issues = 0;
        for (size_t t = 0; t < nb->Issued.size(); ++t) issues += nb->Issued[t];
        out.addFixed(issues, 6);
        out.add(periodStart(valuation, nb->FirstMonth).String() + ";" + periodStart(valuation, nb->LastMonth).String());
      });
    }
    case outPolicy:
      return policyCols(ctx.policy.nb, ctx.cur, {"issue_month"}, [](const engine::Summary& s, rowCells& out) {
        out.addInt(1 - s.ModelPoint.DurationMonths);
      });
    default:
      return {};
  }
}

colFunc premiumColumns(outTable kind, const outCtx& ctx) {
  if (kind != outPolicy) return {};
  return policyCols(ctx.policy.prem, ctx.cur, {"premium_scale_pattern"}, [](const engine::Summary& s, rowCells& out) {
    out.add(s.ModelPoint.PremiumPatternName());
  });
}

colFunc inforceColumns(outTable kind, const outCtx& ctx) {
  switch (kind) {
    case outCashFlows:
      return perMonth(ctx.res, ctx.months, namesOf(std::span<const listCol<Aggregate>>(inforceAggLists)),
                      [](const outGroup& g, size_t t, rowCells& out) {
                        if (g.agg == nullptr) {
                          out.addZeros(std::size(inforceAggLists), 6);
                          return;
                        }
                        for (const auto& c : inforceAggLists) out.addFixed(at(g.agg->*(c.list), t), 6);
                      });
    case outDetail:
      return ctx.flows != nullptr ? detailLists(ctx.flows, std::span<const listCol<CashFlows>>(inforceLists))
                                  : colFunc();
    default:
      return {};
  }
}

colFunc annuityCashFlowCols(std::span<const outGroup> res, int64_t months) {
  const auto& cols = engine::annuityAggCols();
  return perMonth(res, months, setNames(cols), [&cols](const outGroup& g, size_t t, rowCells& out) {
    if (g.agg == nullptr || !g.agg->Annuity) {
      out.addZeros(cols.size(), 6);
      return;
    }
    setValues(cols, *g.agg->Annuity, t, 6, out);
  });
}

colFunc annuityDetailCols(const CashFlows& cf) {
  const auto& cols = engine::annuityFlowCols();
  return detail<CashFlows>(cf, setNames(cols), [&cols](const CashFlows& r, size_t t, rowCells& out) {
    if (!r.Annuity) {
      out.addZeros(cols.size(), 10);
      return;
    }
    setValues(cols, *r.Annuity, t, 10, out);
  });
}

colFunc ratedAgeDetailCols(const projection::ModelPoint& mp, const CashFlows& cf) {
  const int64_t rated = mp.Annuity.RatedYears;
  if (rated == 0) return [](int64_t, rowCells&) {};  // no columns, but a function
  const int64_t issueAge = mp.IssueAge;
  const int64_t duration = mp.DurationMonths;
  std::optional<assumptions::RatedAgeGradeOff> grade;
  if (cf.Annuity) grade = cf.Annuity->RatedAgeGradeOff;
  return [issueAge, duration, rated, grade](int64_t n, rowCells& out) {
    if (n == 0) {
      for (const char* s : {"true_attained_age", "mortality_age", "remaining_age_rating"}) out.add(s);
      return;
    }
    const int64_t pm = duration + (n - 1);
    const assumptions::ratedAge r = assumptions::RatedAgeAt(issueAge, rated, pm, grade ? &*grade : nullptr);
    out.addFixed(static_cast<double>(issueAge) + static_cast<double>(pm) / 12, 10);
    out.addInt(r.age);
    out.addFixed(r.remaining, 10);
  };
}

}  // namespace quorvelin::runner
