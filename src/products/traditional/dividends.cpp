// The participating columns of a policy and of its group: the present
// values of the dividends and bonuses a policy pays, and the sums of a
// group's participating policies. Amounts the engine pays at the horizon
// are booked in the last month and valued at the horizon's factor.
#include "engine/aggregate.h"
#include "engine/presentvalues.h"
#include "engine/project.h"

namespace quorvelin::engine {

namespace {

const pairs<ParAggregate, ParFlows>& parPairs() {
  static const auto p = pairsByName(parAggCols(), parFlowCols(), {"ReservedAccumulations"});
  return p;
}

}  // namespace

void ParAggregate::addPolicy(const ParFlows& p, const Summary& s) {
  parPairs().add(*this, p);
  PVDividendsPaid += s.PVDividendsPaid;
  if (p.InterestAdjusted) InterestAdjusted = true;
  const projection::ModelPoint& mp = s.ModelPoint;
  OpeningPUAFace += mp.PolicyCount * mp.Participating.PUAFace;
  OpeningAccumulations += mp.Participating.DividendAccumulations * mp.PolicyCount;
  if (s.ReserveIncludesAccumulations) {
    addColumn(ReservedAccumulations, p.Accumulations, "ReservedAccumulations");
    OpeningReservedAccumulations += mp.Participating.DividendAccumulations * mp.PolicyCount;
  }
}

void ParAggregate::merge(const ParAggregate& o) {
  parAggCols().add(*this, o);
  PVDividendsPaid += o.PVDividendsPaid;
  OpeningPUAFace += o.OpeningPUAFace;
  OpeningAccumulations += o.OpeningAccumulations;
  OpeningReservedAccumulations += o.OpeningReservedAccumulations;
  PVBonusesDeclared += o.PVBonusesDeclared;
  PVTerminalBonuses += o.PVTerminalBonuses;
  Scale = Scale || o.Scale;
  Bonus = Bonus || o.Bonus;
  Participating = Participating || o.Participating;
  InterestAdjusted = InterestAdjusted || o.InterestAdjusted;
}

double Aggregate::CashDividends(size_t t) const {
  if (!Par) return 0;
  return Par->DividendsCash.at(t);
}

void addParticipating(Aggregate& g, const CashFlows& cf, const Summary& s) {
  if (!cf.Par) return;
  ParAggregate& p = orNew(g.Par, static_cast<int64_t>(g.Len()), parAggCols());
  p.addPolicy(*cf.Par, s);
  // Interest-sensitive whole life carries participating columns without
  // being a participating policy.
  if (cf.Product == "iswl") return;
  p.Participating = true;
  if (cf.Par->Bonus) {
    p.Bonus = true;
    const auto [declared, terminal] = pvBonuses(cf);
    p.PVBonusesDeclared += declared;
    p.PVTerminalBonuses += terminal;
  } else {
    p.Scale = true;
  }
}

void mergeParticipating(Aggregate& g, const Aggregate& o) {
  if (!o.Par) return;
  orNew(g.Par, static_cast<int64_t>(g.Len()), parAggCols()).merge(*o.Par);
}

double pvDividendsPaid(const projection::CashFlows& cf) {
  if (!cf.Par) return 0;
  const ParFlows& p = *cf.Par;
  const MonthVector& vP = discountAt(cf, cf.Timing.Premiums);
  const MonthVector& vS = discountAt(cf, cf.Timing.Surrenders);
  const MonthVector& vD = discountAt(cf, cf.Timing.DeathBenefits);
  double pv = 0;
  for (size_t t = 0; t < p.Dividends.size(); t++) {
    pv += p.PremiumReductions[t] * vP[t] + (p.DividendsCash[t] + p.AccumulationPayouts[t]) * vS[t] +
          (p.PostMortemDividends[t] - p.InterimBonuses[t]) * vD[t];
  }
  pv += atHorizonEnd(cf, cf.horizon.acc, vS);
  pv += atHorizonEnd(cf, cf.horizon.cash, vS);
  return pv;
}

std::pair<double, double> pvBonuses(const projection::CashFlows& cf) {
  if (!cf.Par) return {0, 0};
  const ParFlows& p = *cf.Par;
  const MonthVector& vS = discountAt(cf, cf.Timing.Surrenders);
  double declared = 0;
  double terminal = 0;
  for (size_t t = 0; t < p.Dividends.size(); t++) {
    declared += p.Dividends[t] * vS[t];
    terminal += p.TerminalDividends[t] * vS[t];
  }
  terminal += atHorizonEnd(cf, cf.horizon.terminal, vS);
  return {declared, terminal};
}

}  // namespace quorvelin::engine
