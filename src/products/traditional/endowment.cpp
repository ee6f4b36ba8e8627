#include "products/traditional/endowment.h"

#include <tuple>

#include "base/format.h"
#include "base/mathx.h"
#include "engine/presentvalues.h"
#include "products/traditional/riders.h"

namespace quorvelin::engine {

base::Error newEndowmentPolicy(endowmentPolicy& ep, const projection::ModelPoint& mp,
                               const assumptions::PolicyEndowment* pe, projection::EndowmentFlows& out, bool hasNF) {
  if (pe == nullptr) return base::Errorf("%s: product endowment needs the endowment block", mp.ID);
  const bool benefits = pe->SurvivalBenefits != nullptr && !pe->SurvivalBenefits->empty();
  if (hasNF && benefits)
    return base::Errorf(
        "%s: the nonforfeiture basis does not value survival benefits (endowment.survival_benefits): give the line "
        "nonforfeiture: none",
        mp.ID);
  const projection::TraditionalTerms& tr = mp.Traditional;
  int64_t term = tr.CoverageYears > 0 ? tr.CoverageYears * 12 : 0;
  if (tr.CoverageToAge > 0) {
    const int64_t toAge = (tr.CoverageToAge - mp.IssueAge) * 12;
    if (term == 0 || toAge < term) term = toAge;
  }
  if (tr.CoverageYears <= 0 && tr.CoverageToAge <= 0)
    return base::Errorf("%s: product endowment needs coverage_years or coverage_to_age (the endowment term)", mp.ID);
  if (pe->NoDeathBenefit && (tr.ROP || tr.Graded))
    return base::Errorf("%s: a pure endowment (endowment.death_benefit: none) takes no rop or graded death benefit",
                        mp.ID);
  ep = endowmentPolicy{.pe = pe, .endMonths = term, .out = &out};
  if (!benefits) return {};
  for (const assumptions::SurvivalBenefit& sb : *pe->SurvivalBenefits) {
    const int64_t m = sb.PolicyYear * 12;
    if (m >= term)
      return base::Errorf(
          "%s: endowment.survival_benefits: policy year %d is not before the end of the term (%d years); pay it as "
          "the maturity benefit",
          mp.ID, sb.PolicyYear, term / 12);
    // A benefit whose anniversary is at or before the valuation date was
    // paid before the projection.
    if (mp.DurationMonths >= m) {
      ep.next++;
      if (pe->Reduced) ep.faceShare -= sb.PctOfFace;
      ep.sbPaid += sb.PctOfFace * mp.FaceAt(m - 1);
    }
  }
  return {};
}

double endowmentPolicy::deathFace(double face) const {
  if (pe->NoDeathBenefit) return 0;
  if (pe->Reduced) return base::Max(0.0, faceShare) * face;
  return face;
}

double endowDeathBenefit(const endowmentPolicy* ep, const projection::ModelPoint& mp, int64_t y, double face,
                         double rop) {
  if (ep == nullptr) return mp.DeathBenefit(y, face, rop);
  if (ep->pe->NoDeathBenefit) return 0;
  // A returned premium counts what the survival benefits already paid back.
  return mp.DeathBenefit(y, ep->deathFace(face), base::Max(0.0, rop - ep->sbPaid));
}

std::pair<double, bool> endowMonthEndOn(endowmentPolicy& step, projection::CashFlows& cf, int64_t t, int64_t dur,
                                        double face, double lives, double parMaturity, ciStep* ci) {
  endowmentPolicy* ep = &step;
  const auto k = static_cast<size_t>(t);
  double count = lives;
  double paidLives = lives;
  ep->paid = 0;
  double sb = 0;
  const auto& list = ep->pe->SurvivalBenefits;
  if (list != nullptr && ep->next < list->size() && (*list)[ep->next].PolicyYear * 12 == dur + 1) {
    const double pct = (*list)[ep->next].PctOfFace;
    ep->next++;
    if (ep->pe->Reduced) ep->faceShare -= pct;
    ep->paid = pct * face;
    ep->sbPaid += pct * face;
    sb = pct * paidLives * face;
  }
  double maturity = 0;
  if (ep->endMonths == dur + 1) {
    std::tie(paidLives, count) = ciEndowed(ci, lives);
    cf.MaturityCount[k] = count;
    lives = 0;
    maturity = parMaturity + ep->pe->MaturityPct * paidLives * face;
  } else {
    count = 0;
  }
  cf.Maturities[k] += maturity + sb;
  cf.Surrenders[k] += maturity + sb;
  ep->out->SurvivalBenefits[k] = sb;
  ep->out->Matured[k] = count;
  return {lives, true};
}

void addEndowment(Aggregate& g, const projection::CashFlows& cf) {
  if (!cf.Endowment) return;
  if (!g.Endowment) {
    g.Endowment.emplace();
    endowmentAggCols().alloc(*g.Endowment, static_cast<int64_t>(g.Len()));
  }
  EndowmentAggregate& e = *g.Endowment;
  addColumn(e.Maturities, cf.Maturities, "Maturities");
  addColumn(e.SurvivalBenefits, cf.Endowment->SurvivalBenefits, "SurvivalBenefits");
  addColumn(e.Matured, cf.Endowment->Matured, "Matured");
  // The policy's own columns and discount factors: its months may be fewer
  // than the group's.
  const MonthVector& v = discountAt(cf, cf.Timing.Surrenders);
  for (size_t t = 0; t < cf.Maturities.size() && t < v.size(); t++) {
    e.PVMaturities += cf.Maturities[t] * v[t];
    e.PVSurvivalBenefits += cf.Endowment->SurvivalBenefits[t] * v[t];
  }
}

void mergeEndowment(Aggregate& g, const std::optional<EndowmentAggregate>& o) {
  if (!o) return;
  if (!g.Endowment) {
    g.Endowment.emplace();
    endowmentAggCols().alloc(*g.Endowment, static_cast<int64_t>(g.Len()));
  }
  endowmentAggCols().add(*g.Endowment, *o);
  g.Endowment->PVMaturities += o->PVMaturities;
  g.Endowment->PVSurvivalBenefits += o->PVSurvivalBenefits;
}

}  // namespace quorvelin::engine
