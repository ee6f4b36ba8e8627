#include "assumptions/blocks/death_benefit.h"

#include <array>

#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<deathBenefitFile>;
template class Varying<DeathBenefitSpec>;

namespace {

// A growth word: blank keeps the default (false); else it must be one of
// `words`, the second of which sets the switch. A refused word leaves it false.
bool growthWord(const std::string& written, std::string_view key, std::initializer_list<std::string_view> words,
                std::vector<base::Error>& errs) {
  if (base::TrimASCIISpace(written).empty()) return false;
  base::Result<std::string> word = yamlx::Choice(key, written, words);
  if (!word) {
    errs.push_back(word.error());
    return false;
  }
  return *word == *(words.begin() + 1);
}

}  // namespace

base::Outcome<std::shared_ptr<const DeathBenefitSpec>> deathBenefitFile::build() const {
  if (!FaceGrowth && !FaceByPolicyYear) return base::New("give one of face_growth or face_by_policy_year");
  if (FaceGrowth && FaceByPolicyYear) return base::New("give face_growth or face_by_policy_year, not both");

  std::vector<base::Error> errs;
  auto spec = std::make_shared<DeathBenefitSpec>();
  if (FaceByPolicyYear) {
    if (FaceByPolicyYear->empty())
      errs.push_back(base::New("face_by_policy_year: give the face multiple for each policy year"));
    if (base::Error e = yamlx::NonNegatives("face_by_policy_year", *FaceByPolicyYear)) errs.push_back(e);
    spec->FaceByPolicyYear = RepeatingVector(*FaceByPolicyYear);
  } else {
    const faceGrowthFile& g = *FaceGrowth;
    spec->Simple = growthWord(g.Basis, "face_growth.basis", {"compound", "simple"}, errs);
    spec->Annual = growthWord(g.Step, "face_growth.step", {"monthly", "annual"}, errs);
    spec->ToPolicyYear = g.ToPolicyYear;
    spec->MaxMultiple = g.MaxMultiple;
    if (base::Error e = yamlx::NonNegativeInt("face_growth.to_policy_year", g.ToPolicyYear)) errs.push_back(e);
    if (base::Error e = yamlx::NonNegative("face_growth.max_multiple", g.MaxMultiple)) errs.push_back(e);
  }
  std::shared_ptr<const DeathBenefitSpec> built = std::move(spec);
  if (errs.empty()) return built;
  return {std::move(built), base::Join(std::move(errs))};
}

base::Outcome<std::shared_ptr<const DeathBenefitSpec>> ReadDeathBenefit(std::string_view yaml) {
  deathBenefitFile f;
  if (base::Error err = yamlx::Decode(yaml, f)) return err;
  return f.build();
}

std::pair<Varying<DeathBenefitSpec>, base::Error> buildDeathBenefits(Varying<deathBenefitFile> written) {
  written.name = "death_benefit";
  const std::function<base::Result<DeathBenefitSpec>(const deathBenefitFile&)> one =
      [](const deathBenefitFile& f) -> base::Result<DeathBenefitSpec> {
    base::Outcome<std::shared_ptr<const DeathBenefitSpec>> built = f.build();
    if (built.error()) return built.error();
    return **built;
  };
  auto [rules, err] = mapVarying<DeathBenefitSpec, deathBenefitFile>(one, written);
  if (err) return {std::move(rules), base::Errorf("death_benefit: %w", err)};
  return {std::move(rules), base::Error{}};
}

}  // namespace quorvelin::assumptions
