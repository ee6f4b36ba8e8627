// A policy's experience mortality and its monthly schedule.
//
// ExperienceMortality is the mortality of a basis resolved for one policy:
// a table already bound to the policy, a scalar, an additive, an
// improvement already specialised to the policy's sex, how an annual rate
// becomes monthly, and the grade-off of a rated age. Its annual rate is
//
//   Q = ((Scalar × table rate) × improvement factor) + Additive, held within 0 and 1,
//
// and 1 whenever the table rate is 1 or more or the policy is past the
// table's last age.
//
// A projection asks a schedule for the rates of every projected month:
//
//   MortalitySchedule s = m.Schedule(issueAge, valuationYear);
//   for (int64_t k = 0; k < months; k++) {
//     MonthlyMortality r = s.Month(duration + k, calendarYearOf(k));  // r.Rate.Q, r.Monthly
//   }
//
// The annual rate is cached from the month it was built to the next policy
// anniversary (under generational improvement, also to a change of calendar
// year), so a cached month is a comparison and a copy; a rebuild is one
// table lookup and one improvement factor, with no allocation. A schedule
// belongs to the one task that projects its policy; the tables and scales
// it refers to are shared read-only.
//
// Nothing here fails on a resolved mortality: the table must be neither
// keyed nor unbound (its Qx throws base::InternalError otherwise) and the
// improvement not sex-distinct (Factor throws).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "assumptions/mortality/improvement.h"
#include "assumptions/varying/select_ultimate.h"
#include "base/error.h"

namespace quorvelin::assumptions {

enum class MonthlyMethod : uint8_t { Exponential = 0, UDD = 1 };

// "exponential" or "udd".
std::string String(MonthlyMethod m);

// The text trimmed and lower-cased: "udd"; "exponential" or
// "constant_force". Anything else "%s %q must be exponential or udd".
base::Result<MonthlyMethod> parseMonthlyMethod(std::string_view key, std::string_view text);

// The ages over which rated years grade off to none.
struct RatedAgeGradeOff {
  int64_t StartAge = 0;
  int64_t EndAge = 0;

  friend bool operator==(const RatedAgeGradeOff&, const RatedAgeGradeOff&) = default;
};

// One annual rate with its parts.
struct MortalityRate {
  double Table = 0;
  double Scalar = 0;
  double Improvement = 0;
  double Additive = 0;
  double Q = 0;

  friend bool operator==(const MortalityRate&, const MortalityRate&) = default;
};

// The rate under uniform distribution of deaths of month j (0 to 11) of a
// year whose annual rate is q: q ÷ (12 − j·q), at most 1, and 1 when the
// divisor is 0 or less. The twelve survivals multiply to 1 − q.
double UDDMonthly(double q, int64_t j);

class MortalitySchedule;

struct ExperienceMortality {
  std::optional<assumptions::RatedAgeGradeOff> RatedAgeGradeOff{};
  SelectUltimateTable Table{};
  double Scalar = 1;
  MortalityImprovement Improvement{};
  double Additive = 0;
  MonthlyMethod Monthly = MonthlyMethod::Exponential;

  // The annual rate at issue age x, policy year t, calendar year y and
  // valuation year v.
  MortalityRate Qx(int64_t x, int64_t t, int64_t y, int64_t v) const;
  // The first attained age from issue age x at which the table rate, or
  // the table rate scaled plus the additive, reaches 1; else the table's
  // last age. Improvement is not applied.
  int64_t LastAttainableAge(int64_t x) const;
  // The monthly rate of month j of the year for the annual rate q.
  double MonthlyQ(double q, int64_t j) const;
  // A new, empty schedule at issue age x and valuation year v.
  MortalitySchedule Schedule(int64_t x, int64_t v) const;
  // The same into a schedule kept from an earlier policy, whose storage it
  // reuses: a worker's next policy allocates nothing.
  void ScheduleInto(MortalitySchedule& s, int64_t x, int64_t v) const;
  // The schedule of a life rated by `ratedYears` (rated_ages.cpp): the
  // plain schedule for none, the graded one with a grade-off, else the
  // plain schedule at the rated issue age.
  MortalitySchedule RatedSchedule(int64_t x, int64_t ratedYears, int64_t v) const;
  // For a rated life, the table's own error for the rated issue age in
  // policy year 1 (rated_ages.cpp).
  base::Error CheckRatedIssueAge(int64_t x, int64_t ratedYears) const;
};

// What a rebuild gives: the annual rate, the monthly rate, the policy month
// that counts as month 0 of the rate's year and the first month in which
// the annual rate no longer holds.
struct mortalityRebuild {
  MortalityRate rate{};
  double monthly = 0;
  int64_t first = 0;
  int64_t next = 0;
};

// How a schedule rebuilds its annual rate: (mortality, issue age, valuation
// year, policy month, calendar year, rated years).
using rebuildFunc = mortalityRebuild (*)(const ExperienceMortality&, int64_t, int64_t, int64_t, int64_t, int64_t);

// The plain rebuild: the rate of the policy year of month pm, held to the
// next anniversary.
mortalityRebuild rebuildPlainMortality(const ExperienceMortality& m, int64_t issueAge, int64_t valYear, int64_t pm,
                                       int64_t y, int64_t ratedYears);

// A month's annual rate and monthly rate.
struct MonthlyMortality {
  MortalityRate Rate{};
  double Monthly = 0;
};

// One policy's mortality by month with its cached rate. The fields are
// open so that a hot loop may test the cache itself (`Due`) and call
// `month` only when it fails.
class MortalitySchedule {
 public:
  ExperienceMortality m{};
  int64_t issueAge = 0;
  int64_t valYear = 0;
  int64_t from = 0;
  int64_t calendarYear = 0;
  bool byCalendarYear = false;
  MortalityRate rate{};
  double monthly = 0;
  uint64_t span = 0;
  int64_t first = 0;
  int64_t rateFrom = 0;
  int64_t rateNext = 0;
  rebuildFunc rebuild = rebuildPlainMortality;
  int64_t ratedYears = 0;

  // Whether month pm of calendar year y is outside the cache.
  bool Due(int64_t pm, int64_t y) const {
    return static_cast<uint64_t>(pm - from) >= span || y != calendarYear;
  }
  // The rates of policy month pm in calendar year y, moving the schedule.
  MonthlyMortality Month(int64_t pm, int64_t y) {
    if (Due(pm, y)) month(pm, y);
    return {rate, monthly};
  }
  // Moves the schedule to the month, rebuilding what no longer holds.
  void month(int64_t pm, int64_t y);
};

}  // namespace quorvelin::assumptions
