#include "products/traditional/riders.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "base/strings.h"
#include "engine/aggregate.h"
#include "engine/buffer.h"
#include "engine/colset.h"
#include "engine/columns.h"
#include "engine/engine.h"
#include "engine/expenses.h"
#include "engine/presentvalues.h"
#include "modelpoint/premium_schedule.h"
#include "modelpoint/products.h"

namespace quorvelin::engine {

namespace {

bool listHas(const std::vector<std::string>& list, std::string_view x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

// The rule subject of the secondary life: the record's, with that life's
// sex and issue age.
assumptions::Policy secondPolicy(assumptions::Policy p, const projection::SecondaryLife& life) {
  p.Sex = life.Sex;
  p.IssueAge = static_cast<int>(std::clamp<int64_t>(life.IssueAge, INT_MIN, INT_MAX));
  return p;
}

}  // namespace

bool productTakesCommissionsOnPremium(std::string_view product) {
  return listHas(projection::productOf(product).blocks, "commissions.upfront_pct_of_premium");
}

bool riderCoversMonth(const assumptions::Rider& r, int64_t dur, int64_t age) {
  if (r.TermYears > 0 && dur >= r.TermYears * 12) return false;
  if (r.ToAge > 0 && age >= r.ToAge) return false;
  return true;
}

std::pair<bool, int64_t> riderSchedule::due(int64_t dur, bool baseDue) const {
  if (!own) return {baseDue, basePerYear};
  if (years != 0 && dur >= years * 12) return {false, 0};
  if (dur < baseEnd) return {baseDue, basePerYear};
  if (dur < paidMonths) return {false, ownPerYear};
  return {dur % every == 0, ownPerYear};
}

base::Result<riderSchedule> newRiderSchedule(const projection::ModelPoint& mp, const assumptions::Rider& r) {
  riderSchedule s;
  s.basePerYear = 12 / projection::MonthsBetweenPayments(mp.PremiumMode);
  s.years = r.PremiumYears;
  s.paidMonths = mp.PaidMonths;
  const bool periodic = !mp.PremiumMode.empty() && mp.PremiumMode != "single";
  s.own = r.PremiumYears > 0 || mp.PremiumMode == "single";
  if (!s.own) return s;
  if (periodic) {
    s.baseEnd = mp.PayYears * 12;
    const projection::PremiumPattern* pat = mp.Premium.get();
    if (pat != nullptr && (mp.PayYears > 1 || (mp.PayYears == 1 && pat->OnePayYear)) && pat->StopAge > 0)
      s.baseEnd = std::max<int64_t>(0, std::min(s.baseEnd, (pat->StopAge - mp.IssueAge) * 12));
    if (mp.Traditional.PLTToAge > 0) s.baseEnd = (mp.Traditional.PLTToAge - mp.IssueAge) * 12;
  }
  projection::PremiumMode mode = periodic ? mp.PremiumMode : projection::PremiumMode("annual");
  if (!r.PremiumMode.empty()) {
    QV_ASSIGN_OR_RETURN(mode, projection::ParsePremiumMode(r.PremiumMode));
  }
  s.every = projection::MonthsBetweenPayments(mode);
  s.ownPerYear = 12 / s.every;
  return s;
}

std::vector<double> basePremiums(const projection::CashFlows& cf, const projection::ModelPoint& mp,
                                 std::string_view product) {
  const size_t n = cf.InForce.size();
  std::vector<double> base(n, 0.0);
  if (listHas(projection::productOf(product).fields, "account_value")) {
    for (size_t t = 0; t < n; t++) base[t] = cf.InForce[t] > 0 ? cf.Premiums[t] / cf.InForce[t] : 0;
    return base;
  }
  for (size_t t = 0; t < n; t++)
    base[t] = mp.projectedPremiumOn(mp.DurationMonths + static_cast<int64_t>(t), cf.Face[t], 0);
  return base;
}

double monthlyRate::at(const assumptions::ExperienceMortality& m, double q, int64_t month) {
  if (q != annual || m.Monthly == assumptions::MonthlyMethod::UDD) {
    annual = q;
    monthly = m.MonthlyQ(q, month);
  }
  return monthly;
}

// ---- the rider policy and flows ----

base::Result<std::shared_ptr<const riderPolicy>> Engine::newRiderPolicy(const projection::ModelPoint& mp,
                                                                       const assumptions::PolicyBasis&) const {
  const projection::RiderTerms& terms = mp.Riders;
  if (terms.Attached.empty()) {
    if (terms.Life != nullptr)
      return std::unexpected(base::Errorf(
          "%s: rider_life_sex and rider_life_issue_age are for a term rider on life: secondary, and the record "
          "attaches no rider",
          mp.ID));
    return nullptr;
  }
  const assumptions::Basis& b = *basis_;
  const projection::productFeatures& features = projection::productOf(cfg_.Product);
  std::vector<base::Error> errs;
  auto refuse = [&](const std::string& msg) { errs.push_back(base::Errorf("%s: riders: %s", mp.ID, msg)); };
  auto rp = std::make_shared<riderPolicy>();
  rp->life = terms.Life;
  const assumptions::Policy policy = policyOf(mp);
  std::string lastCI;
  bool secondaryRider = false;
  for (const projection::RiderAttachment& a : terms.Attached) {
    const assumptions::Rider* r = b.Rider(a.Name);
    if (r == nullptr) {
      if (b.Riders.empty()) {
        refuse(base::Sprintf("%s is not defined: the line's liability assumptions have no riders list", a.Name));
      } else {
        std::vector<std::string> names;
        for (const auto& x : b.Riders) names.push_back(x->Name);
        refuse(base::Sprintf("%s is not in the line's riders (%s)", a.Name, base::Join(names, ", ")));
      }
      continue;
    }
    const double amount = a.Amount.value_or(0);
    const bool positive = a.Amount.has_value() && amount > 0;
    if (r->Kind == "term" || r->Kind == "accidental_death") {
      if (!positive) refuse(base::Sprintf("%s (%s) needs an amount above 0 (%s=%s)", a.Name, r->Kind, a.Name, "face"));
    } else if (r->Kind == "claim_cost") {
      if (r->BenefitBasis == "fixed" || r->BenefitBasis.empty()) {
        if (!positive)
          refuse(base::Sprintf("%s (%s) needs an amount above 0 (%s=%s)", a.Name, r->Kind, a.Name, "benefit"));
      } else if (a.Amount) {
        std::string basis = r->BenefitBasis;
        std::replace(basis.begin(), basis.end(), '_', ' ');
        refuse(base::Sprintf("%s's benefit is the base's %s (benefit_basis), so attach it with no amount", a.Name,
                             basis));
      }
    } else if (r->Kind == "accelerated_ci") {
      if (!positive || amount > 1) {
        refuse(base::Sprintf(
            "%s (accelerated_ci) needs the share of the face accelerated, above 0 and at most 1 (%s=0.5)", a.Name,
            a.Name));
      } else if (!features.acceleratedCI) {
        refuse(base::Sprintf("%s: accelerated CI is on preneed, whole life, term and endowment lines only in this "
                             "version (an account value product's acceleration is a hook)",
                             a.Name));
      } else if (b.Dividends) {
        refuse(base::Sprintf("%s: accelerated CI on a participating line is not supported in this version (a hook)",
                             a.Name));
      } else if (!lastCI.empty()) {
        refuse(base::Sprintf("%s: a policy takes one accelerated CI rider (it already has %s)", a.Name, lastCI));
      }
      lastCI = a.Name;
    }
    if (r->Kind == "term" && r->Life == "secondary") {
      secondaryRider = true;
      if (terms.Life == nullptr)
        refuse(base::Sprintf("%s is on a secondary life: give rider_life_sex and rider_life_issue_age", a.Name));
    }
    base::Result<assumptions::PolicyRider> pr = r->For(policy);
    if (!pr) {
      errs.push_back(base::Errorf("%s: %w", mp.ID, pr.error()));
      continue;
    }
    rp->riders.push_back(attachedRider{.rider = std::move(*pr), .amount = amount});
  }
  if (terms.Life != nullptr && !secondaryRider)
    refuse("rider_life_sex and rider_life_issue_age are for a term rider on life: secondary, and the record "
           "attaches none");
  if (!errs.empty()) return std::unexpected(base::Join(std::move(errs)));
  QV_TRY(mp.checkSecondaryLife(b));
  for (const attachedRider& ar : rp->riders)
    if (assumptions::Decrement(ar.def().Kind)) rp->ci = &ar;
  return std::shared_ptr<const riderPolicy>(std::move(rp));
}

void newRiderFlows(std::optional<projection::RiderFlows>& out, int64_t n, std::shared_ptr<const riderPolicy> rp) {
  const size_t m = n > 0 ? static_cast<size_t>(n) : 0;
  const size_t k = rp->riders.size();
  const size_t flowCols = riderFlowCols().plainCount();
  const size_t riderCols = riderColumnCols().plainCount();
  out.emplace();
  projection::RiderFlows& f = *out;
  // One allocation for the record: the flow columns, then each rider's.
  auto block = projection::MonthVector::Block((flowCols + k * riderCols) * m);
  size_t at = 0;
  for (const col<projection::RiderFlows>& c : riderFlowCols().entries()) {
    c.get(f) = projection::MonthVector::Window(block, at, m);
    at += m;
  }
  f.ByRider.resize(k);
  for (size_t j = 0; j < k; j++) {
    const attachedRider& ar = rp->riders[j];
    projection::RiderColumns& rc = f.ByRider[j];
    rc.Name = ar.def().Name;
    rc.Kind = ar.def().Kind;
    rc.Secondary = ar.secondary();
    for (const col<projection::RiderColumns>& c : riderColumnCols().entries()) {
      c.get(rc) = projection::MonthVector::Window(block, at, m);
      at += m;
    }
  }
  f.policy = std::move(rp);
}

// ---- the riders after the loop ----

base::Error Engine::applyRiders(CashFlows& cf, const projection::ModelPoint& mp,
                                const assumptions::PolicyBasis& pb) const {
  if (!cf.Riders || cf.Riders->policy == nullptr) return {};
  projection::RiderFlows& rf = *cf.Riders;
  const riderPolicy& rp = *rf.policy;
  const auto n = static_cast<size_t>(std::max<int64_t>(n_, 0));
  const int64_t dur0 = mp.DurationMonths;
  const std::vector<double> base = basePremiums(cf, mp, cfg_.Product);
  const bool cbAll = pb.Chargebacks.has_value() && pb.Chargebacks->Base.text == "all";
  const bool commissionsOnPremium = productTakesCommissionsOnPremium(cfg_.Product);
  const expenseBasis eb = expenseBasisFor(pb);
  const bool exits = rf.exits.size() == n && n > 0;

  for (size_t j = 0; j < rp.riders.size(); j++) {
    const attachedRider& ar = rp.riders[j];
    const assumptions::Rider& def = ar.def();
    const bool secondary = ar.secondary();
    const int64_t issueAge = secondary ? rp.life->IssueAge : mp.IssueAge;
    std::optional<assumptions::ExperienceMortality> secondMortality;
    assumptions::MortalitySchedule schedule;
    if (secondary && !ar.rider.Mortality) {
      base::Outcome<assumptions::ExperienceMortality> m = basis_->MortalityFor(secondPolicy(policyOf(mp), *rp.life));
      if (!m.ok())
        return base::Errorf("%s: riders %s: the secondary life's mortality: %w", mp.ID, def.Name, m.error());
      secondMortality.emplace(std::move(*m));
      secondMortality->ScheduleInto(schedule, issueAge, valYear_);
    }
    base::Result<riderSchedule> sched = newRiderSchedule(mp, def);
    if (!sched) return base::Errorf("%s: riders %s: %w", mp.ID, def.Name, sched.error());
    const double expenseShare = ar.rider.Expense ? *ar.rider.Expense : eb.maintPctPremium;
    // The base's annual premium of a policy year, worked out once per year.
    std::vector<double> annual;
    auto annualPremium = [&](int64_t y) {
      const auto i = static_cast<size_t>(std::max<int64_t>(y, 1));
      if (annual.size() <= i) annual.resize(i + 1, std::nan(""));
      if (std::isnan(annual[i])) {
        double sum = 0;
        for (int64_t m = 12 * (y - 1); m <= 12 * y - 1; m++) {
          const int64_t t = m - dur0;
          if (m < mp.PaidMonths || t < 0 || t >= static_cast<int64_t>(n)) sum += mp.PremiumAt(m, 0);
          else sum += base[static_cast<size_t>(t)];
        }
        annual[i] = sum;
      }
      return annual[i];
    };
    projection::RiderColumns& rc = rf.ByRider[j];
    // The kind's questions, asked once rather than every month.
    const bool term = def.Kind == "term";
    const bool claimCost = def.Kind == "claim_cost";
    const bool accidental = def.Kind == "accidental_death";
    const bool ci = def.Kind == "accelerated_ci";
    const bool onFace = claimCost && def.BenefitBasis == "face";
    const bool onAnnualPremium = claimCost && def.BenefitBasis == "annual_premium";
    const bool deathClaims = assumptions::DeathClaims(def.Kind);
    double survival = 1;
    monthlyRate own{}, accidents{};
    for (size_t t = 0; t < n; t++) {
      const int64_t y = cf.PolicyYear[t];
      double lives = cf.InForce[t];
      double payers = rf.payers(t, lives);
      const int64_t dur = dur0 + static_cast<int64_t>(t);
      double q2 = 0;
      if (secondary) {
        if (secondMortality) {
          q2 = schedule.Month(dur, calYear_[t]).Monthly;
        } else {
          q2 = own.at(pb.Mortality, ar.rider.Mortality->DecrementQ(issueAge, y), dur % 12);
        }
        q2 = std::clamp(q2, 0.0, 1.0);
        lives *= survival;
        payers *= survival;
        survival *= 1 - q2;
      }
      if (!(lives > 0) || !riderCoversMonth(def, dur, issueAge + y - 1)) continue;
      double benefit = ar.amount;
      if (ci) {
        benefit = ar.amount * cf.Face[t];
      } else if (onFace) {
        benefit = cf.Face[t];
      } else if (onAnnualPremium) {
        benefit = annualPremium(y);
      }
      const auto [due, perYear] = sched->due(dur, cf.PremiumDue[t]);
      double premium = 0;
      if (ar.rider.Premium) {
        if (due) premium = ar.rider.Premium->Rate(issueAge, y) * payers / 1000 * benefit / static_cast<double>(perYear);
      } else if (sched->paying(dur)) {
        premium = ar.rider.PremiumPctOfBase * payers * base[t];
      }
      double claim = 0;
      if (term) {
        claim = secondary ? benefit * q2 * lives : benefit * cf.Deaths[t];
      } else if (claimCost) {
        const double cost = ar.rider.ClaimCost ? ar.rider.ClaimCost->Rate(issueAge, y) : 0;
        claim = benefit * payers * cost / 1000 / 12;
      } else if (accidental) {
        const double q = ar.rider.ClaimRate ? ar.rider.ClaimRate->DecrementQ(issueAge, y) : 0;
        claim = benefit * accidents.at(pb.Mortality, q, dur % 12) * lives;
      }
      rc.InForce[t] = lives;
      if (secondary) rc.SecondaryLives[t] = lives;
      rc.Premiums[t] = premium;
      if (!ci) rc.Claims[t] = claim;
      if (deathClaims) {
        cf.DeathBenefits[t] += claim;
        rf.DeathClaims[t] += claim;
      } else {
        rf.Claims[t] += claim;
      }
      if (premium == 0) continue;
      rf.Premiums[t] += premium;
      cf.Premiums[t] += premium;
      double rate = 0;
      if (ar.rider.Commission) rate = *ar.rider.Commission;
      else if (commissionsOnPremium) rate = y <= 1 ? eb.upfrontPctPremium : eb.trailPctPremium.At(y - 1);
      double upfront = 0, trail = 0, acquisition = 0;
      if (y <= 1) {
        upfront = rate * premium;
        acquisition = eb.acqPctFirstYear * premium;
      } else {
        trail = rate * premium;
      }
      const double premiumExpense = expenseShare * premium;
      const double tax = eb.premiumTax * premium;
      projection::ExpenseFlows& x = cf.ExpenseFlows;
      x.Commissions[t] += upfront + trail;
      if (y <= 1) x.CommissionsUpfront[t] += upfront;
      else x.CommissionsTrail[t] += trail;
      x.PremiumExpenses[t] += premiumExpense;
      x.PremiumTax[t] += tax;
      x.AcquisitionExpenses[t] += acquisition;
      x.Expenses[t] += tax + premiumExpense + acquisition;
      if (exits && (y <= 1 || cbAll)) rf.exits[t].paid += upfront + trail;
    }
    if (ci) copyColumn(rc.Claims, rf.CIClaims);
  }
  if (exits) {
    // The rider commissions' chargebacks on the running base per paying policy.
    double perPolicy = 0;
    double last = 0;
    for (size_t t = 0; t < n; t++) {
      const projection::chargebackExits& e = rf.exits[t];
      if (e.payers > 0) perPolicy += e.paid / e.payers;
      cf.ExpenseFlows.CommissionBasePerPolicy[t] += perPolicy;
      cf.ExpenseFlows.CommissionChargebacks[t] += e.onBase * perPolicy + e.onLast * last;
      last = perPolicy;
    }
  }
  return {};
}

bool Engine::HasAttachedTermRider(const projection::ModelPoint& mp, const assumptions::PolicyBasis& pb) const {
  if (mp.Riders.Attached.empty()) return false;
  projection::ModelPoint copy = mp;
  if (setDurations(copy) || copy.PolicyCount <= 0) return false;
  const int64_t d = std::max<int64_t>(copy.DurationMonths, 0);
  base::Result<std::shared_ptr<const riderPolicy>> rp = newRiderPolicy(copy, pb);
  if (!rp || *rp == nullptr) return false;
  for (const attachedRider& ar : (*rp)->riders) {
    if (ar.def().Kind != "term") continue;
    const int64_t age = ar.secondary() ? (*rp)->life->IssueAge : copy.IssueAge;
    if (riderCoversMonth(ar.def(), d, age + d / 12)) return true;
  }
  return false;
}

// ---- the group sums ----

void addRiders(Aggregate& g, const CashFlows& cf) {
  if (!cf.Riders) return;
  if (!g.Riders) {
    g.Riders.emplace();
    riderAggCols().alloc(*g.Riders, static_cast<int64_t>(g.Len()));
  }
  RiderAggregate& a = *g.Riders;
  const projection::RiderFlows& f = *cf.Riders;
  addColumn(a.Premiums, f.Premiums, "Premiums");
  addColumn(a.DeathClaims, f.DeathClaims, "DeathClaims");
  addColumn(a.Claims, f.Claims, "Claims");
  addColumn(a.CIClaims, f.CIClaims, "CIClaims");
  addColumn(a.ResidualInForce, f.ResidualInForce, "ResidualInForce");
  addColumn(a.ResidualDeathBenefits, f.ResidualDeathBenefits, "ResidualDeathBenefits");
  const MonthVector& dPrem = discountAt(cf, cf.Timing.Premiums);
  const MonthVector& dDeath = discountAt(cf, cf.Timing.DeathBenefits);
  for (size_t t = 0; t < f.Premiums.size() && t < dPrem.size() && t < dDeath.size(); t++) {
    a.PVPremiums += f.Premiums[t] * dPrem[t];
    a.PVDeathClaims += f.DeathClaims[t] * dDeath[t];
    a.PVClaims += f.Claims[t] * dDeath[t];
  }
}

void mergeRiders(Aggregate& g, const std::optional<RiderAggregate>& o) {
  if (!o) return;
  if (!g.Riders) {
    g.Riders.emplace();
    riderAggCols().alloc(*g.Riders, static_cast<int64_t>(g.Len()));
  }
  riderAggCols().add(*g.Riders, *o);
  g.Riders->PVPremiums += o->PVPremiums;
  g.Riders->PVDeathClaims += o->PVDeathClaims;
  g.Riders->PVClaims += o->PVClaims;
}

// ---- accelerated critical illness ----

void ciStep::start(const attachedRider& r, projection::RiderFlows& f) {
  *this = ciStep{};
  rider = &r;
  out = &f;
}

double ciStep::incidence(const assumptions::PolicyBasis& pb, int64_t dur, int64_t issueAge, int64_t y) const {
  const assumptions::Rider& def = rider->def();
  if (def.TermYears > 0 && dur >= def.TermYears * 12) return 0;
  if (def.ToAge > 0 && issueAge + y - 1 >= def.ToAge) return 0;
  if (!rider->rider.Incidence) return 0;
  const double annual = std::clamp(rider->rider.Incidence->Rate(issueAge, y), 0.0, 1.0);
  return rate.at(pb.Mortality, annual, dur % 12);
}

double ciClaimants(ciStep* s, const assumptions::PolicyBasis& pb, int64_t dur, int64_t issueAge, int64_t y,
                   double lives, double qm) {
  if (s == nullptr) return 0;
  s->resDeaths = s->resLives * qm;
  s->resStart = s->resLives;
  s->joined = 0;
  s->ended = 0;
  s->claimed = 0;
  if (qm >= 1) return 0;
  s->claimed = s->incidence(pb, dur, issueAge, y) * (lives - qm * lives);
  return s->claimed;
}

std::pair<double, double> ciMaintained(const ciStep* s, double maintained, double premiums, bool due, double modal) {
  if (s == nullptr) return {maintained, premiums};
  if (due && s->rider->def().PremiumsContinue) premiums += (1 - s->share()) * s->resLives * modal;
  return {maintained + s->resLives, premiums};
}

void ciMonth(ciStep* s, projection::CashFlows& cf, size_t t, double claimants, double benefit) {
  if (s == nullptr) return;
  projection::RiderFlows& f = *s->out;
  f.CIIncidence[t] = claimants;
  const double claim = s->share() * claimants * benefit;
  f.CIClaims[t] = claim;
  f.Claims[t] += claim;
  f.ResidualInForce[t] = s->resLives;
  const double residual = (1 - s->share()) * s->resDeaths * benefit;
  f.ResidualDeathBenefits[t] = residual;
  cf.DeathBenefits[t] += residual;
}

double ciLeave(ciStep* s, double lives, double claimants) {
  if (s == nullptr) return lives;
  s->resLives -= s->resDeaths;
  lives -= claimants;
  if (s->residualFace()) {
    s->resLives += claimants;
    s->joined = claimants;
  }
  return lives;
}

double ciResidual(const ciStep* s) { return s == nullptr ? 0 : s->resLives; }

std::pair<double, double> ciEndowed(ciStep* s, double maturing) {
  if (s == nullptr) return {maturing, maturing};
  const std::pair<double, double> r{(1 - s->share()) * s->resLives + maturing, s->resLives + maturing};
  s->ended = s->resLives;
  s->resLives = 0;
  return r;
}

double ciExpired(ciStep* s, double expiring) {
  if (s == nullptr) return expiring;
  const double paid = (1 - s->share()) * s->resLives + expiring;
  s->ended = s->resLives;
  s->resLives = 0;
  return paid;
}

double ciCashValueInForce(const ciStep* s, double inForce, double cashValue) {
  if (s == nullptr) return inForce;
  return inForce + (1 - s->share()) * s->resLives * cashValue;
}

}  // namespace quorvelin::engine
