#include "modelpoint/fia.h"

#include <cmath>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/strings.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/products.h"
#include "yamlx/checks.h"
#include "yamlx/numbers.h"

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

namespace {

// The three average fields line up: all blank, or one entry per strategy
// with each strategy's three entries all absent or all present, finite, the
// months a whole number of at least 1 and the start above 0.
bool averagesAlignedOrNone(const FIATerms& f) {
  if (f.AverageSum.empty() && f.AverageMonths.empty() && f.AverageStart.empty()) return true;
  const size_t n = f.Strategies.size();
  if (f.AverageSum.size() != n || f.AverageMonths.size() != n || f.AverageStart.size() != n) return false;
  for (size_t i = 0; i < n; i++) {
    const std::optional<double>& sum = f.AverageSum[i];
    const std::optional<double>& months = f.AverageMonths[i];
    const std::optional<double>& start = f.AverageStart[i];
    if (!sum && !months && !start) continue;
    if (!sum || !months || !start) return false;
    if (!std::isfinite(*sum) || !std::isfinite(*months) || !std::isfinite(*start)) return false;
    if (*months < 1 || *months != std::floor(*months) || !(*start > 0)) return false;
  }
  return true;
}

base::Error checkAllocation(std::string_view id, const FIATerms& f) {
  const std::vector<double>& shares = f.PremiumAllocation;
  if (shares.empty()) return {};
  if (shares.size() != f.Strategies.size()) {
    return fieldError({"strategy_premium_allocation", "strategies"},
                      base::Errorf("%s: %d strategy_premium_allocation shares for %d strategies; give one share per "
                                   "strategy",
                                   id, shares.size(), f.Strategies.size()));
  }
  double sum = 0;
  for (size_t i = 0; i < shares.size(); i++) {
    QV_TRY(namedCheck({"strategy_premium_allocation"}, {id, "strategy_premium_allocation", f.Strategies[i]},
                      yamlx::NonNegative, shares[i]));
    sum += shares[i];
  }
  if (std::abs(sum - 1) > 1e-9) {
    return fieldError({"strategy_premium_allocation"},
                      base::Errorf("%s: strategy_premium_allocation sums to %v, not 1", id, sum));
  }
  return {};
}

}  // namespace

base::Error ModelPoint::validateFIA(std::string_view product) const {
  const FIATerms& f = FIA;
  const size_t n = f.Strategies.size();
  if (n == 0) return needsError(ID, product, "strategies");
  if (f.Values.size() != n) {
    return fieldError({"strategy_values", "strategies"},
                      base::Errorf("%s: %d strategy_values for %d strategies; give one value per strategy", ID,
                                   f.Values.size(), n));
  }
  if (!f.CurrentRates.empty() && f.CurrentRates.size() != n) {
    return fieldError({"strategy_current_rates", "strategies"},
                      base::Errorf("%s: %d strategy_current_rates for %d strategies; give one entry per strategy "
                                   "(blank entries use the basis)",
                                   ID, f.CurrentRates.size(), n));
  }
  if (!f.ReturnsToDate.empty() && f.ReturnsToDate.size() != n) {
    return fieldError({"strategy_term_returns_to_date", "strategies"},
                      base::Errorf("%s: %d strategy_term_returns_to_date for %d strategies; give one entry per "
                                   "strategy (blank entries are 0)",
                                   ID, f.ReturnsToDate.size(), n));
  }
  if (!averagesAlignedOrNone(f)) {
    return fieldError({"strategy_average_sum", "strategy_average_months", "strategy_average_start"},
                      base::Errorf("%s: strategy_average_sum, strategy_average_months and strategy_average_start give "
                                   "one entry per strategy, all three for a strategy or none",
                                   ID));
  }
  if (f.TermMonthsElapsed) {
    QV_TRY(namedCheck({"term_months_elapsed"}, {ID, "term_months_elapsed"}, yamlx::NonNegativeInt,
                      *f.TermMonthsElapsed));
  }
  for (size_t i = 0; i < n; i++) {
    const std::string& name = f.Strategies[i];
    if (base::TrimSpace(name).empty()) {
      return fieldError({"strategies"}, base::Errorf("%s: strategies entry %d is blank", ID, i + 1));
    }
    for (size_t j = 0; j < i; j++) {
      if (f.Strategies[j] == name) {
        return fieldError({"strategies"}, base::Errorf("%s: strategy %s is listed twice", ID, name));
      }
    }
    QV_TRY(namedCheck({"strategy_values"}, {ID, "strategy_values", name}, yamlx::NonNegative, f.Values[i]));
  }
  for (size_t i = 0; i < f.CurrentRates.size(); i++) {
    if (!f.CurrentRates[i]) continue;
    QV_TRY(namedCheck({"strategy_current_rates"}, {ID, "strategy_current_rates", f.Strategies[i]},
                      yamlx::AboveMinusOne, *f.CurrentRates[i]));
  }
  for (size_t i = 0; i < f.ReturnsToDate.size(); i++) {
    if (!f.ReturnsToDate[i] || std::isfinite(*f.ReturnsToDate[i])) continue;
    return fieldError({"strategy_term_returns_to_date"},
                      base::Errorf("%s: strategy_term_returns_to_date for %s = %v %w", ID, f.Strategies[i],
                                   *f.ReturnsToDate[i], yamlx::ErrNotFinite()));
  }
  return checkAllocation(ID, f);
}

}  // namespace quorvelin::projection
