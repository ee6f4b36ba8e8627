#include "assumptions/blocks/minimum_cash_value.h"

namespace quorvelin::assumptions {

bool MinimumCashValueTerms::UsesModel805() const {
  if (Model805 != nullptr || !FeeTiming.empty()) return true;
  if (PremiumTaxPct.ReadsInforce()) return true;
  for (double v : PremiumTaxPct.Values()) {
    if (v != 0) return true;
  }
  return PresentValueTest.has_value() || MaturityIncome.has_value();
}

}  // namespace quorvelin::assumptions
