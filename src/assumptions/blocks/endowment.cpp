#include "assumptions/blocks/endowment.h"

#include <cmath>
#include <functional>
#include <utility>

#include "assumptions/varying/block.h"
#include "base/format.h"
#include "yamlx/checks.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {

template class Varying<std::vector<survivalBenefitFile>>;
template class Varying<std::vector<SurvivalBenefit>>;

base::Error survivalBenefits::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  using rules_t = Varying<std::vector<survivalBenefitFile>>;
  const bool schedule = n.Kind == yamlx::SeqNode && !n.Items.empty() && n.Items[0] != nullptr &&
                        n.Items[0]->Kind == yamlx::MapNode && n.Items[0]->Find("policy_year") >= 0;
  if (!schedule) return rules_t::decodeYAML(n, d);
  std::vector<survivalBenefitFile> items;
  QV_TRY(d.decode(n, items));
  static_cast<rules_t&>(*this) = rules_t{};
  rule<std::vector<survivalBenefitFile>> one;
  one.value = std::move(items);
  rules = std::make_shared<const std::vector<rule<std::vector<survivalBenefitFile>>>>(
      std::vector<rule<std::vector<survivalBenefitFile>>>{std::move(one)});
  return {};
}

base::Outcome<std::vector<SurvivalBenefit>> buildSurvivalBenefits(const std::vector<survivalBenefitFile>& items,
                                                                   bool reduced) {
  std::vector<SurvivalBenefit> out;
  std::vector<base::Error> errs;
  double total = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const survivalBenefitFile& f = items[i];
    if (!f.PolicyYear || !f.PctOfFace) {
      errs.push_back(base::Errorf("[%d]: give policy_year and pct_of_face", i));
      continue;
    }
    const int64_t y = *f.PolicyYear;
    const double s = *f.PctOfFace;
    if (y <= 0) {
      errs.push_back(yamlx::AtLeastInt(base::Sprintf("[%d]: policy_year", i), y, 1));
    } else if (!out.empty() && out.back().PolicyYear >= y) {
      errs.push_back(base::Errorf(
          "[%d]: policy_year %d must be after the one before (%d): list them in increasing policy years", i, y,
          out.back().PolicyYear));
    }
    if (base::Error e = yamlx::NonNegative(base::Sprintf("[%d]: pct_of_face", i), s)) errs.push_back(e);
    out.push_back({.PolicyYear = y, .PctOfFace = s});
    total += s;
  }
  if (reduced && total > 1.000000000001)
    errs.push_back(base::Errorf(
        "the survival benefits add up to %v of the face; with face_after_survival_benefit: reduced they must add up "
        "to at most 1",
        total));
  if (errs.empty()) return out;
  return {std::move(out), base::Join(std::move(errs))};
}

base::Outcome<Endowment> endowmentFile::build(scenarioSource* src) const {
  block b{.key = "endowment", .errs = {}, .declared = nullptr};
  Endowment e;

  e.MaturityPct = optional(b, MaturityPct, "maturity_pct_of_face", 1.0);
  const std::string maturityKey = b.inputKey("maturity_pct_of_face");
  for (base::Error& err :
       e.MaturityPct.Validate([maturityKey](const double& x) { return yamlx::NonNegative(maturityKey, x); }))
    b.errs.push_back(std::move(err));

  e.FaceAfterSurvival =
      choice(b, FaceAfterSurvival, "face_after_survival_benefit", FaceAfterSurvivalValues[0], FaceAfterSurvivalValues);
  e.DeathBenefit =
      choice(b, DeathBenefit, "death_benefit", EndowmentDeathBenefitValues[0], EndowmentDeathBenefitValues);

  // No survival benefits: an empty schedule for every policy.
  rule<std::vector<SurvivalBenefit>> none;
  e.SurvivalBenefits.rules = std::make_shared<const std::vector<rule<std::vector<SurvivalBenefit>>>>(
      std::vector<rule<std::vector<SurvivalBenefit>>>{std::move(none)});

  if (SurvivalBenefits) {
    Varying<std::vector<survivalBenefitFile>> written = *SurvivalBenefits;
    written.name = b.inputKey("survival_benefits");
    const bool reduced = e.FaceAfterSurvival == "reduced";
    // The shares above 1 met by the conversion, warned once it is done: the
    // step may outlive this call inside the built input, the sink may not.
    auto above = std::make_shared<std::vector<std::pair<size_t, double>>>();
    const std::function<base::Result<std::vector<SurvivalBenefit>>(const std::vector<survivalBenefitFile>&)> step =
        [reduced, above](const std::vector<survivalBenefitFile>& items) -> base::Result<std::vector<SurvivalBenefit>> {
      base::Outcome<std::vector<SurvivalBenefit>> built = buildSurvivalBenefits(items, reduced);
      for (size_t i = 0; i < built->size(); ++i)
        if ((*built)[i].PctOfFace > 1) above->emplace_back(i, (*built)[i].PctOfFace);
      if (built.error()) return built.error();
      return std::move(*built);
    };
    auto [converted, err] = mapVarying<std::vector<SurvivalBenefit>, std::vector<survivalBenefitFile>>(step, written);
    if (err) b.addf("survival_benefits: %w", err);
    e.SurvivalBenefits = std::move(converted);
    if (src != nullptr) {
      for (const auto& [i, share] : *above)
        src->warn("%s.survival_benefits[%d]: pct_of_face %v is above 1 of the face (a 5%% benefit is 0.05)",
                  b.key, i, share);
    }
    above->clear();
  }

  if (b.errs.empty()) return e;
  return {std::move(e), b.Err()};
}

base::Result<PolicyEndowment> Endowment::For(const Policy& p) const {
  base::Result<Resolved<double>> maturity = MaturityPct.For(p);
  base::Result<std::shared_ptr<const std::vector<SurvivalBenefit>>> schedule = SurvivalBenefits.SharedFor(p);
  if (!maturity || !schedule) {
    std::vector<base::Error> errs;
    if (!maturity) errs.push_back(maturity.error());
    if (!schedule) errs.push_back(schedule.error());
    return base::Join(std::move(errs));
  }
  PolicyEndowment pe;
  pe.MaturityPct = **maturity;
  pe.SurvivalBenefits = std::move(*schedule);
  if (pe.SurvivalBenefits == nullptr) pe.SurvivalBenefits = std::make_shared<const std::vector<SurvivalBenefit>>();
  pe.Reduced = FaceAfterSurvival == "reduced";
  pe.NoDeathBenefit = DeathBenefit == "none";
  return pe;
}

namespace {

// A document for the pages: the one key `endowment`.
struct endowmentDocument {
  std::optional<endowmentFile> endowment{};
  template <class V>
  void visitFields(V&& v) {
    v("endowment", endowment);
  }
};

}  // namespace

base::Outcome<Endowment> ReadEndowment(std::string_view yaml) {
  endowmentDocument doc;
  if (base::Error err = yamlx::Decode(yaml, doc)) return err;
  if (!doc.endowment) return endowmentFile{}.build(nullptr);
  return doc.endowment->build(nullptr);
}

}  // namespace quorvelin::assumptions
