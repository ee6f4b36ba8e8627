#include "assumptions/lapse/dynamic_lapse.h"

#include <cmath>

#include "base/format.h"
#include "base/mathx.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

double DynamicLapse::Factor(double credited, double market) const {
  return base::Min(Cap, base::Max(Floor, 1 + (market - credited) * Sensitivity));
}

base::Result<std::vector<double>> DynamicLapse::MarketRates(const scenarios::InterestRates* rates,
                                                            int64_t scenario, int64_t months) const {
  auto path = Market.Path(rates, scenario, months);
  if (!path) return base::Errorf("dynamic lapse: market rate: %w", path.error());
  return path;
}

base::Error DynamicLapse::Validate() const {
  std::vector<base::Error> errs;
  if (!std::isfinite(Sensitivity)) errs.push_back(base::Errorf("sensitivity %v must be a number", Sensitivity));
  if (!std::isfinite(Floor) || Floor < 0) errs.push_back(yamlx::NonNegative("floor", Floor));
  if (std::isnan(Cap) || Cap < Floor) {
    errs.push_back(base::Errorf("cap %v must not be below the floor %v", Cap, Floor));
  }
  return base::Join(std::move(errs));
}

DynamicLapse dynamicLapseFile::build(base::Error& err) const {
  DynamicLapse d;
  auto market = buildRateSource(market_rate ? &*market_rate : nullptr, "dynamic_lapse.market_rate");
  if (market) {
    d.Market = *market;
  } else {
    err = market.error();
  }
  d.Sensitivity = sensitivity.value_or(0);
  d.Floor = floor.value_or(0);
  d.Cap = cap.value_or(std::numeric_limits<double>::max());
  return d;
}

}  // namespace quorvelin::assumptions
