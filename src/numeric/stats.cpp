#include "numeric/stats.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "base/format.h"

namespace quorvelin::numeric {

namespace {

base::Error checkFiniteValues(std::span<const double> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i]))
      return base::Errorf("numeric: value %d is %g, not a finite number", i, values[i]);
  }
  return {};
}

// The values sorted from largest to smallest (all finite).
std::vector<double> sortedDescending(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end(), std::greater<double>());
  return sorted;
}

}  // namespace

base::Result<double> CTE(std::span<const double> values, double level) {
  if (values.empty()) return base::Errorf("numeric: CTE of no values");
  if (!(level >= 0 && level < 1)) return base::Errorf("numeric: CTE level %g is not in [0, 1)", level);
  QV_TRY(checkFiniteValues(values));
  const size_t n = values.size();
  double t = static_cast<double>(n) * (1 - level);
  double nearest = std::round(t);  // halves away from zero
  if (std::fabs(t - nearest) <= 1e-9) t = nearest;
  if (t <= 0) t = 1e-300;
  std::vector<double> sorted = sortedDescending(values);
  // t ≤ n, so its whole part fits a size_t.
  double whole = std::floor(t);
  double frac = t - whole;
  size_t m = static_cast<size_t>(whole);
  double sum = 0;
  for (size_t i = 0; i < m && i < n; ++i) sum += sorted[i];
  if (frac > 0 && m < n) sum += sorted[m] * frac;
  return sum / t;
}

base::Result<double> TailAverage(std::span<const double> values, int n) {
  if (n < 1 || static_cast<size_t>(n) > values.size())
    return base::Errorf("numeric: TailAverage of the %d largest of %d values", n, values.size());
  QV_TRY(checkFiniteValues(values));
  std::vector<double> sorted = sortedDescending(values);
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += sorted[static_cast<size_t>(i)];
  return sum / n;
}

MaxResult Max(std::span<const double> values) {
  MaxResult best{-1, std::numeric_limits<double>::quiet_NaN()};
  for (size_t i = 0; i < values.size(); ++i) {
    if (std::isnan(values[i])) continue;
    if (best.Place < 0 || values[i] > best.Value) best = {static_cast<int>(i), values[i]};
  }
  return best;
}

double Mean(std::span<const double> values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

base::Result<double> CorrelationAggregate(std::span<const double> charges,
                                          std::span<const std::vector<double>> matrix) {
  const size_t k = charges.size();
  if (k == 0) return base::Errorf("numeric: correlation aggregate of no charges");
  if (matrix.size() != k)
    return base::Errorf("numeric: correlation matrix has %d rows for %d charges", matrix.size(), k);
  QV_TRY(checkFiniteValues(charges));
  for (size_t i = 0; i < k; ++i) {
    if (matrix[i].size() != k)
      return base::Errorf("numeric: correlation matrix is not square: row %d has %d entries, want %d", i,
                          matrix[i].size(), k);
    if (base::Error err = checkFiniteValues(matrix[i]))
      return base::Errorf("numeric: correlation matrix row %d: %w", i, err);
  }
  for (size_t i = 0; i < k; ++i) {
    double d = matrix[i][i];
    if (std::fabs(d - 1) > 1e-12)
      return base::Errorf("numeric: correlation matrix diagonal [%d][%d] is %g, want 1", i, i, d);
    for (size_t j = i + 1; j < k; ++j) {
      if (std::fabs(matrix[i][j] - matrix[j][i]) > 1e-12)
        return base::Errorf("numeric: correlation matrix is not symmetric: [%d][%d] = %g, [%d][%d] = %g", i,
                            j, matrix[i][j], j, i, matrix[j][i]);
    }
  }
  double sum = 0, scale = 0;
  for (size_t i = 0; i < k; ++i) {
    for (size_t j = 0; j < k; ++j) {
      double term = matrix[i][j] * charges[i] * charges[j];
      sum += term;
      scale += std::fabs(term);
    }
  }
  if (sum >= 0) return std::sqrt(sum);
  if (-sum <= 1e-12 * scale) return 0.0;
  return base::Errorf("numeric: correlation aggregate of %d charges has %g under the root", k, sum);
}

base::Result<std::vector<double>> AllocateByDriver(std::span<const double> drivers, double total) {
  if (!std::isfinite(total)) return base::Errorf("numeric: allocation total %g is not a finite number", total);
  QV_TRY(checkFiniteValues(drivers));
  if (total == 0) return std::vector<double>(drivers.size(), 0.0);
  double sum = 0;
  for (double d : drivers) sum += d;
  if (!(sum > 0)) return base::Errorf("numeric: cannot allocate %g by drivers summing to %g", total, sum);
  std::vector<double> shares;
  shares.reserve(drivers.size());
  for (double d : drivers) shares.push_back(d * total / sum);
  return shares;
}

TwoPoints TwoMomentPoints(double lo, double hi, double mean, double variance) {
  const TwoPoints degenerate{mean, mean, 1};
  if (variance <= 0 || lo >= mean || mean >= hi) return degenerate;
  if (std::isfinite(hi)) {
    double most = (mean - lo) * (hi - mean);
    if (variance > most) variance = most;
  }
  double s = std::sqrt(variance);
  double lower, upper;
  if (mean - s < lo) {
    lower = lo;
    upper = mean + variance / (mean - lo);
  } else {
    lower = mean - s;
    upper = mean + s;
  }
  if (upper > hi) {
    upper = hi;
    lower = mean - variance / (hi - mean);
  }
  if (!(lower < upper)) return degenerate;
  double weight = (upper - mean) / (upper - lower);
  if (weight < 0) weight = 0;
  if (weight > 1) weight = 1;
  return {lower, upper, weight};
}

}  // namespace quorvelin::numeric
