// The post-level-term block resolved for one policy: the annual renewable
// term (ART) premiums a term policy pays once its level period ends.
//
//   ARTScale s{.StartAge = 50, .Rates = {4.0, 4.5}};
//   s.Rate(51);                  // {4.5, true}
//   s.Rate(49);                  // {0, false}: below the scale
//   DeterioratedQ(0.01, 0.004, 0.5, 1);   // 0.016: the stayers' mortality
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "assumptions/blocks/modal_factors.h"
#include "assumptions/blocks/post_level_term_file.h"
#include "assumptions/lapse/shock_lapse.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/yearlist.h"
#include "base/error.h"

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
  // A table by two indexes gives the policy's rates by policy year.
  void setAnniversaryList(std::vector<double> list) {
    Rates = std::move(list);
    policyYear = true;
  }

  // The rate at position age - StartAge, and whether that position lies
  // within Rates (else 0).
  std::pair<double, bool> Rate(int64_t age) const {
    const int64_t i = age - StartAge;
    if (i < 0 || i >= static_cast<int64_t>(Rates.size())) return {0, false};
    return {Rates[static_cast<size_t>(i)], true};
  }
};

// Compiled once, in post_level_term.cpp.
extern template class Varying<ARTScale>;
extern template class Varying<JumpTable>;
extern template class Varying<std::shared_ptr<const SelectUltimateTable>>;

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

// "gross_annual" or "per_1000_excluding_fee".
using JumpRatioBasis = std::string;
// "static", "cohort" or "flat_multiple".
using DeteriorationMethod = std::string;

// A deterioration asked of a mortality table that has no select period.
// One value: callers test for it with base::Is.
extern const base::Error ErrDeteriorationNeedsSelect;

// A product line's loaded post_level_term block; read-only once built and
// shared by every projection task. Each rule value is named by its dotted
// key ("post_level_term.shock_lapse_max"); an unset one resolves to 0.
struct PostLevelTerm {
  Varying<ARTScale> ARTPer1000{};
  Varying<double> ShockLapsePerJumpRatio{};
  Varying<double> ShockLapseMax{};
  Varying<double> DeteriorationEffectiveness{};
  JumpLapseMode JumpLapse = "first_jump";
  Varying<double> ARTPolicyFee{};
  Varying<double> LevelPolicyFee{};
  Varying<assumptions::ModalFactors> ARTModalFactors{};
  JumpRatioBasis JumpBasis = "gross_annual";
  Varying<JumpTable> ShockLapseByJumpRatio{};
  ShockLapseBasis ShockBasis = "excess";
  DeteriorationMethod Method = "static";
  Varying<std::vector<double>> FlatMultiple{};
  Varying<std::vector<double>> ExcessLapseReference{};
  Varying<ARTScale> GuaranteedARTPer1000{};
  Varying<double> GuaranteedARTPolicyFee{};
  bool HasGuaranteed = false;

  // Every rule value resolved for the policy (lists by post-level year read
  // from its LevelMonths). The PolicyPLT and the ShockLapse come back with
  // the failures, one per line, of the values that failed.
  std::tuple<PolicyPLT, std::shared_ptr<const ShockLapse>, base::Error> For(const Policy& p) const;
};

// Loads the written block: every problem of the inputs, one per line, and
// no block; or the block, with the failures of its fixed values' range
// checks (the effectiveness in [0, 1], the linear shock's rate not
// negative and its cap in [0, 1)). Values read per policy are checked when
// they are resolved.
std::pair<std::optional<PostLevelTerm>, base::Error> build(const pltFile& f);

// ErrDeteriorationNeedsSelect when the line's fixed mortality tables have no
// select period while a fixed effectiveness above 0 asks for deterioration
// by a method other than flat_multiple; no block passes.
base::Error checkSelect(const PostLevelTerm* plt,
                        const Varying<std::shared_ptr<const SelectUltimateTable>>& mortality);

// The shock-lapse table key converted rule by rule into its built value;
// the error holds one line per failing rule ("rule %d: " when there are several).
std::pair<Varying<JumpTable>, base::Error> convertJumpTable(const Varying<std::vector<std::vector<double>>>& written);

// A list of mortality multiples: at least one, each finite and above 0.
base::Error checkMultiples(const std::vector<double>& xs);
// Reference lapse rates, each in [0, 1); an empty list passes.
base::Error checkRates(const std::vector<double>& xs);

// The mortality rate of the policies that stay after a selective shock
// lapse: base rate q, rate s of a life newly select at the jump, shock k and
// effectiveness e give min(1, q + e·k·max(0, q − s) / (1 − k)); q itself
// without a shock or effectiveness, and 1 when every policy lapsed.
double DeterioratedQ(double q, double s, double k, double e);

}  // namespace quorvelin::assumptions
