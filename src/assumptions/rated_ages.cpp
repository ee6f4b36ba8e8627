#include "assumptions/rated_ages.h"

#include <algorithm>
#include <cmath>

#include "base/mathx.h"

namespace quorvelin::assumptions {

base::Error Validate(const std::optional<RatedAgeGradeOff>& g) {
  if (!g || (0 <= g->StartAge && g->StartAge < g->EndAge && g->EndAge <= 120)) return {};
  return base::New("mortality.rated_age_grade_off needs 0 <= start_age < end_age <= 120");
}

ratedAge RatedAgeAt(int64_t issueAge, int64_t ratedYears, int64_t pm, const RatedAgeGradeOff* g) {
  const int64_t r = std::max<int64_t>(ratedYears, 0);
  const int64_t m = 12 * issueAge + std::max<int64_t>(pm, 0);
  ratedAge out;
  out.remaining = static_cast<double>(r);
  if (g != nullptr) {
    const int64_t s = 12 * g->StartAge, e = 12 * g->EndAge, d = g->EndAge - g->StartAge;
    if (m > s) out.remaining = static_cast<double>(r * std::max<int64_t>(e - m, 0)) / static_cast<double>(12 * d);
    if (s < m && m < e) {
      out.age = base::FloorDiv(d * m + r * (e - m), 12 * d);
      return out;
    }
  }
  out.age = static_cast<int64_t>(std::floor(static_cast<double>(m) / 12 + out.remaining));
  return out;
}

void ratedAgeWindow::set(int64_t pm) {
  if (first <= pm && pm < next) return;
  const auto ageAt = [&](int64_t k) { return RatedAgeAt(issueAge, ratedYears, k, grade).age; };
  age = ageAt(pm);
  first = pm;
  next = pm + 1;
  while (first > 0 && ageAt(first - 1) == age) first--;
  while (ageAt(next) == age) next++;
}

mortalityRebuild rebuildGradedMortality(const ExperienceMortality& m, int64_t issueAge, int64_t valYear, int64_t pm,
                                        int64_t y, int64_t ratedYears) {
  ratedAgeWindow w{.issueAge = issueAge,
                   .ratedYears = ratedYears,
                   .grade = m.RatedAgeGradeOff ? &*m.RatedAgeGradeOff : nullptr};
  w.set(pm);
  const int64_t years = base::FloorDiv(pm, 12);
  mortalityRebuild r;
  r.rate = m.Qx(w.age - years, years + 1, y, valYear);
  r.monthly = m.MonthlyQ(r.rate.Q, base::FloorMod(pm - w.first, 12));
  r.first = w.first;
  r.next = std::min(w.next, years * 12 + 12);
  return r;
}

MortalitySchedule ExperienceMortality::RatedSchedule(int64_t x, int64_t ratedYears, int64_t v) const {
  if (ratedYears <= 0) return Schedule(x, v);
  if (RatedAgeGradeOff) {
    MortalitySchedule s = Schedule(x, v);
    s.rebuild = rebuildGradedMortality;
    s.ratedYears = ratedYears;
    return s;
  }
  ExperienceMortality plain = *this;
  plain.RatedAgeGradeOff.reset();
  return plain.Schedule(x + ratedYears, v);
}

base::Error ExperienceMortality::CheckRatedIssueAge(int64_t x, int64_t ratedYears) const {
  if (ratedYears <= 0) return {};
  base::Result<double> q = Table.QxStrict(x + ratedYears, 1);
  if (!q) return q.error();
  return {};
}

}  // namespace quorvelin::assumptions
