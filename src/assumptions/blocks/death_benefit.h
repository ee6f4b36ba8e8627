// The death-benefit block (`death_benefit`) as a liability file writes it,
// and its build into the DeathBenefitSpec that the projection reads
// (death_benefit_spec.h).
//
//   death_benefit:                        # growth at each record's own face growth ...
//     face_growth: {basis: simple, step: annual, to_policy_year: 10, max_multiple: 2}
//   death_benefit:                        # ... or a schedule of face multiples
//     face_by_policy_year: [1, 1.1, 1.2]
//   death_benefit:                        # leaves read per record
//     face_growth: {to_policy_year: {from_inforce: growth_years, default: 0}}
//
// A block gives one of its two keys. `to_policy_year` and `max_multiple` may
// each be written as a read (an in-force attribute, a table, a rule list),
// and `face_by_policy_year` as an in-force or table read; `basis` and `step`
// are words only.
//
//   auto built = file.build();            // the built rule, and every problem one a line
//   auto [rules, err] = buildDeathBenefits(std::move(*written));   // the basis' input
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/blocks/death_benefit_spec.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

struct faceGrowthFile {
  std::string Basis{};        // compound (also when blank) or simple, any case
  std::string Step{};         // monthly (also when blank) or annual, any case
  int64_t ToPolicyYear = 0;   // 0: growth never stops
  double MaxMultiple = 0;     // 0: no cap

  template <class V>
  void visitFields(V&& v) {
    v("basis", Basis);
    v("step", Step);
    v("to_policy_year", ToPolicyYear, {.blank = "0", .blankclass = "feature"});
    v("max_multiple", MaxMultiple, {.blank = "0", .blankclass = "feature"});
  }
};

// One block; `face_growth: {}` and `face_by_policy_year: []` are given,
// null is absent.
struct deathBenefitFile {
  std::optional<faceGrowthFile> FaceGrowth{};
  std::optional<std::vector<double>> FaceByPolicyYear{};  // multiples of the issue face, year 1 first

  template <class V>
  void visitFields(V&& v) {
    v("face_growth", FaceGrowth);
    v("face_by_policy_year", FaceByPolicyYear, {.blank = "0", .blankclass = "feature"});
  }

  // The built rule with every problem joined one a line (basis, step,
  // to_policy_year, max_multiple; or the schedule's). No spec when the block
  // gives neither key or both; a spec may come with an error, which the
  // caller treats as a failure.
  base::Outcome<std::shared_ptr<const DeathBenefitSpec>> build() const;
};

// One block of YAML text, as the pages send it, decoded strictly and built.
// A decoding error is returned as it is, with no spec. No table is read.
base::Outcome<std::shared_ptr<const DeathBenefitSpec>> ReadDeathBenefit(std::string_view yaml);

// The basis' death-benefit rules from the file's input, named
// "death_benefit": each rule's block built once (a rule with per-record
// reads again for each record). The input is complete even with an error,
// which reads "death_benefit: %w".
std::pair<Varying<DeathBenefitSpec>, base::Error> buildDeathBenefits(Varying<deathBenefitFile> written);

// Compiled once, in death_benefit.cpp.
extern template class Varying<deathBenefitFile>;
extern template class Varying<DeathBenefitSpec>;

}  // namespace quorvelin::assumptions
