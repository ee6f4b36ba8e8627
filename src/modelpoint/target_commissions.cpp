#include "modelpoint/target_commissions.h"

#include <string>

#include "base/mathx.h"
#include "base/format.h"
#include "modelpoint/modelpoint.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {

base::Error TargetCommissions::Validate() const {
  std::vector<base::Error> errs;
  if (base::Error e = yamlx::NonNegative("target premium", Target)) errs.push_back(e);
  auto rates = [&errs](const std::vector<double>& list, const char* which) {
    for (size_t k = 0; k < list.size(); k++) {
      const std::string key = base::Sprintf("commission %s in policy year %d", which, k + 1);
      if (base::Error e = yamlx::Within(key, list[k], 0, 2)) errs.push_back(e);
    }
  };
  rates(UpToTarget, "up to target");
  rates(Excess, "excess");
  return base::Join(errs);
}

double targetSplit::upTo(int64_t y, double planned) const {
  const double counted = y == year ? paid : 0;
  return base::Min(planned, base::Max(tc.Target - counted, 0));
}

double targetSplit::take(int64_t y, double planned) {
  const double u = upTo(y, planned);
  if (y != year) {
    year = y;
    paid = 0;
  }
  paid += planned;
  return u;
}

double targetSplit::commission(int64_t y, double planned, double s) {
  const double u = take(y, planned);
  return s * (yearEntry(tc.UpToTarget, y) * u + yearEntry(tc.Excess, y) * (planned - u));
}

double targetSplit::rate(int64_t y, double planned, double s) {
  const double amount = commission(y, planned, s);
  const double u = yearEntry(tc.UpToTarget, y);
  if (u != yearEntry(tc.Excess, y) && planned * s != 0) return amount / (planned * s);
  return u;
}

double paidInPolicyYear(const ModelPoint& mp) {
  double sum = 0;
  for (int64_t m = mp.DurationMonths - mp.DurationMonths % 12; m < mp.PaidMonths; m++)
    sum += mp.plannedPremiumAt(m, 0);
  return sum;
}

}  // namespace quorvelin::projection
