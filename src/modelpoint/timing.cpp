#include "modelpoint/timing.h"

#include <array>
#include <cstdint>

#include "yamlx/checks.h"

namespace quorvelin::projection {

base::Error Timing::Validate() const {
  const std::array<double, 10> all = {Premiums,    Commissions,   PremiumExpenses, PremiumTax,      Acquisition,
                                      Maintenance, DeathBenefits, Surrenders,      AnnuityPayments, Annuitizations};
  for (double v : all) {
    QV_TRY(yamlx::Unit("timing", v));
    if (v != DeathBenefits && v != 0 && v != 1)
      return base::Errorf("timing %v is not that of death benefits, the start of the month or its end", v);
  }
  return {};
}

double atTiming(std::span<const TimedFlow> flows, const std::function<double(double)>& value) {
  if (flows.size() > 32) throw base::InternalError("projection: atTiming takes at most 32 flows");
  uint32_t summed = 0;
  double total = 0;
  for (size_t i = 0; i < flows.size(); ++i) {
    if (summed & (uint32_t{1} << i)) continue;
    double run = 0;
    for (size_t j = i; j < flows.size(); ++j) {
      if (summed & (uint32_t{1} << j)) continue;
      if (j != i && flows[j].timing != flows[i].timing) continue;
      run = run + flows[j].amount;
      summed |= uint32_t{1} << j;
    }
    total = total + run * value(flows[i].timing);
  }
  return total;
}

}  // namespace quorvelin::projection
