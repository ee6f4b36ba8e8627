#include "assumptions/rates/rate_source_file.h"

#include <cmath>

#include "base/format.h"
#include "base/strings.h"
#include "scenarios/interest_rates.h"
#include "yamlx/numbers.h"

namespace quorvelin::assumptions {

base::Result<scenarios::RateSource> rateSourceFile::build(std::string_view name) const {
  scenarios::RateSource s;
  s.Rate = rate.value_or(0);
  s.Scalar = scalar.value_or(1);
  s.Spread = spread.value_or(0);
  if (tenor) s.Tenor = base::TrimSpace(*tenor);
  std::vector<base::Error> errs;
  for (auto [key, x] : {std::pair<std::string_view, double>{"rate", s.Rate}, {"spread", s.Spread}}) {
    if (!std::isfinite(x)) errs.push_back(base::Errorf("%s.%s = %v %w", name, key, x, yamlx::ErrNotFinite()));
  }
  if (!errs.empty()) return base::Join(std::move(errs));
  if (base::Error e = s.Validate()) return base::Errorf("%s: %w", name, e);
  return s;
}

base::Result<scenarios::RateSource> buildRateSource(const rateSourceFile* file, std::string_view name) {
  if (file == nullptr) return scenarios::RateSource{.Scalar = 1};
  return file->build(name);
}

base::Error checkTenor(std::string_view blockKey, const scenarios::InterestRates* rates, std::string_view key,
                       const scenarios::RateSource& src) {
  if (src.Tenor.empty()) return {};
  if (rates == nullptr)
    return base::Errorf("%s reads a tenor, so give %s (or the deprecated %s.interest_scenarios)", key,
                        "projection.scenarios.interest", blockKey);
  if (!rates->TenorIndex(src.Tenor)) return base::Errorf("%s: tenor %s is not in %s", key, src.Tenor, rates->LayoutFile);
  return {};
}

}  // namespace quorvelin::assumptions
