// The improvement input as a rule value, and its conversion into the built
// improvement value that resolves each policy's MortalityImprovement.
//
//   mortality:
//     improvement:                       # one block, a rule list, or leaves read per policy
//       - {sex: F, value: {scale: scales/mp_f.csv}}
//       - value: {rate: {from_inforce: improvement, default: 0.005}, base_year: 2015}
//
//   auto [built, err] = convertImprovement(input.Named("mortality.improvement"), "lob/basis.yaml");
//   QV_ASSIGN_OR_RETURN(Resolved<MortalityImprovement> m, built.For(policy));
//   MortalityImprovement mine = m->ForSex(policy.Sex);
//
// The input is a Varying of improvementFile (improvement_file.h): its number
// leaves rate, base_year, last_year and years may be read per policy from an
// in-force attribute, a table or a rule list of their own; the whole block is
// never read from one number. The conversion builds every block known at load
// (build, improvement.h) and keeps the per-policy reads, which build the
// policy's block when it is resolved.
#pragma once

#include <string_view>
#include <utility>

#include "assumptions/mortality/improvement.h"
#include "assumptions/mortality/improvement_file.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// The input used when the mortality block has no improvement: one rule for
// every policy, rate 0, generational, base year 2015.
Varying<improvementFile> defaultImprovementInput();

// The input converted rule by rule with build, each scale file read once
// relative to the liability file (a failed file reported once). The value is
// complete even with an error, which holds one line per failing rule.
std::pair<Varying<MortalityImprovement>, base::Error> convertImprovement(const Varying<improvementFile>& input,
                                                                         std::string_view liabilityPath);

}  // namespace quorvelin::assumptions
