#include "engine/nonforfeiture.h"

#include <algorithm>

#include "base/format.h"

namespace quorvelin::engine {

std::string ReserveLabel::String() const { return Product + " | " + ValuationBasis + " | " + Regime; }

bool takesModifiedPremiums(const NonforfeitureBasis& nf) {
  const auto* taker = dynamic_cast<const ModifiedPremiumTaker*>(&nf);
  return taker != nullptr && taker->TakesModifiedPremiums();
}

const std::vector<std::string_view> levelPremiumNonforfeiture = {"preneed", "whole_life", "term", "endowment"};

bool levelPremiumProduct(std::string_view product) {
  return std::find(levelPremiumNonforfeiture.begin(), levelPremiumNonforfeiture.end(), product) !=
         levelPremiumNonforfeiture.end();
}

const std::string_view snflModifiedRefusal =
    "the SNFL nonforfeiture basis does not take modified premiums unless it sets premium_pattern: "
    "uniform_percentage; set it there, give the line cash_values rules without nonforfeiture_minimum, or "
    "nonforfeiture: none";

base::Error CheckModifiedPremiums(std::string_view product, const ModifiedPremiumBasis& basis) {
  if (!basis.Premium) return {};
  const ModifiedPremiumBasis::Steps& steps = *basis.Premium;
  if (!steps.Modified && !steps.SteppedPct && !steps.SteppedRates) return {};
  if (!levelPremiumProduct(product)) return {};
  for (const assumptions::CashValueSpec& v : basis.CashValues) {
    if (!specUsesMinimum(&v)) return {};
  }
  if (steps.SteppedRates) return base::Errorf("premium.rate_table: %s", snflModifiedRefusal);
  if (steps.Modified) return base::Errorf("premium.scale_by_policy_year: %s", snflModifiedRefusal);
  return base::Errorf("premium.pct_by_policy_year: %s", snflModifiedRefusal);
}

base::Error checkModifiedNonforfeiture(const NonforfeitureTerms& engine, const ModelPoint& mp,
                                       const assumptions::CashValueSpec* rule) {
  if (!engine.Nonforfeiture || !mp.modifiedPremium() || !levelPremiumProduct(engine.Product)) return {};
  if (takesModifiedPremiums(*engine.Nonforfeiture)) return {};
  const CashValueBasis* cv = engine.CashValues.get();
  if (cv == nullptr && rule != nullptr && engine.specCV != nullptr) {
    if (auto it = engine.specCV->find(rule); it != engine.specCV->end()) cv = it->second.get();
  }
  if (cv != nullptr && !usesMinimum(cv->Paid.get())) return {};
  const std::string_view name = mp.PremiumPatternName();
  if (name == "level") return base::Errorf("%s: premium pct_by_policy_year steps: %s", mp.ID, snflModifiedRefusal);
  return base::Errorf("%s: premium %s: %s", mp.ID, name, snflModifiedRefusal);
}

}  // namespace quorvelin::engine
