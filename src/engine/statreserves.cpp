#include "engine/statreserves.h"

#include <array>

namespace quorvelin::engine {

MonthVector& DeferredPremiumAsset(CashFlows& cf) {
  DeferredPremiumFlows& f = reuse(cf.DeferredPremium, static_cast<int64_t>(cf.InForce.size()), deferredPremiumCols());
  deferredPremiumCols().clear(f);
  f.Opening = 0;
  return f.Asset;
}

ULStatFlows& ULStatColumns(CashFlows& cf) {
  ULStatFlows& f = reuse(cf.ULStat, static_cast<int64_t>(cf.InForce.size()), ulStatCols());
  ulStatCols().clear(f);
  return f;
}

NPRFlows& NPRColumns(CashFlows& cf) {
  NPRFlows& f = reuse(cf.NPR, static_cast<int64_t>(cf.InForce.size()), nprCols());
  nprCols().clear(f);
  f.OpeningCredit = 0;
  f.DETDeathsPE = 0;
  f.DETDeathsCSO = 0;
  return f;
}

PUAReserveFlows& PaidUpAdditionReserves(CashFlows& cf) {
  PUAReserveFlows& f = reuse(cf.PUAReserve, static_cast<int64_t>(cf.InForce.size()), puaReserveCols());
  puaReserveCols().clear(f);
  f.Opening = 0;
  return f;
}

const pairs<USStatAggregate, CashFlows>& usStatPairs() {
  static const pairs<USStatAggregate, CashFlows> p(
      {{"DeficiencyReserves", [](USStatAggregate& x) -> MonthVector& { return x.DeficiencyReserves; },
        [](CashFlows& x) -> MonthVector& { return x.DeficiencyReserves; }}});
  return p;
}

const pairs<DeferredPremiumAggregate, DeferredPremiumFlows>& deferredPremiumPairs() {
  static const auto p = pairsByName(deferredPremiumAggCols(), deferredPremiumCols(), {});
  return p;
}

const pairs<ULStatAggregate, ULStatFlows>& ulStatPairs() {
  static const auto p = pairsByName(ulStatAggCols(), ulStatCols(), {});
  return p;
}

const pairs<NPRAggregate, NPRFlows>& nprPairs() {
  static const auto p = pairsByName(nprAggCols(), nprCols(), {});
  return p;
}

namespace {

int64_t groupMonths(const Aggregate& g) { return static_cast<int64_t>(g.InForce.size()); }

}  // namespace

void addPUAReserve(Aggregate& g, const std::optional<PUAReserveFlows>& f) {
  if (!f) return;
  PUAReserveFlows& a = orNew(g.PUAReserve, groupMonths(g), puaReserveCols());
  puaReserveCols().add(a, *f);
  a.Opening += f->Opening;
}

void addUSStat(Aggregate& g, const CashFlows& cf) {
  if ((cf.written & projection::grpStatAdjust) == 0) return;
  usStatPairs().add(orNew(g.USStat, groupMonths(g), usStatAggCols()), cf);
}

void mergeUSStat(Aggregate& g, const std::optional<USStatAggregate>& o) {
  if (!o) return;
  usStatAggCols().add(orNew(g.USStat, groupMonths(g), usStatAggCols()), *o);
}

void addDeferredPremium(Aggregate& g, const std::optional<DeferredPremiumFlows>& f) {
  if (!f) return;
  DeferredPremiumAggregate& a = orNew(g.DeferredPremium, groupMonths(g), deferredPremiumAggCols());
  deferredPremiumPairs().add(a, *f);
  a.Opening += f->Opening;
}

void mergeDeferredPremium(Aggregate& g, const std::optional<DeferredPremiumAggregate>& o) {
  if (!o) return;
  DeferredPremiumAggregate& a = orNew(g.DeferredPremium, groupMonths(g), deferredPremiumAggCols());
  deferredPremiumAggCols().add(a, *o);
  a.Opening += o->Opening;
}

void addULStat(Aggregate& g, const std::optional<ULStatFlows>& f) {
  if (!f) return;
  ulStatPairs().add(orNew(g.ULStat, groupMonths(g), ulStatAggCols()), *f);
}

void mergeULStat(Aggregate& g, const std::optional<ULStatAggregate>& o) {
  if (!o) return;
  ulStatAggCols().add(orNew(g.ULStat, groupMonths(g), ulStatAggCols()), *o);
}

void addNPR(Aggregate& g, const std::optional<NPRFlows>& f) {
  if (!f) return;
  NPRAggregate& a = orNew(g.NPR, groupMonths(g), nprAggCols());
  nprPairs().add(a, *f);
  a.OpeningCredit += f->OpeningCredit;
  a.DETDeathsPE += f->DETDeathsPE;
  a.DETDeathsCSO += f->DETDeathsCSO;
}

void mergeNPR(Aggregate& g, const std::optional<NPRAggregate>& o) {
  if (!o) return;
  NPRAggregate& a = orNew(g.NPR, groupMonths(g), nprAggCols());
  nprAggCols().add(a, *o);
  a.OpeningCredit += o->OpeningCredit;
  a.DETDeathsPE += o->DETDeathsPE;
  a.DETDeathsCSO += o->DETDeathsCSO;
}

namespace {

// One benefit line of a group: its gross amount and, where one exists, its
// ceded amount at month t.
struct benefitColumn {
  const char* name;  // labels the line; nothing reads it
  double (*gross)(const Aggregate&, size_t);
  double (*ceded)(const Aggregate&, size_t);
};

const std::array<benefitColumn, 6> benefitColumns = {{
    {"DeathBenefits", [](const Aggregate& g, size_t t) { return g.DeathBenefits.at(t); },
     [](const Aggregate& g, size_t t) { return g.CededDeathBenefits.at(t); }},
    {"Surrenders", [](const Aggregate& g, size_t t) { return g.Surrenders.at(t); },
     [](const Aggregate& g, size_t t) { return g.CededSurrenders.at(t); }},
    {"AnnuityPayments", [](const Aggregate& g, size_t t) { return g.AnnuityPayments.at(t); },
     [](const Aggregate& g, size_t t) { return g.CededAnnuityPayments.at(t); }},
    {"AnnuitizationAV", [](const Aggregate& g, size_t t) { return g.AnnuitizationAV.at(t); },
     [](const Aggregate& g, size_t t) { return g.CededAnnuitizations.at(t); }},
    {"RiderClaims", [](const Aggregate& g, size_t t) { return g.Riders ? g.Riders->Claims.at(t) : 0.0; },
     [](const Aggregate& g, size_t t) { return g.CededRiderClaims.at(t); }},
    {"CashDividends", [](const Aggregate& g, size_t t) { return g.Par ? g.Par->DividendsCash.at(t) : 0.0; }, nullptr},
}};

}  // namespace

double BenefitsNetOfCeded(const Aggregate& g, size_t t) {
  double b = 0;
  for (const benefitColumn& c : benefitColumns) {
    b = b + c.gross(g, t);
    if (c.ceded != nullptr) b = b - c.ceded(g, t);
  }
  return b;
}

base::Result<double> PVBenefitsAt(const Aggregate& g, std::span<const double> d) {
  const size_t n = g.InForce.size();
  if (d.size() < n)
    return std::unexpected(
        base::Errorf("projection: %d months of discount factors for a %d-month projection", d.size(), n));
  double pv = 0;
  for (size_t t = 0; t < n; ++t) pv = BenefitsNetOfCeded(g, t) * d[t] + pv;
  return pv;
}

}  // namespace quorvelin::engine
