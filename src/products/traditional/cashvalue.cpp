#include "products/traditional/cashvalue.h"

#include <optional>
#include <span>

#include "engine/engine.h"
#include "engine/nonforfeiture.h"
#include "engine/project.h"

namespace quorvelin::engine {

base::Result<std::vector<double>> traditionalCashValuesN(const projection::ModelPoint& mp, const CashValueBasis& b,
                                                         const projection::NonforfeitureSchedule* nf,
                                                         bool afterPremium, bool start, int64_t n) {
  if (b.Paid == nullptr) return base::New("give the cash value paid on surrender");
  const size_t points = n > 0 ? static_cast<size_t>(n) : 0;
  CashValueContext ctx;
  ctx.Nonforfeiture = nf;
  ctx.AfterPremium = afterPremium;
  ctx.PolicyMonths.resize(points);
  ctx.PolicyYear.resize(points);
  ctx.Face.resize(points);
  const bool yearBegun = afterPremium || start;
  for (size_t i = 0; i < points; i++) {
    const int64_t d = mp.DurationMonths + static_cast<int64_t>(i);
    ctx.PolicyMonths[i] = static_cast<double>(d);
    ctx.PolicyYear[i] = (yearBegun ? d : (d - 1 > 0 ? d - 1 : 0)) / 12 + 1;
  }
  mp.Faces(mp.DurationMonths, ctx.Face);
  QV_ASSIGN_OR_RETURN(const std::vector<double>* v, ctx.Value(*b.Paid));
  return endOfCover(mp, *v);
}

std::vector<double> endOfCover(const projection::ModelPoint& mp, std::vector<double> values) {
  const int64_t end = mp.CoverageMonths();
  if (end < 0) return values;
  for (size_t i = 0; i < values.size(); i++)
    if (mp.DurationMonths + static_cast<int64_t>(i) >= end) values[i] = 0;
  return values;
}

base::Result<std::vector<double>> Engine::traditionalCashValues(const ModelPoint& mp, const engine::CashValueBasis& b,
                                                                bool hasNF, bool afterPremium, bool start,
                                                                const CashFlows& cf) const {
  return traditionalCashValuesN(mp, b, hasNF ? &cf.nf : nullptr, afterPremium, start, n_ + 1);
}

base::Result<std::vector<double>> IssueCashValues::Values(const projection::ModelPoint& mp, int64_t months) const {
  if (engine == nullptr) return std::vector<double>{};
  const Engine& e = *engine;
  QV_ASSIGN_OR_RETURN(const assumptions::PolicyBasis pb, e.GetBasis().For(e.policyOf(mp)));
  const CashValueBasis* cvb = e.CashValueBasis().get();
  if (cvb == nullptr && pb.CashValues != nullptr) cvb = e.specCV(pb.CashValues.get());
  projection::ModelPoint fromIssue = mp;
  fromIssue.DurationMonths = 0;
  const int64_t count = months + 1;
  std::optional<projection::NonforfeitureSchedule> nf;
  if (const auto& basis = e.NonforfeitureBasis(); basis != nullptr) {
    nf.emplace();
    nf->CashValue.assign(static_cast<size_t>(count), 0);
    nf->afterPremium.assign(static_cast<size_t>(count), 0);
    QV_TRY(basis->PolicyValues(fromIssue, *nf));
  }
  if (cvb != nullptr)
    return traditionalCashValuesN(fromIssue, *cvb, nf ? &*nf : nullptr, false, false, count);
  if (nf) return endOfCover(fromIssue, std::move(nf->CashValue));
  return std::vector<double>{};
}

std::pair<IssueCashValues, bool> Engine::PrepareTermIssueCashValues(projection::ModelPoint& mp,
                                                                    const assumptions::PolicyBasis& pb) const {
  const bool values = cashValues_ != nullptr || nonforf_ != nullptr ||
                      (pb.CashValues != nullptr && specCV(pb.CashValues.get()) != nullptr);
  if (!values || prepare(mp)) return {{}, false};
  if (!mp.Premium && pb.Premium) mp.Premium = patternOf(*pb.Premium);
  mp.setRatePremium(pb.DeathBenefit ? specFace(pb.DeathBenefit.get()) : nullptr);
  if (prepareTraditionalContract(mp, pb)) return {{}, false};
  return {IssueCashValues{this}, true};
}

}  // namespace quorvelin::engine
