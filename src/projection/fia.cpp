#include "projection/fia.h"

#include <cmath>

#include "base/format.h"
#include "projection/modelpoint.h"

namespace quorvelin::projection {

base::Error fillAccountValue(ModelPoint& mp) {
  if (mp.FIA.Values.empty()) return {};
  double sum = 0;
  for (const double v : mp.FIA.Values) sum += v;
  // Finite values near the largest number can add up past it.
  if (!std::isfinite(sum)) {
    return fieldError({"strategy_values"},
                      base::Errorf("%s: strategy_values sum to %v, which is not a finite account value", mp.ID, sum));
  }
  if (mp.AccountValue.Value == 0) {
    mp.AccountValue.Value = sum;
    return {};
  }
  if (std::abs(mp.AccountValue.Value - sum) > 0.01) {
    return fieldError({"strategy_values", "account_value"},
                      base::Errorf("%s: strategy_values sum to %v, not the account_value %v (leave account_value "
                                   "blank to take their sum)",
                                   mp.ID, sum, mp.AccountValue.Value));
  }
  return {};
}

}  // namespace quorvelin::projection
