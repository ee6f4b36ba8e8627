#include "modelpoint/target_commissions.h"

#include "base/mathx.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

double targetSplit::rate(int64_t y, double P, double s) {
  const double u = yearEntry(tc.UpToTarget, y);
  const double x = yearEntry(tc.Excess, y);
  if (year != y) {
    year = y;
    paid = 0;
  }
  const double under = base::Min(P, base::Max(0, tc.Target - paid));
  paid += P;
  if (u != x && P * s != 0) return s * (u * under + x * (P - under)) / (P * s);
  return u;
}

double paidInPolicyYear(const ModelPoint& mp) {
  double sum = 0;
  for (int64_t m = mp.DurationMonths / 12 * 12; m < mp.PaidMonths; m++) sum += mp.plannedPremiumAt(m, 0);
  return sum;
}

}  // namespace quorvelin::projection
