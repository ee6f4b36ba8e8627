// Statistics over a set of results, aggregation of charges through a
// correlation matrix, allocation of a total by drivers, and a two-point
// distribution with a given mean and variance.
//
//   QV_ASSIGN_OR_RETURN(double cte70, CTE(results, 0.7));     // mean of the worst 30%
//   QV_ASSIGN_OR_RETURN(double total, CorrelationAggregate(charges, rho));
//   QV_ASSIGN_OR_RETURN(std::vector<double> shares, AllocateByDriver(drivers, total));
//
// Inputs are only read (CTE sorts a copy). Refusals are errors beginning
// "numeric: "; a list holding a value that is not finite is refused with
// "numeric: value %d is %g, not a finite number" for the first such value.
#pragma once

#include <span>
#include <vector>

#include "base/error.h"

namespace quorvelin::numeric {

// The conditional tail expectation at `level` in [0, 1): the average of the
// largest n·(1 − level) values, counting the next value in part when that
// tail is not whole. A tail within 1e-9 of a whole number is taken as that
// number (10 values at 0.7 average exactly the 3 largest).
base::Result<double> CTE(std::span<const double> values, double level);

// The average of the n largest values; n in [1, number of values].
base::Result<double> TailAverage(std::span<const double> values, int n);

// The largest value that is a number and its 0-based place (the first of
// equal largest), or place −1 and NaN when there is none.
struct MaxResult {
  int Place = -1;
  double Value = 0;
};
MaxResult Max(std::span<const double> values);

// The sum of the values divided by their count: NaN for no values.
double Mean(std::span<const double> values);

// sqrt(Σi Σj ρ(i, j)·c(i)·c(j)) for the charges c and a square, symmetric
// correlation matrix ρ with 1 on its diagonal, given as rows. A sum below 0
// by no more than rounding (1e-12 of the sum of the terms' sizes) gives 0.
base::Result<double> CorrelationAggregate(std::span<const double> charges,
                                          std::span<const std::vector<double>> matrix);

// One share of `total` per driver, in proportion to the drivers (which may
// be negative as long as they sum to more than 0). A total of 0 gives 0s.
base::Result<std::vector<double>> AllocateByDriver(std::span<const double> drivers, double total);

// Two points with the weight of the lower one, for a distribution on
// [lo, hi] (hi may be +Inf) with the given mean and variance; the variance
// is capped at the largest such a distribution can have. Without room for
// two points (no variance, or the mean not inside (lo, hi)) both points are
// the mean with weight 1.
struct TwoPoints {
  double Lower = 0;
  double Upper = 0;
  double Weight = 1;  // of Lower; Upper has 1 − Weight
};
TwoPoints TwoMomentPoints(double lo, double hi, double mean, double variance);

}  // namespace quorvelin::numeric
