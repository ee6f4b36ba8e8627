#include "assumptions/mortality/experience_mortality.h"

#include <cmath>

#include "base/mathx.h"
#include "base/strings.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

std::string String(MonthlyMethod m) { return m == MonthlyMethod::UDD ? "udd" : "exponential"; }

base::Result<MonthlyMethod> parseMonthlyMethod(std::string_view key, std::string_view text) {
  const std::string w = base::ToLower(base::TrimSpace(text));
  if (w == "udd") return MonthlyMethod::UDD;
  if (w == "exponential" || w == "constant_force") return MonthlyMethod::Exponential;
  return yamlx::ChoiceError(key, text, {"exponential", "udd"});
}

double UDDMonthly(double q, int64_t j) {
  const double d = 12 - static_cast<double>(j) * q;
  if (d > 0) return base::Min(1, q / d);
  return 1;
}

MortalityRate ExperienceMortality::Qx(int64_t x, int64_t t, int64_t y, int64_t v) const {
  MortalityRate r;
  r.Table = Table.Qx(x, t);
  r.Scalar = Scalar;
  r.Improvement = Improvement.Factor(x + t - 1, y, v);
  r.Additive = Additive;
  r.Q = base::Max(0, base::Min(1, ((Scalar * r.Table) * r.Improvement) + Additive));
  if (r.Table >= 1 || Table.pastLastAge(x, t)) r.Q = 1;
  return r;
}

int64_t ExperienceMortality::LastAttainableAge(int64_t x) const {
  const int64_t last = Table.LastAge();
  for (int64_t t = 1; x + t - 1 < last; t++) {
    const double q = Table.Qx(x, t);
    if (q >= 1 || q * Scalar + Additive >= 1) return x + t - 1;
  }
  return last;
}

double ExperienceMortality::MonthlyQ(double q, int64_t j) const {
  if (Monthly == MonthlyMethod::UDD) return UDDMonthly(q, j);
  return 1 - std::pow(1 - q, 1.0 / 12);
}

MortalitySchedule ExperienceMortality::Schedule(int64_t x, int64_t v) const {
  MortalitySchedule s;
  ScheduleInto(s, x, v);
  return s;
}

void ExperienceMortality::ScheduleInto(MortalitySchedule& s, int64_t x, int64_t v) const {
  ExperienceMortality held = std::move(s.m);
  held = *this;  // into the storage the earlier policy's copy left
  s = MortalitySchedule{};
  s.m = std::move(held);
  s.issueAge = x;
  s.valYear = v;
  s.byCalendarYear = !Improvement.IsZero() && Improvement.Type != ImprovementType::Static;
}

mortalityRebuild rebuildPlainMortality(const ExperienceMortality& m, int64_t issueAge, int64_t valYear, int64_t pm,
                                       int64_t y, int64_t /*ratedYears*/) {
  const int64_t years = base::FloorDiv(pm, 12);
  mortalityRebuild r;
  r.rate = m.Qx(issueAge, years + 1, y, valYear);
  r.monthly = m.MonthlyQ(r.rate.Q, base::FloorMod(pm, 12));
  r.first = years * 12;
  r.next = r.first + 12;
  return r;
}

void MortalitySchedule::month(int64_t pm, int64_t y) {
  if (pm < rateFrom || pm >= rateNext || (y != calendarYear && byCalendarYear)) {
    rateFrom = pm;
    mortalityRebuild r = rebuild(m, issueAge, valYear, pm, y, ratedYears);
    rate = r.rate;
    monthly = r.monthly;
    first = r.first;
    rateNext = r.next;
  }
  calendarYear = y;
  from = rateFrom;
  span = static_cast<uint64_t>(rateNext - rateFrom);
  if (m.Monthly == MonthlyMethod::UDD) {
    monthly = m.MonthlyQ(rate.Q, base::FloorMod(pm - first, 12));
    from = pm;
    span = 1;
  }
}

}  // namespace quorvelin::assumptions
