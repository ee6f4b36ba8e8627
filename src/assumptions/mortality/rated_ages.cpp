#include "assumptions/mortality/rated_ages.h"

#include <algorithm>
#include <cmath>

#include "base/mathx.h"

namespace quorvelin::assumptions {

base::Error Validate(const std::optional<RatedAgeGradeOff>& g) {
  if (!g || (0 <= g->StartAge && g->StartAge < g->EndAge && g->EndAge <= 120)) return {};
  return base::New("mortality.rated_age_grade_off needs 0 <= start_age < end_age <= 120");
}

namespace {
constexpr std::string_view gradeOffLabel = "mortality.rated_age_grade_off";

bool wholeAge(double x) { return std::isfinite(x) && x == std::trunc(x); }
}  // namespace

base::Outcome<std::optional<RatedAgeGrading>> build(const std::optional<ratedAgeGradeOffFile>& f) {
  using out = base::Outcome<std::optional<RatedAgeGrading>>;
  if (!f) return out(std::optional<RatedAgeGrading>());
  if (!f->StartAge.IsSet() || !f->EndAge.IsSet())
    return out(std::optional<RatedAgeGrading>(),
               base::Errorf("%s needs both start_age and end_age", gradeOffLabel));
  RatedAgeGrading g;
  g.StartAge = f->StartAge.Named("mortality.rated_age_grade_off.start_age");
  g.EndAge = f->EndAge.Named("mortality.rated_age_grade_off.end_age");
  if (g.StartAge.IsFlat() && g.EndAge.IsFlat()) {
    const double s = g.StartAge.rules->front().value, e = g.EndAge.rules->front().value;
    if (!wholeAge(s) || !wholeAge(e) || s < 0 || e > 120 || s >= e)
      return out(std::optional<RatedAgeGrading>(),
                 base::Errorf("%s needs whole ages with 0 <= start_age < end_age <= 120", gradeOffLabel));
    g.flat = RatedAgeGradeOff{static_cast<int64_t>(s), static_cast<int64_t>(e)};
    return out(std::optional<RatedAgeGrading>(std::move(g)));
  }
  const auto check = [](const double& x) -> base::Error {
    if (wholeAge(x) && x >= 0 && x <= 120) return {};
    return base::Errorf("%s needs whole ages with 0 <= start_age < end_age <= 120 (%v)", gradeOffLabel, x);
  };
  std::vector<base::Error> errs = g.StartAge.Validate(check);
  for (base::Error& e : g.EndAge.Validate(check)) errs.push_back(std::move(e));
  return out(std::optional<RatedAgeGrading>(std::move(g)), base::Join(std::move(errs)));
}

base::Result<std::optional<RatedAgeGradeOff>> RatedAgeGrading::For(const Policy& p) const {
  if (flat) return flat;
  base::Result<int64_t> s = yearFor(StartAge, p), e = yearFor(EndAge, p);
  if (!s || !e) {
    std::vector<base::Error> errs;
    if (!s) errs.push_back(s.error());
    if (!e) errs.push_back(e.error());
    return base::Join(std::move(errs));
  }
  const RatedAgeGradeOff g{*s, *e};
  if (base::Error err = Validate(g))
    return base::Errorf("%w (start_age %d, end_age %d for this policy)", err, g.StartAge, g.EndAge);
  return std::optional<RatedAgeGradeOff>(g);
}

base::Error Validate(const std::optional<RatedAgeGrading>& g) {
  if (!g || !g->flat) return {};
  return Validate(g->flat);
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
