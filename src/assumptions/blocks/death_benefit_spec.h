// One death-benefit rule of a product: how the face moves by policy year.
//
// Read from `face_growth` (basis compound or simple, step monthly or annual,
// to_policy_year, max_multiple) or from `face_by_policy_year`, one of the two:
//
//   DeathBenefitSpec spec{.Annual = true, .ToPolicyYear = 10};
//   DeathBenefitSpec schedule{.FaceByPolicyYear = {1, 1.5, 2}};
//
// The projection turns each rule into a face pattern once, when its engine is
// set up; records share the pattern read-only.
//
// Partial: the loader still refuses the death-benefit block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <cstdint>
#include <vector>

namespace quorvelin::assumptions {

struct DeathBenefitSpec {
  bool Simple = false;        // growth 1 + g × years rather than compound
  bool Annual = false;        // growth steps once a policy year
  int64_t ToPolicyYear = 0;   // growth stops at the end of this year; 0: never
  double MaxMultiple = 0;     // the face multiple never exceeds it; 0: no cap
  std::vector<double> FaceByPolicyYear{};  // multiples of the issue face by year, the last repeating
};

}  // namespace quorvelin::assumptions
