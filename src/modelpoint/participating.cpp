// Participating values of a record.
#include "base/format.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

base::Error ParTerms::validate(std::string_view id) const {
  QV_TRY(nonNegativeField(id, "pua_face", PUAFace));
  QV_TRY(nonNegativeField(id, "dividend_accumulations", DividendAccumulations));
  QV_TRY(nonNegativeField(id, "premium_credit", PremiumCredit));
  return nonNegativeField(id, "premium_credit_held", PremiumCreditHeld);
}

}  // namespace quorvelin::projection
