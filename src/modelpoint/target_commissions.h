// Target commissions: rates by policy year on the part of a year's premiums
// up to an annual target and on the part above it. A `targetSplit` counts the
// premiums of the policy year in progress, so it is called once for each
// month with a premium, in month order:
//
//   targetSplit split{.tc = {.Target = 1000, .UpToTarget = {0.5}, .Excess = {0.02}}};
//   split.rate(1, 800, 1);   // 0.5: all under the target
//   split.rate(1, 800, 1);   // (0.5 × 200 + 0.02 × 600) / 800: 200 left under it
//   split.rate(2, 800, 1);   // 0.5: a new year counts from 0
#pragma once

#include <cstdint>
#include <vector>

namespace quorvelin::projection {

struct ModelPoint;

struct TargetCommissions {
  double Target = 0;  // annual target premium
  std::vector<double> UpToTarget{};
  std::vector<double> Excess{};
};

struct targetSplit {
  TargetCommissions tc{};
  int64_t year = 0;  // the policy year being counted
  double paid = 0;   // premiums counted in it

  // The blended rate on premium P (paid share s) in policy year y, counting P
  // into year y.
  double rate(int64_t y, double P, double s);
};

// The planned premiums of the record's current policy year before its
// paid-to month: the policy year holding DurationMonths, up to PaidMonths - 1.
double paidInPolicyYear(const ModelPoint& mp);

}  // namespace quorvelin::projection
