// One death-benefit rule of a product: how the face moves by policy year.
//
// Built from `face_growth` (basis compound or simple, step monthly or annual,
// to_policy_year, max_multiple) or from `face_by_policy_year`, one of the two
// (death_benefit.h):
//
//   DeathBenefitSpec spec{.Annual = true, .ToPolicyYear = 10};
//   DeathBenefitSpec schedule{.FaceByPolicyYear = {1, 1.5, 2}};
//
// The growth rate itself is each record's own face growth. A spec is built
// once, when the basis loads, and is read-only from then on; the projection
// turns each fixed rule's spec into a face pattern once, keyed by its
// address, and records share the pattern read-only.
#pragma once

#include <cstdint>

#include "assumptions/varying/yearlist.h"

namespace quorvelin::assumptions {

struct DeathBenefitSpec {
  bool Simple = false;        // growth 1 + g × years rather than compound
  bool Annual = false;        // growth steps once a policy year
  int64_t ToPolicyYear = 0;   // growth stops at the end of this year; 0: never
  double MaxMultiple = 0;     // the face multiple never exceeds it; 0: no cap
  // Multiples of the issue face by policy year, the last repeating; empty
  // when growth settings are given (a spec never holds both).
  RepeatingVector FaceByPolicyYear{};
};

}  // namespace quorvelin::assumptions
