#include "products/traditional/plt.h"

#include "assumptions/basis/basis.h"
#include "assumptions/blocks/post_level_term.h"
#include "base/format.h"
#include "base/mathx.h"
#include "engine/engine.h"
#include "modelpoint/post_level_term_checks.h"

namespace quorvelin::engine {

bool pltPolicy::readsSelect() const { return method != "flat_multiple" && effectiveness > 0; }

double pltPolicy::multiple(int64_t y) const {
  if (multiples.empty()) return 1;
  for (size_t i = 0; i < multiples.size(); i++) {
    if (static_cast<int64_t>(i) == y) return multiples[i];
    if (multiples[i] == 1) return 1;
  }
  return multiples.back();
}

std::pair<double, double> pltPolicy::deteriorate(double q, int64_t dur, int64_t calYear) const {
  if (q >= 1) return {q, 1};
  const int64_t y = (dur - levelMonths) / 12;
  double d = q;
  if (method == "cohort") {
    if (y >= 0 && y < static_cast<int64_t>(cohort.size())) {
      double extra = 0;
      for (const reverters& g : cohort[static_cast<size_t>(y)]) {
        const double s = g.sched->Month(dur - g.from, calYear).Rate.Q;
        extra += g.ratio * base::Max(0, q - s);
      }
      d = q + extra;
    }
    d = base::Min(1, d);
  } else if (method == "flat_multiple") {
    d = base::Min(1, multiple(y) * q);
  } else if (selectSched) {
    const double s = selectSched->Month(dur - levelMonths, calYear).Rate.Q;
    d = assumptions::DeterioratedQ(q, s, shock, effectiveness);
  }
  return {d, q > 0 ? d / q : 1};
}

std::tuple<assumptions::MortalityRate, double, double> pltRates(const pltPolicy* p, assumptions::MortalityRate rate,
                                                                double qm, int64_t dur, int64_t calYear,
                                                                const assumptions::ExperienceMortality& m) {
  if (p == nullptr || dur < p->levelMonths) return {rate, qm, 1};
  const auto [q, factor] = p->deteriorate(rate.Q, dur, calYear);
  rate.Q = q;
  return {rate, m.MonthlyQ(q, dur % 12), factor};
}

base::Error pltPolicy::buildCohort(const ModelPoint& mp, const assumptions::PolicyBasis& pb, int64_t valYear,
                                   const calendarYearFn& calYear, const newlySelectFn& newlySelect) {
  const int64_t endMonths = (mp.Traditional.PLTToAge - mp.IssueAge) * 12;
  const int64_t years = endMonths > levelMonths ? (endMonths - levelMonths) / 12 : 0;
  cohort.assign(static_cast<size_t>(years), {});
  std::vector<reverters> groups;
  if (shock > 0 && shock < 1 && effectiveness > 0 && selectSched)
    groups.push_back({.ratio = effectiveness * shock / (1 - shock), .from = levelMonths, .sched = selectSched});
  assumptions::MortalitySchedule base = pb.Mortality.Schedule(mp.IssueAge, valYear);
  std::vector<double> surv;
  for (int64_t i = 0; i < years; i++) {
    const auto at = static_cast<size_t>(i);
    cohort[at] = groups;
    double persist = 1;
    surv.assign(groups.size(), 1);
    for (int64_t m = levelMonths + 12 * i; m < levelMonths + 12 * i + 12; m++) {
      const int64_t cy = calYear(m);
      const assumptions::MonthlyMortality mm = base.Month(m, cy);
      const auto [rate, qm, factor] = pltRates(this, mm.Rate, mm.Monthly, m, cy, pb.Mortality);
      persist *= 1 - qm;
      for (size_t g = 0; g < groups.size(); g++) surv[g] *= 1 - groups[g].sched->Month(m - groups[g].from, cy).Monthly;
    }
    if (persist <= 0) {
      for (size_t j = at + 1; j < cohort.size(); j++) cohort[j] = cohort[at];
      return {};
    }
    for (size_t g = 0; g < groups.size(); g++) groups[g].ratio *= surv[g] / persist;
    const int64_t e = levelMonths + 12 * i + 12;
    if (e >= endMonths) continue;
    const double w = pb.Lapse.Wx((levelMonths + 12 * i) / 12 + 1).W;
    double keep = 1;
    const assumptions::RepeatingVector& ref = pb.PLT->ExcessLapseReference;
    if (!ref.empty()) {
      const double r = ref.At(i + 2);  // post-level year i + 1
      if (w > r) keep = (1 - w) / (1 - r);
    }
    const auto [ratio, first] = mp.premiumJump(e);
    if (ratio > 0 && !first) keep *= 1 - assumptions::ShockAt(pb.Lapse.Shock.get(), false, ratio, w);
    if (keep > 0 && keep < 1) {
      for (reverters& g : groups) g.ratio /= keep;
      if (effectiveness > 0) {
        QV_ASSIGN_OR_RETURN(assumptions::MortalitySchedule s, newlySelect(e / 12 + mp.IssueAge));
        groups.push_back({.ratio = (1 - keep) * effectiveness / keep,
                          .from = e,
                          .sched = std::make_shared<assumptions::MortalitySchedule>(std::move(s))});
      }
    }
  }
  return {};
}

base::Result<pltPolicy> newPLTPolicy(ModelPoint& mp, const assumptions::PolicyBasis& pb, int64_t valYear,
                                     const calendarYearFn& calYear, const newlySelectFn& newlySelect) {
  if (pb.PLT == nullptr) return base::Errorf("%s: plt_to_age is set but the basis has no post_level_term assumptions", mp.ID);
  const assumptions::PolicyPLT& b = *pb.PLT;
  pltPolicy p;
  p.levelMonths = mp.CoverageMonths();
  p.effectiveness = b.DeteriorationEffectiveness;
  p.method = b.Method;
  p.multiples = b.FlatMultiple.values();
  p.ageAtJump = p.levelMonths / 12 + mp.IssueAge;
  const int64_t first = b.ART.StartAge;
  const int64_t last = b.ART.StartAge + static_cast<int64_t>(b.ART.Rates.size()) - 1;
  const int64_t lastAge = mp.Traditional.PLTToAge - 1;
  if (first > p.ageAtJump || last < lastAge)
    return base::Errorf("%s: ART rates cover ages %d-%d, but post-level term runs from age %d to %d", mp.ID, first,
                        last, p.ageAtJump, lastAge);
  if (p.readsSelect()) {
    if (pb.Mortality.Table.SelectPeriod == 0)
      return base::Errorf("%s: %w", mp.ID, assumptions::ErrDeteriorationNeedsSelect);
    QV_ASSIGN_OR_RETURN(assumptions::MortalitySchedule s, newlySelect(p.ageAtJump));
    p.selectSched = std::make_shared<assumptions::MortalitySchedule>(std::move(s));
  }
  mp.setARTPremiums(b);
  if (b.JumpBasis == "per_1000_excluding_fee") {
    const double level = mp.levelAnnualOnAnnualMode();
    if (!(level > b.LevelFee))
      return base::Errorf(
          "%s: the level policy fee %v must be below the level annual premium %v for jump_ratio_basis "
          "per_1000_excluding_fee",
          mp.ID, b.LevelFee, level);
  }
  p.jumpRatio = mp.premiumJump(p.levelMonths).first;
  const double w = pb.Lapse.Wx(p.levelMonths / 12).W;
  p.shock = assumptions::ShockAt(pb.Lapse.Shock.get(), true, p.jumpRatio, w);
  if (p.method == "cohort") QV_TRY(p.buildCohort(mp, pb, valYear, calYear, newlySelect));
  return p;
}

newlySelectFn newlySelect(const Engine& e, const ModelPoint& mp) {
  return [&e, &mp](int64_t age) -> base::Result<assumptions::MortalitySchedule> {
    assumptions::Policy p = e.policyOf(mp);
    p.IssueAge = static_cast<int>(age);
    base::Outcome<assumptions::ExperienceMortality> m = e.GetBasis().MortalityFor(p);
    if (!m.ok()) return base::Errorf("%s: mortality of lives newly select at age %d: %w", mp.ID, age, m.error());
    if (base::Error bad = projection::newlySelectTable(&m.value().Table, age))
      return base::Errorf("%s: mortality of lives newly select at age %d: %w", mp.ID, age, bad);
    return m.value().Schedule(age, e.valYear());
  };
}

std::pair<double, double> pltShockLapse(const pltPolicy* p, const ModelPoint& mp, const assumptions::LapseSchedule& l,
                                        int64_t dur, double left) {
  if (p == nullptr) return {0, 0};
  const auto [ratio, first] = mp.premiumJump(dur + 1);
  if (!(ratio > 0)) return {0, 0};
  return {ratio, left * l.Shock(first, ratio)};
}

void pltWrite(const pltPolicy* p, CashFlows& cf, int64_t t, double ratio, double shock) {
  if (p == nullptr) return;
  const auto k = static_cast<size_t>(t);
  cf.JumpRatio[k] = ratio;
  cf.ShockLapses[k] = shock;
}

}  // namespace quorvelin::engine
