#include "engine/project.h"

#include <algorithm>
#include <utility>

#include "base/format.h"
#include "base/mathx.h"
#include "engine/buffer.h"
#include "engine/presentvalues.h"
#include "inforce/inforce_build.h"
#include "inforce/record_checks.h"
#include "modelpoint/premium_schedule.h"
#include "modelpoint/products.h"

namespace quorvelin::engine {

namespace {

// Product to loop, one entry per product; a product's subsystem fills its
// entry with the engine operation that projects it. A null entry has no
// loop yet.
base::Result<Summary> traditionalLoop(const Engine& e, const assumptions::PolicyBasis& pb, CashFlows& cf,
                                      const ModelPoint& mp) {
  return e.projectTraditional(pb, mp, cf);
}

base::Result<Summary> annuityLoop(const Engine& e, const assumptions::PolicyBasis& pb, CashFlows& cf,
                                  const ModelPoint& mp) {
  return e.projectAnnuity(mp, pb, cf);
}

struct productLoopEntry {
  std::string_view product;
  ProductLoop loop;
};
constexpr productLoopEntry productLoopTable[] = {
    {"ul", nullptr},        {"fda", nullptr},      {"fia", nullptr},         {"iul", nullptr},  {"iswl", nullptr},
    {"spia", annuityLoop},  {"preneed", traditionalLoop},  {"whole_life", traditionalLoop},  {"term", traditionalLoop},
    {"endowment", traditionalLoop},
};

// The worker's copy of the record it projects, kept on its buffer: copying
// the next record into it reuses its texts' and lists' storage.
struct recordSpace : projection::loopSpace {
  ModelPoint mp;
};

bool requiresBlock(const projection::productFeatures& f, std::string_view block) {
  return std::find(f.required.begin(), f.required.end(), block) != f.required.end();
}

}  // namespace

// The record's premium pattern made from the basis's premium block.
std::shared_ptr<const projection::PremiumPattern> patternOf(const assumptions::PolicyPremium& p) {
  auto pp = std::make_shared<projection::PremiumPattern>();
  pp->Type = p.Type;
  pp->PctOf = p.PctOf;
  pp->PctByPolicyYear = p.PctByPolicyYear;
  pp->FrontEndLoad = p.FrontEndLoad;
  pp->Bonus = p.Bonus;
  pp->PctIndex = p.PctIndex;
  pp->FrontEndLoadIndex = p.FrontEndLoadIndex;
  pp->BonusIndex = p.BonusIndex;
  pp->ScaleByPolicyYear = p.ScaleByPolicyYear;
  pp->RatePer1000 = p.RatePer1000;
  pp->PolicyFee = p.PolicyFee;
  pp->ModalFactors = p.ModalFactors;
  return pp;
}

ProductLoop productLoop(std::string_view product) {
  for (const productLoopEntry& e : productLoopTable) {
    if (e.product == product) return e.loop;
  }
  return nullptr;
}

std::string flattenAttrs(const assumptions::AttrMap& attrs) {
  std::vector<const std::pair<const std::string, std::string>*> sorted;
  sorted.reserve(attrs.size());
  for (const auto& kv : attrs) sorted.push_back(&kv);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string s;
  for (const auto* kv : sorted) {
    s += std::to_string(kv->first.size());
    s += ':';
    s += kv->first;
    s += std::to_string(kv->second.size());
    s += ':';
    s += kv->second;
  }
  return s;
}

policyKey policyKeyOf(const assumptions::Policy& p) {
  policyKey k{.sex = p.Sex,
              .issueAge = p.IssueAge,
              .plan = p.PlanCode,
              .uwClass = p.UWClass,
              .smoker = p.Smoker,
              .cohort = p.Cohort,
              .attrs = {},
              .numbers = p.Numbers.get(),
              .numbersLen = p.Numbers ? p.Numbers->size() : 0,
              .clockStart = p.Clock.Start,
              .clockDuration = p.Clock.Duration,
              .levelMonths = p.LevelMonths};
  if (p.Attrs && !p.Attrs->empty()) k.attrs = flattenAttrs(*p.Attrs);
  return k;
}

bool policyKey::operator==(const policyKey& o) const {
  return sex == o.sex && issueAge == o.issueAge && plan == o.plan && uwClass == o.uwClass && smoker == o.smoker &&
         cohort == o.cohort && attrs == o.attrs && numbers == o.numbers && numbersLen == o.numbersLen &&
         clockStart == o.clockStart && clockDuration == o.clockDuration && levelMonths == o.levelMonths;
}

size_t policyKeyHash::operator()(const policyKey& k) const {
  size_t h = std::hash<std::string>{}(k.plan);
  auto fold = [&h](size_t v) { h = (h ^ v) * 0x9e3779b97f4a7c15ULL; };
  fold(static_cast<size_t>(k.sex));
  fold(static_cast<size_t>(k.issueAge));
  fold(std::hash<std::string>{}(k.uwClass));
  fold(std::hash<std::string>{}(k.smoker));
  fold(std::hash<std::string>{}(k.cohort));
  fold(std::hash<std::string>{}(k.attrs));
  fold(reinterpret_cast<size_t>(k.numbers));
  fold(static_cast<size_t>(k.clockStart));
  fold(static_cast<size_t>(k.clockDuration));
  fold(static_cast<size_t>(k.levelMonths));
  return h;
}

base::Error WithProduct(const base::Error& err, std::string_view product) {
  const TableGapError* g = base::As<TableGapError>(err);
  if (g == nullptr) return {};
  // The gap is one shared node: a copy carries the product, so the caller's
  // other handles on it keep their own text.
  if (!g->Product.empty()) return base::MakeError<TableGapError>(*g);
  return base::MakeError<TableGapError>(g->Gap, g->Policy, std::string(product), g->More);
}

assumptions::Policy Engine::policyOf(const ModelPoint& mp) const {
  assumptions::Policy p = mp.Policy();
  if (calStart_) p.Clock.Start = 12 * static_cast<int64_t>(calStart_->Year()) + calStart_->Month() - 1;
  return p;
}

base::Result<int64_t> Engine::issueMonth(base::Date d) const {
  const size_t n = periodStart_.size();
  size_t lo = 0, hi = n;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (periodStart_[mid] < d) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const size_t m = lo;
  if (m == n && calStart_ && !(d < base::AddMonthsClamped(*calStart_, static_cast<int64_t>(n) + monthOffset_))) {
    return std::unexpected(base::Errorf("issue date %s is past the projection horizon", d.String()));
  }
  if (m < n && periodStart_[m] == d) return static_cast<int64_t>(m);
  return std::unexpected(base::Errorf(
      "issue date %s is not the first day of a projection month (new issues are issued on the first day of a "
      "projection month)",
      d.String()));
}

base::Error Engine::setDurations(ModelPoint& mp) const {
  if (!mp.IssueDate) {
    mp.PaidMonths = mp.DurationMonths;
    if (cfg_.ValuationDate) return mp.checkNewSaleAV(cfg_.Product, mp.PaidMonths);
    return {};
  }
  if (!cfg_.ValuationDate) return base::Errorf("%s: model point has an issue date but no valuation date is set", mp.ID);
  const base::Date val = *cfg_.ValuationDate;
  if (!(val < *mp.IssueDate)) {
    mp.DurationMonths = projection::ValuationDuration(*mp.IssueDate, val);
    mp.PaidMonths = projection::ValuationPaidMonths(*mp.IssueDate, val);
    return {};
  }
  if (!allowFutureIssue_) {
    return base::Errorf("%s: issue date %s is after the valuation date %s", mp.ID, mp.IssueDate->String(),
                        val.String());
  }
  base::Result<int64_t> m = issueMonth(*mp.IssueDate);
  if (!m) return base::Errorf("%s: %w", mp.ID, m.error());
  mp.DurationMonths = -*m;
  mp.PaidMonths = -*m;
  mp.NewIssue = true;
  return mp.checkNewSaleAV(cfg_.Product, 0);
}

base::Error Engine::prepare(ModelPoint& mp) const {
  QV_TRY(setDurations(mp));
  if (mp.PremiumsPaid && mp.PaidMonths <= 0) {
    return projection::refusePremiumsPaid(
        mp, "issued after the valuation date, or undated at duration 0");
  }
  return {};
}

base::Result<Summary> Engine::projectCashFlows(CashFlows& cf, ModelPoint& mp) const {
  const assumptions::Policy policy = policyOf(mp);
  base::Result<assumptions::PolicyBasis> resolved = basis_->For(policy);
  if (!resolved) return std::unexpected(base::Errorf("%s: %w", mp.ID, resolved.error()));
  const assumptions::PolicyBasis& pb = *resolved;
  QV_TRY(projection::checkIssueAgeTables(mp.ID, mp.IssueAge, pb));
  if (!mp.Premium && pb.Premium) mp.Premium = patternOf(*pb.Premium);
  mp.setRatePremium(pb.DeathBenefit ? specFace(pb.DeathBenefit.get()) : nullptr);
  QV_TRY(mp.Validate());
  QV_TRY(projection::checkRatedMortality(mp, pb.Mortality));
  QV_TRY(mp.checkPremiumFace(cfg_.Product));
  QV_TRY(mp.validateProduct(cfg_.Product));
  QV_TRY(checkModifiedNonforfeiture(mp, pb.CashValues.get()));

  const projection::productFeatures& features = projection::productOf(cfg_.Product);
  if (!basis_->Dividends && !features.fundConversion) cf.Par.reset();
  cf.horizon = {};
  // The payout annuity loop keeps its flows' storage from record to record.
  if (cfg_.Product != "spia") cf.Annuity.reset();
  cf.SG.reset();
  cf.GLWB.reset();
  if (!requiresBlock(features, "endowment")) cf.Endowment.reset();
  if (!features.fundConversion) cf.ISWL.reset();
  // A record's rider flows are its own: the previous record's are dropped.
  cf.Riders.reset();
  if (!basis_->PolicyLoans) cf.Loans.reset();
  cf.Grace.reset();
  cf.Bonus.reset();
  cf.Caps.reset();
  cf.CARVM.reset();
  QV_TRY(projection::checkLoanRecord(mp, basis_->PolicyLoans ? &*basis_->PolicyLoans : nullptr));

  QV_ASSIGN_OR_RETURN(std::shared_ptr<const projection::riderPolicy> riders, newRiderPolicy(mp, pb));
  if (riders != nullptr) newRiderFlows(cf.Riders, n_, std::move(riders));

  if (loop_ == nullptr) {
    return std::unexpected(base::Errorf("%s: product %q has no projection loop in this version", mp.ID, cfg_.Product));
  }
  // The summary stays in the loop's result and is returned in it: a summary
  // holds the record, and each move of it costs a record's copy.
  base::Result<Summary> out = loop_(*this, pb, cf, mp);
  if (!out) return out;
  Summary& s = *out;
  if (cf.Riders) QV_TRY(applyRiders(cf, s.ModelPoint.ID.empty() ? mp : s.ModelPoint, pb));
  atHorizon(cf, s);
  clearGone(cf);
  if (base::Error err = cf.Timing.Validate()) return std::unexpected(base::Errorf("%s: %w", mp.ID, err));
  s.PV = presentValues(cf);
  s.PVDividendsPaid = pvDividendsPaid(cf);
  // A loop returns the record as it completed it (maturity age, return of
  // premium settled); one that returns none gets the record as checked.
  if (s.ModelPoint.ID.empty()) s.ModelPoint = mp;
  return out;
}

base::Result<Summary> Engine::ProjectInto(CashFlows& cf, const ModelPoint& record) const {
  auto& slot = cf.record.space;
  if (dynamic_cast<recordSpace*>(slot.get()) == nullptr) slot = std::make_unique<recordSpace>();
  ModelPoint& mp = static_cast<recordSpace&>(*slot).mp;
  mp = record;
  QV_TRY(prepare(mp));
  if (mp.DurationMonths < 0) return projectFutureIssue(mp, cf);
  base::Result<Summary> out = projectCashFlows(cf, mp);
  if (!out) return out;
  Summary& s = *out;
  const ModelPoint& rec = s.ModelPoint;
  cf.PUAReserve.reset();
  cf.DeferredPremium.reset();
  cf.ULStat.reset();
  cf.NPR.reset();
  if (reserves_) {
    s.ReserveMethod = reserves_->Name();
    cf.written |= projection::grpReserves;
    base::Result<double> opening = [&]() -> base::Result<double> {
      if (const auto* with = dynamic_cast<const IssueCashValueReserve*>(reserves_.get())) {
        return with->PolicyReservesWith(s, cf, IssueCashValues{this});
      }
      return reserves_->PolicyReserves(s, cf);
    }();
    if (!opening) return std::unexpected(base::Errorf("%s: reserves: %w", rec.ID, opening.error()));
    s.OpeningReserve = *opening;
  }
  if (cf.Par) cf.Par->ReserveIncludesAccumulations = s.ReserveIncludesAccumulations;
  if (rec.NewIssue) {
    s.OpeningReserve = 0;
    s.OpeningCashValue = 0;
  }
  if (const auto* credit = dynamic_cast<const ReserveCreditBasis*>(reserves_.get()); credit && !rec.NewIssue) {
    if (base::Error err = credit->ReserveCredit(s, cf)) {
      return std::unexpected(base::Errorf("%s: reserves: %w", rec.ID, err));
    }
  }
  return out;
}

base::Result<engine::Result> Engine::Project(const ModelPoint& mp) const {
  std::unique_ptr<CashFlows> cf = NewCashFlows();
  QV_ASSIGN_OR_RETURN(Summary s, ProjectInto(*cf, mp));
  engine::Result r;
  r.ModelPointID = mp.ID;
  r.ModelPoint = s.ModelPoint;
  r.Flows = std::move(cf);
  r.PV = s.PV;
  r.EndInForce = s.EndInForce;
  r.Summary = std::move(s);
  return r;
}

void Engine::atHorizon(CashFlows& cf, Summary& s) const {
  if (n_ == 0) return;
  const size_t L = static_cast<size_t>(n_ - 1);
  const bool av = AccountValueContract(cf);
  s.Horizon.InForce = s.EndETIInForce + s.EndInForce;
  s.Horizon.Value = av ? cf.AccountValue.at(L) : cf.CashValueInForce.at(L);
  if (!basis_->LapseAtHorizon || !(s.Horizon.InForce > 0)) {
    cf.horizon.cash = 0;
    return;
  }
  const double inForce = s.Horizon.InForce;
  const double paid = s.Horizon.Value - cf.horizon.held + cf.horizon.terminal;
  s.Horizon.Lapsed = inForce;
  s.Horizon.Paid = paid;
  cf.horizon.paid = paid;
  cf.horizon.v = discEnd_;
  cf.written |= projection::grpDecrements;
  cf.Lapses.at(L) += inForce;
  if (paid != 0) {
    cf.written |= projection::grpCashValues;
    cf.Surrenders.at(L) += paid;
    cf.fullSurrenders.at(L) += paid;
  }
  cf.CashValueInForce.at(L) = 0;
  if (av) {
    cf.SurrenderAV.at(L) += cf.AccountValue.at(L);
    cf.AccountValue.at(L) = 0;
  }
  if (cf.Par) {
    projection::ParFlows& par = *cf.Par;
    cf.horizon.acc = par.Accumulations.at(L);
    par.AccumulationPayouts.at(L) += par.Accumulations.at(L);
    par.Accumulations.at(L) = 0;
    par.PUASurrenders.at(L) += cf.horizon.puaCV;
    par.TerminalDividends.at(L) += cf.horizon.terminal;
    par.DividendsCash.at(L) += cf.horizon.cash;
  }
  if (cf.Loans && cf.Loans->BalanceEOM.at(L) > 0) {
    projection::LoanFlows& loans = *cf.Loans;
    const double balance = loans.BalanceEOM.at(L);
    const double x = cf.horizon.covered ? cf.horizon.cover : paid;
    const double netted = base::Min(balance, base::Max(x, 0.0));
    s.Horizon.LoanNetting = netted;
    s.Horizon.LoanWriteOff = balance - netted;
    loans.Netting.at(L) += netted;
    loans.WriteOff.at(L) += balance - netted;
    loans.BalanceEOM.at(L) = 0;
    loans.CollateralValue.at(L) = 0;
    loans.PVNetting += netted * cf.horizon.v;
    loans.PVWriteOff += (balance - netted) * cf.horizon.v;
    cf.horizon.netting = netted;
  }
  s.EndInForce = 0;
  s.EndETIInForce = 0;
}

Summary basisSummary(const assumptions::PolicyBasis& pb) {
  Summary s;
  s.MortalityTable = pb.Mortality.Table.Name;
  s.MortalityScalar = pb.Mortality.Scalar;
  s.MortalityAdditive = pb.Mortality.Additive;
  s.LapseScalar = pb.Lapse.Scalar;
  s.LapseAdditive = pb.Lapse.Additive;
  s.PaidUpLapseScalar = pb.PaidUpLapse.Scalar;
  s.PaidUpLapseAdditive = pb.PaidUpLapse.Additive;
  return s;
}

}  // namespace quorvelin::engine
