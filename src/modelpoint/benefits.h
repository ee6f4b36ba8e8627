// Death-benefit terms of a record: how its face moves by policy month (its
// face pattern), and the death-benefit option as the in-force file writes it.
//
//   FacePattern p{.Annual = true};
//   Multiple(&p, 24, 0.05);   // 1.05 × 1.05: two whole years of growth
//   Multiple(nullptr, 6, g);  // (1 + g)^0.5: no pattern grows monthly
//   FacePattern{.Annual = true, .ByPolicyYear = {1, 2}}.Validate()
//       // "a face schedule by policy year takes no growth settings"
//
//   ParseDBOption(" B ")     // "increasing"
//   ParseDBOption("level")   // "level"
//   ParseDBOption("D")       // error: "\"D\" must be A (level), B (increasing) or C (return of premium)"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/blocks/death_benefit_spec.h"
#include "base/error.h"

namespace quorvelin::projection {

// How a record's face moves with the policy month, as a multiple of the
// issue face. The growth rate is the record's own FaceGrowth.
struct FacePattern {
  bool Simple = false;       // 1 + g × years rather than compound
  bool Annual = false;       // whole policy years of growth rather than months
  int64_t ToPolicyYear = 0;  // growth stops at the end of this year; 0: never
  double MaxMultiple = 0;    // cap on the multiple; 0: none
  std::vector<double> ByPolicyYear{};  // multiples by policy year, the last repeating; replaces growth

  // Every failure found, one a line; none when the pattern is sound.
  base::Error Validate() const;
};

// The pattern of a death-benefit rule, beside the pattern's Validate result.
std::pair<FacePattern, base::Error> facePatternFromSpec(const assumptions::DeathBenefitSpec& spec);

// The face multiple at policy month t under growth g. A null pattern grows
// by g compounded monthly: (1 + g)^(t / 12) in fractional years. Policy years
// are t / 12 truncated toward zero, also for the negative months of a
// future issue.
double Multiple(const FacePattern* p, int64_t t, double g);

// A death-benefit option: "level", "increasing" (the face plus the account
// value; on interest-sensitive whole life the fund plus the sum assured) or
// "return_of_premium" (the face plus the premiums paid); empty when not given.
using DBOption = std::string;

// The option a text names, trimmed and lower-cased: "a" or "level",
// "b", "increasing" or "fund_plus_sa", "c" or "return_of_premium".
base::Result<DBOption> ParseDBOption(std::string_view text);

// A rider's amount cell, trimmed, and whether the rider is held: "N" (any
// case) is not held; blank, "Y" or a number equal to 0 is held with no
// amount (""); anything else is held with that text as its amount.
std::pair<std::string, bool> riderAmount(std::string_view text);

// A rider the record holds. Paired: its amount came from rider_amounts;
// unpaired, the name may still carry one as NAME=amount.
struct heldRider {
  std::string Name;
  std::string Amount;
  bool Paired = false;
};

// Whether a list cell holds nothing but "|" and blanks.
bool blankList(std::string_view text);

// The riders cell split at "|", each entry trimmed, with its amount from
// the rider_amounts cell when that cell gives any: one amount entry per
// rider, a rider marked N dropped, and no NAME=amount in the riders cell
// beside it.
base::Result<std::vector<heldRider>> heldRiders(std::string_view riders, std::string_view amounts);

}  // namespace quorvelin::projection
