// The post-level-term block resolved for one policy: the annual renewable
// term (ART) premiums a term policy pays once its level period ends.
//
//   ARTScale s{.StartAge = 50, .Rates = {4.0, 4.5}};
//   s.Rate(51);                  // {4.5, true}
//   s.Rate(49);                  // {0, false}: below the scale
//   ModalFactors f{.Monthly = 0.09};
//   f.Factor(12);                // {0.09, true}
//   f.Factor(4);                 // {0, false}: none given
//   DeterioratedQ(0.01, 0.004, 0.5, 1);   // 0.016: the stayers' mortality
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assumptions/yearlist.h"

namespace quorvelin::assumptions {

// ART premium per 1,000 of face by attained age, the first rate for age
// StartAge. A scale given by policy year comes resolved with StartAge equal
// to the policy's issue age.
struct ARTScale {
  int64_t StartAge = 0;
  std::vector<double> Rates{};
  bool policyYear = false;  // Rates run by policy year from the issue age

  // The last age with a rate: StartAge + the number of rates − 1.
  int64_t EndAge() const { return StartAge + static_cast<int64_t>(Rates.size()) - 1; }

  // The rate at position age - StartAge, and whether that position lies
  // within Rates (else 0).
  std::pair<double, bool> Rate(int64_t age) const {
    const int64_t i = age - StartAge;
    if (i < 0 || i >= static_cast<int64_t>(Rates.size())) return {0, false};
    return {Rates[static_cast<size_t>(i)], true};
  }
};

// Factors that turn an annual premium into one payment; 0 means none given.
struct ModalFactors {
  double Annual = 0;
  double Semiannual = 0;
  double Quarterly = 0;
  double Monthly = 0;

  // The factor for 1, 2, 4 or 12 payments a year (0 for any other count),
  // and whether it is above 0.
  std::pair<double, bool> Factor(int64_t paymentsPerYear) const {
    double f = 0;
    switch (paymentsPerYear) {
      case 1: f = Annual; break;
      case 2: f = Semiannual; break;
      case 4: f = Quarterly; break;
      case 12: f = Monthly; break;
      default: break;
    }
    return {f, f > 0};
  }
};

struct PolicyPLT {
  ARTScale ART{};
  double DeteriorationEffectiveness = 0;
  double ARTFee = 0;    // art_policy_fee_annual
  double LevelFee = 0;  // level_policy_fee_annual
  assumptions::ModalFactors ModalFactors{};
  std::string JumpBasis{};  // "gross_annual" (the default) or "per_1000_excluding_fee"
  std::string Method{};
  RepeatingVector FlatMultiple{};          // mortality multiples by post-level year
  RepeatingVector ExcessLapseReference{};  // reference lapse rates by post-level year
  ARTScale GuaranteedART{};
  double GuaranteedFee = 0;
  bool HasGuaranteed = false;
};

// The mortality rate of the policies that stay after a selective shock
// lapse: base rate q, rate s of a life newly select at the jump, shock k and
// effectiveness e give min(1, q + e·k·max(0, q − s) / (1 − k)); q itself
// without a shock or effectiveness, and 1 when every policy lapsed.
double DeterioratedQ(double q, double s, double k, double e);

}  // namespace quorvelin::assumptions
