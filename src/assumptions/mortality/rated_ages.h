// Rated ages: a substandard life read at an attained age some years older
// than its true age, the rating optionally grading off linearly to none
// between a start and an end age.
//
//   RatedAgeGradeOff g{70, 80};
//   RatedAgeAt(60, 5, 180, &g)     // {77, 2.5}: true age 75, 2.5 rated years left
//   MortalitySchedule s = m.RatedSchedule(60, 5, 2025);   // m.RatedAgeGradeOff = g
//
// The graded schedule rebuilds its annual rate only when the mortality age
// changes, at a policy anniversary or (generational improvement) at a new
// calendar year: each rebuild finds the whole run of months that share its
// mortality age (ratedAgeWindow).
#pragma once

#include <cstdint>
#include <optional>

#include "assumptions/mortality/experience_mortality.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// None for an absent or valid grade-off (0 <= start < end <= 120), else
// "mortality.rated_age_grade_off needs 0 <= start_age < end_age <= 120".
base::Error Validate(const std::optional<RatedAgeGradeOff>& g);

// The block mortality.rated_age_grade_off as written: each age a number
// input, so it may vary by policy.
struct ratedAgeGradeOffFile {
  Varying<double> StartAge{};
  Varying<double> EndAge{};

  template <class V>
  void visitFields(V&& v) {
    v("start_age", StartAge, {.blank = "0", .blankclass = "feature"});
    v("end_age", EndAge, {.blank = "0", .blankclass = "feature"});
  }
};

// The grade-off input of a basis: the two ages by policy, or one grade-off
// for every policy when both are one plain value.
struct RatedAgeGrading {
  Varying<double> StartAge{};
  Varying<double> EndAge{};
  std::optional<RatedAgeGradeOff> flat{};

  // The policy's grade-off; none without a grading.
  base::Result<std::optional<RatedAgeGradeOff>> For(const Policy& p) const;
};

// The grading of the block (none without one) and every problem of it,
// joined one per line. Plain ages are checked together; ages that vary by
// policy value by value, and their order per policy (For).
base::Outcome<std::optional<RatedAgeGrading>> build(const std::optional<ratedAgeGradeOffFile>& f);

// The check of a single grade-off; none for ages that vary by policy.
base::Error Validate(const std::optional<RatedAgeGrading>& g);

// The mortality age at policy month pm and the rated years still applying.
struct ratedAge {
  int64_t age = 0;
  double remaining = 0;
};

// Rated years below 0 and months below 0 count as 0. Before the start age
// the true completed age plus the rated years; from the end age on the
// true completed age; in between the whole part of the true age (with its
// fraction) plus the rated years left, computed exactly.
ratedAge RatedAgeAt(int64_t issueAge, int64_t ratedYears, int64_t pm, const RatedAgeGradeOff* g);

// The run of policy months that share one mortality age.
struct ratedAgeWindow {
  int64_t issueAge = 0;
  int64_t ratedYears = 0;
  const RatedAgeGradeOff* grade = nullptr;
  int64_t age = 0;
  int64_t first = 0;
  int64_t next = 0;

  // Moves the window to the run that holds month pm.
  void set(int64_t pm);
};

// The graded rebuild: the rate at the window's mortality age with the true
// policy year, held to the earlier of the window's end and the next
// anniversary.
mortalityRebuild rebuildGradedMortality(const ExperienceMortality& m, int64_t issueAge, int64_t valYear, int64_t pm,
                                        int64_t y, int64_t ratedYears);

}  // namespace quorvelin::assumptions
