#include "products/traditional/eti.h"

#include "assumptions/varying/select_ultimate.h"
#include "base/format.h"
#include "engine/aggregate.h"
#include "engine/colset.h"
#include "engine/columns.h"
#include "engine/engine.h"
#include "engine/project.h"

namespace quorvelin::engine {

double etiPolicy::pattern(double face) const { return face0 > 0 ? face / face0 : 1; }

void etiPolicy::add(const etiGroup& g) {
  for (etiGroup& h : groups) {
    if (h.expiry == g.expiry) {
      h.lives += g.lives;
      h.amount += g.amount;
      h.endow += g.endow;
      return;
    }
  }
  groups.push_back(g);
}

double etiPolicy::value(const etiGroup& g, int64_t k) const {
  const double term = k < g.expiry ? vals->TermNSP(k, g.expiry - k) * g.amount : 0;
  const double endow = g.endow > 0 && k <= vals->End() ? vals->EndowmentNSP(k) * g.endow : 0;
  return term + endow;
}

double etiPolicy::inForce() const {
  double l = 0;
  for (const etiGroup& g : groups) l += g.lives;
  return l;
}

double etiPolicy::buy(int64_t dur, int64_t k, double L, double C, double face, double loan) {
  if (L <= 0 || C <= 0) return 0;
  const double cover = fullFace ? face : face - loan;
  const int64_t end = vals->End();
  if (cover <= 0 || k >= end) return 0;
  const double A = cover / pattern(face);
  const double x = C / A;
  const int64_t n = end - k;
  const double a = vals->TermNSP(k, n);
  int64_t months = n;
  double E = 0;
  if (x > a) {
    const double e = vals->EndowmentNSP(k);
    if (e > 0) {
      E = (x - a) / e * A;
      if (capped && E > face) {
        cappedElect += L;
        unused += e * (E - face) * L;
        E = face;
      }
    }
  } else if (0.999999999999 * a > x) {
    // The first m whose price exceeds the cash value; one month less is bought.
    int64_t lo = 0;
    int64_t hi = n;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (vals->TermNSP(k, mid) > x) hi = mid;
      else lo = mid + 1;
    }
    months = lo - 1;
    if (months < 0) months = 0;
  }
  const int64_t expiry = k + months;
  if (expiry <= dur + 1 && E == 0) return 0;
  add({.expiry = expiry, .lives = L, .amount = A * L, .endow = E * L});
  if (E > face) aboveFace += L;
  return L;
}

base::Result<bool> newETIPolicy(etiPolicy& p, const ModelPoint& mp, const assumptions::PolicyBasis& pb,
                                const projection::NonforfeitureSchedule& nf, projection::CashFlows& cf, int64_t n,
                                int64_t rollAt, bool participating) {
  const projection::ETIStatus* status = mp.Traditional.ETI.get();
  if (pb.ETIElection <= 0) {
    if (status != nullptr)
      return base::Errorf("%s: eti_amount: a record on extended term needs a line with eti_election above 0", mp.ID);
    return false;
  }
  if (participating) return base::Errorf("%s: eti_election is not available on a participating line yet", mp.ID);
  if (nf.ETI == nullptr)
    return base::Errorf("%s: eti_election needs a nonforfeiture basis that gives extended term values", mp.ID);
  p.vals = nf.ETI;
  p.election = pb.ETIElection;
  p.fullFace = pb.ETIAmount == "face";
  p.scalar = pb.ETIMortalityScalar;
  p.face0 = mp.Face;
  p.groups.clear();
  p.rollAt = rollAt;
  p.aboveFace = 0;
  p.cappedElect = 0;
  p.unused = 0;
  const auto* cap = dynamic_cast<const projection::PureEndowmentCap*>(nf.ETI.get());
  p.capped = cap != nullptr && cap->CapsPureEndowment();
  if (!cf.ETI || static_cast<int64_t>(cf.ETI->InForce.size()) != n) {
    cf.ETI.emplace();
    etiFlowCols().allocBlock(*cf.ETI, n);
  } else {
    etiFlowCols().clear(*cf.ETI);
  }
  cf.ETI->Rolled.clear();
  cf.ETI->RolledMonth = 0;
  cf.ETI->lapseBeforePremium = pb.LapseBeforePremium;
  p.out = &*cf.ETI;
  if (status != nullptr) {
    if (mp.DurationMonths >= status->ExpiryMonth)
      return base::Errorf("%s: eti_expiry_month %d is not after the policy month at the valuation date (%d)", mp.ID,
                          status->ExpiryMonth, mp.DurationMonths);
    const double r = p.pattern(mp.FaceAt(mp.DurationMonths));
    p.add({.expiry = status->ExpiryMonth,
           .lives = mp.PolicyCount,
           .amount = status->Amount * mp.PolicyCount / r,
           .endow = status->Endowment * mp.PolicyCount});
  }
  return true;
}

double etiBaseLives(const etiPolicy* p, const ModelPoint& mp) {
  return p != nullptr && mp.Traditional.ETI != nullptr ? 0 : mp.PolicyCount;
}

etiMonth etiStepOn(etiPolicy& step, int64_t t, int64_t dur, const assumptions::ExperienceMortality& m, double face,
                   double q, double qm, double w, double tau) {
  etiMonth r;
  etiPolicy* p = &step;
  const double ratio = p->pattern(face);
  double qme = qm;
  if (p->scalar != 1) qme = m.MonthlyQ(assumptions::SelectUltimateTable::ScaledQ(q, p->scalar), dur % 12);
  projection::ETIFlows& out = *p->out;
  const auto k = static_cast<size_t>(t);
  if (t == p->rollAt && t > 0) {
    out.RolledMonth = t;
    for (const etiGroup& g : p->groups)
      out.Rolled.push_back({.ExpiryMonth = g.expiry, .Lives = g.lives, .Amount = g.amount, .Endowment = g.endow});
  }
  out.InForce[k] = 0;
  out.AmountInForce[k] = 0;
  out.Deaths[k] = 0;
  out.Expiries[k] = 0;
  const double share = w * (1 - qme);
  const double stay = (1 - w) * (1 - qme);
  size_t kept = 0;
  for (size_t i = 0; i < p->groups.size(); i++) {
    etiGroup g = p->groups[i];
    out.InForce[k] += g.lives;
    out.AmountInForce[k] += g.amount * ratio;
    out.Deaths[k] += g.lives * qme;
    r.deathBenefits += g.amount * ratio * qme;
    r.livesAtStart += g.lives;
    if (share > 0) r.surrenderValue += (p->value(g, dur) * (1 - tau) + p->value(g, dur + 1) * tau) * share;
    g.lives *= stay;
    g.amount *= stay;
    g.endow *= stay;
    if (g.expiry > dur + 1) {
      p->groups[kept++] = g;
    } else {
      out.Expiries[k] += g.lives;
      r.maturing += g.endow;
    }
  }
  p->groups.resize(kept);
  return r;
}

std::pair<int64_t, bool> etiPurchaseMonth(int64_t dur, int64_t payYears, bool single, bool beforePremium) {
  const int64_t k = beforePremium ? dur : dur + 1;
  return {k, !single && k < payYears * 12};
}

double etiElecting(etiPolicy* p, int64_t dur, int64_t payYears, bool single, bool beforePremium, double lapses,
                   double netCashValue, double face, double loan) {
  if (p == nullptr) return 0;
  const auto [k, allowed] = etiPurchaseMonth(dur, payYears, single, beforePremium);
  if (!allowed) return 0;
  return p->buy(dur, k, lapses * p->election, netCashValue, face, loan);
}

void etiElected(etiPolicy* p, int64_t t, double lives) {
  if (p == nullptr) return;
  p->out->Elections[static_cast<size_t>(t)] = lives;
}

void etiMature(const etiPolicy* p, projection::CashFlows& cf, int64_t t, double maturing) {
  if (p == nullptr || maturing == 0) return;
  const auto k = static_cast<size_t>(t);
  cf.Maturities[k] += maturing;
  cf.Surrenders[k] += maturing;
}

double etiCashValueInForce(const etiPolicy* p, int64_t dur) {
  if (p == nullptr) return 0;
  double v = 0;
  for (const etiGroup& g : p->groups) v += p->value(g, dur + 1);
  return v;
}

bool Engine::CanElectExtendedTerm(const ModelPoint& mp, const assumptions::PolicyBasis& pb) const {
  if (pb.ETIElection <= 0 || !mp.PeriodicPremiums()) return false;
  ModelPoint m = mp;
  if (setDurations(m)) return false;
  if (!m.Premium && pb.Premium) m.Premium = patternOf(*pb.Premium);
  return m.canElectExtendedTerm(pb.LapseBeforePremium);
}

const colSet<ETIAggregate>& etiAggCols() {
  using E = ETIAggregate;
  static const colSet<E> s({QV_COL(E, Elections), QV_COL(E, InForce), QV_COL(E, AmountInForce), QV_COL(E, Deaths),
                            QV_COL(E, Expiries)});
  return s;
}

void addETI(Aggregate& g, const projection::CashFlows& cf, const Summary& s) {
  if (!cf.ETI) return;
  if (!g.ETI) {
    g.ETI.emplace();
    etiAggCols().alloc(*g.ETI, static_cast<int64_t>(g.Len()));
  }
  ETIAggregate& e = *g.ETI;
  addColumn(e.Elections, cf.ETI->Elections, "Elections");
  addColumn(e.InForce, cf.ETI->InForce, "InForce");
  addColumn(e.AmountInForce, cf.ETI->AmountInForce, "AmountInForce");
  addColumn(e.Deaths, cf.ETI->Deaths, "Deaths");
  addColumn(e.Expiries, cf.ETI->Expiries, "Expiries");
  e.EndInForce += s.EndETIInForce;
}

void mergeETI(Aggregate& g, const std::optional<ETIAggregate>& o) {
  if (!o) return;
  if (!g.ETI) {
    g.ETI.emplace();
    etiAggCols().alloc(*g.ETI, static_cast<int64_t>(g.Len()));
  }
  etiAggCols().add(*g.ETI, *o);
  g.ETI->EndInForce += o->EndInForce;
}

}  // namespace quorvelin::engine
