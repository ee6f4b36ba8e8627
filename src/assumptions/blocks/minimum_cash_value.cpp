#include "assumptions/blocks/minimum_cash_value.h"

namespace quorvelin::assumptions {

bool MinimumCashValueTerms::UsesModel805() const {
  if (Model805 != nullptr || !FeeTiming.empty()) return true;
  if (PremiumTaxPct.ReadsInforce()) return true;
  // A rate read from a table by age or from a grid is looked up per record:
  // it counts as not 0 whatever its placeholder value.
  if (PremiumTaxPct.rules) {
    for (const rule<double>& r : *PremiumTaxPct.rules) {
      if (!r.ages.empty() || r.grid) return true;
    }
  }
  for (double v : PremiumTaxPct.Values()) {
    if (v != 0) return true;
  }
  return PresentValueTest.has_value() || MaturityIncome.has_value();
}

}  // namespace quorvelin::assumptions
