// Record checks of the universal life family: indexed universal life and
// interest-sensitive whole life.
#include <cmath>

#include "base/format.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/products.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {

base::Error ModelPoint::validateIUL() const {
  if (UniversalLife.DBOption.empty()) return needsError(ID, "iul", "db_option");
  if (UniversalLife.DBOption == "return_of_premium") {
    return fieldError({"db_option"},
                      base::Errorf("%s: death benefit option C is not yet supported for product iul", ID));
  }
  if (!FIA.Strategies.empty()) return validateFIA("iul");
  if (!FIA.Values.empty() || !FIA.CurrentRates.empty() || !FIA.ReturnsToDate.empty() ||
      !FIA.PremiumAllocation.empty()) {
    return fieldError({"strategy_values", "strategy_current_rates", "strategy_term_returns_to_date",
                       "strategy_premium_allocation", "strategies"},
                      base::Errorf("%s: strategy_values, strategy_current_rates, strategy_term_returns_to_date and "
                                   "strategy_premium_allocation need strategies",
                                   ID));
  }
  return {};
}

base::Error ModelPoint::validateISWL() const {
  // A blank option is accepted: the projection takes level.
  if (UniversalLife.DBOption == "return_of_premium") {
    return fieldError({"db_option"}, base::Errorf("%s: death benefit option C is not supported for product iswl (A "
                                                  "level, or B fund plus sum assured)",
                                                  ID));
  }
  QV_TRY(nonNegativeField(ID, "increased_face", ISWL.IncreasedFace));
  // A negative guaranteed fund is accepted.
  if (ISWL.GuaranteedFund && !std::isfinite(*ISWL.GuaranteedFund)) {
    return fieldError({"guaranteed_fund"},
                      base::Errorf("%s: guaranteed_fund = %v must be finite", ID, *ISWL.GuaranteedFund));
  }
  return {};
}

}  // namespace quorvelin::projection
