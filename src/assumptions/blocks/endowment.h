// The endowment block (`endowment`): what an endowment policy pays besides
// its death claims — a maturity share of the face, survival benefits at the
// end of chosen policy years, whether the face falls by each survival
// benefit paid, and whether a death pays the face or nothing.
//
//   endowment:
//     maturity_pct_of_face: 1
//     survival_benefits: [{policy_year: 5, pct_of_face: 0.1}, {policy_year: 10, pct_of_face: 0.1}]
//     face_after_survival_benefit: reduced   # unchanged (the default) or reduced
//     death_benefit: face                    # face (the default) or none
//
//   base::Outcome<Endowment> e = file.build(&src);   // src: the load's warnings, or null
//   base::Result<PolicyEndowment> pe = e->For(policy);
//
// `survival_benefits` also takes rule lists; a list whose first item has
// policy_year is one schedule for every policy. No number of a schedule is
// read per record, and no table gives one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/blocks/scenario_source.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// The words of face_after_survival_benefit and of the endowment's
// death_benefit; the first of each is the default.
inline constexpr std::array<std::string_view, 2> FaceAfterSurvivalValues = {"unchanged", "reduced"};
inline constexpr std::array<std::string_view, 2> EndowmentDeathBenefitValues = {"face", "none"};

// One survival benefit as written.
struct survivalBenefitFile {
  std::optional<int64_t> PolicyYear{};
  std::optional<double> PctOfFace{};  // a share of the face: 0.05 for 5 per cent

  template <class V>
  void visitFields(V&& v) {
    v("policy_year", PolicyYear, {.blank = "0", .blankclass = "feature"});
    v("pct_of_face", PctOfFace, {.blank = "0", .blankclass = "feature"});
  }
  friend bool operator==(const survivalBenefitFile&, const survivalBenefitFile&) = default;
};

// One survival benefit, paid at the end of its policy year.
struct SurvivalBenefit {
  int64_t PolicyYear = 0;  // at least 1, increasing along a schedule
  double PctOfFace = 0;    // not negative

  friend bool operator==(const SurvivalBenefit&, const SurvivalBenefit&) = default;
};

// The rule-valued schedule as written. A list whose first item has
// policy_year is one schedule for every policy (no name, no path); any
// other form goes to the rule decoder. Everything else is the rule input's,
// its tables and operators included, so the loader's walks reach it.
struct survivalBenefits : Varying<std::vector<survivalBenefitFile>> {
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// An endowment resolved for one policy.
struct PolicyEndowment {
  double MaturityPct = 0;
  // The schedule of the rule the policy matched: shared with the basis, never copied.
  std::shared_ptr<const std::vector<SurvivalBenefit>> SurvivalBenefits{};
  bool Reduced = false;         // the face falls by each survival benefit paid
  bool NoDeathBenefit = false;  // deaths pay nothing
};

struct Endowment {
  Varying<double> MaturityPct{};  // share of the face paid at maturity
  Varying<std::vector<SurvivalBenefit>> SurvivalBenefits{};
  std::string FaceAfterSurvival{"unchanged"};
  std::string DeathBenefit{"face"};

  // The block resolved for the policy; the failures of the maturity share
  // and of the schedule joined, the maturity share's first.
  base::Result<PolicyEndowment> For(const Policy& p) const;

  // The inputs, for the basis's walks (attribute uses, record checks).
  template <class V>
  void visitFields(V&& v) {
    v("maturity_pct_of_face", MaturityPct);
    v("survival_benefits", SurvivalBenefits);
    v("face_after_survival_benefit", FaceAfterSurvival);
    v("death_benefit", DeathBenefit);
  }
};

// The block as written.
struct endowmentFile {
  std::optional<Varying<double>> MaturityPct{};
  std::optional<survivalBenefits> SurvivalBenefits{};
  std::optional<std::string> FaceAfterSurvival{};
  std::optional<std::string> DeathBenefit{};

  template <class V>
  void visitFields(V&& v) {
    v("maturity_pct_of_face", MaturityPct, {.blank = "1", .blankclass = "multiplicative"});
    v("survival_benefits", SurvivalBenefits);
    v("face_after_survival_benefit", FaceAfterSurvival);
    v("death_benefit", DeathBenefit);
  }

  // The block and every problem, one a line, each beginning "endowment.";
  // the block comes back even with an error. Survival benefits above 1 of
  // the face warn through `src` when there is one.
  base::Outcome<Endowment> build(scenarioSource* src) const;
};

// The schedule of one rule: each item checked in the order written; with a
// reduced face the shares must add up to at most 1.
base::Outcome<std::vector<SurvivalBenefit>> buildSurvivalBenefits(const std::vector<survivalBenefitFile>& items,
                                                                   bool reduced);

// One document as the pages send it, whose only key is `endowment`, decoded
// strictly and built without warnings; without the key, the empty block.
base::Outcome<Endowment> ReadEndowment(std::string_view yaml);

// Compiled once, in endowment.cpp.
extern template class Varying<std::vector<survivalBenefitFile>>;
extern template class Varying<std::vector<SurvivalBenefit>>;

}  // namespace quorvelin::assumptions
