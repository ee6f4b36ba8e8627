// Target commissions: rates by policy year on the part of a year's premiums
// up to an annual target and on the part above it. A `targetSplit` counts the
// premiums of the policy year in progress, so it is called once for each
// month with a premium, in month order:
//
//   targetSplit split{.tc = {.Target = 1000, .UpToTarget = {0.5}, .Excess = {0.02}}};
//   split.commission(1, 600, 1);   // 300: all under the target
//   split.commission(1, 600, 1);   // 0.5 × 400 + 0.02 × 200 = 204
//   split.rate(2, 800, 1);         // 0.5: a new year counts from 0
//   QV_TRY(split.tc.Validate());   // the target and every rate, all failures
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"

namespace quorvelin::projection {

struct ModelPoint;

struct TargetCommissions {
  double Target = 0;  // annual target premium per policy
  std::vector<double> UpToTarget{};  // by policy year from year 1, the last repeating
  std::vector<double> Excess{};

  // The target must not be negative and each rate lie in [0, 2]; every
  // failure, one a line, in that order.
  [[nodiscard]] base::Error Validate() const;
};

struct targetSplit {
  TargetCommissions tc{};
  int64_t year = 0;  // the policy year being counted
  double paid = 0;   // planned premiums per policy counted in it

  // The part of `planned` still under the target in policy year y; counts
  // nothing.
  double upTo(int64_t y, double planned) const;
  // upTo, then counts `planned` into year y (a new year starts from 0).
  double take(int64_t y, double planned);
  // The commission on `planned` (paid share s) in year y, counting it.
  double commission(int64_t y, double planned, double s);
  // The blended rate of that commission on planned × s; the up-to-target
  // rate when both rates agree or nothing is paid.
  double rate(int64_t y, double planned, double s);
};

// The planned premiums of the record's current policy year before its
// paid-to month: the policy year holding DurationMonths, up to PaidMonths - 1.
double paidInPolicyYear(const ModelPoint& mp);

}  // namespace quorvelin::projection
