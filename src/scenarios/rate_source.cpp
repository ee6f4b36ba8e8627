#include "scenarios/rate_source.h"

#include <cmath>

#include "base/format.h"
#include "scenarios/interest_rates.h"
#include "scenarios/tenor.h"
#include "yamlx/checks.h"

namespace quorvelin::scenarios {

base::Error RateSource::Validate() const {
  if (Portfolio) {
    if (!Tenor.empty() || Rate != 0) return base::New("the portfolio's earned rate takes no rate or tenor");
    return {};
  }
  if (Gross) return base::New("income: gross is for the portfolio's earned rate");
  if (!Tenor.empty()) {
    std::vector<base::Error> errs;
    if (base::Result<scenarios::Tenor> t = ParseTenor(Tenor); !t) errs.push_back(t.error());
    if (Rate != 0) errs.push_back(base::New("give a rate or a tenor, not both"));
    if (!(Scalar > 0 && std::isfinite(Scalar))) {
      errs.push_back(yamlx::Hint(yamlx::Positive("scalar", Scalar), "1 for the scenario rate as is"));
    }
    return base::Join(std::move(errs));
  }
  if (Spread != 0 || (Scalar != 0 && Scalar != 1)) {
    return base::New("scalar and spread apply to a scenario tenor; with a specified rate, leave them at 1 and 0");
  }
  return {};
}

base::Error RateSource::PathInto(std::span<double> out, const InterestRates* rates, int64_t scenario) const {
  if (Portfolio) return base::New("the portfolio's earned rate is the run's: it has no scenario path");
  if (Tenor.empty()) {
    for (double& r : out) r = Rate;
    return {};
  }
  if (!rates) return base::Errorf("tenor %s reads an interest rate scenario, but the projection has none", Tenor);
  const int64_t count = static_cast<int64_t>(rates->Scenarios.size());
  if (scenario < 1 || scenario > count) {
    return base::Errorf("scenario %d is not in the interest rate scenarios (1 to %d)", scenario, count);
  }
  QV_ASSIGN_OR_RETURN(int k, rates->TenorIndex(Tenor));
  const Scenario& s = rates->Scenarios[static_cast<size_t>(scenario - 1)];
  // Months up to the scenario's last read their own rows; the rest repeat it.
  const size_t own = std::min(out.size(), static_cast<size_t>(s.LastMonth()) + 1);
  for (size_t t = 0; t < own; ++t) out[t] = Scalar * s.Row(static_cast<int64_t>(t))[static_cast<size_t>(k)] + Spread;
  if (own < out.size()) {
    const double last = Scalar * s.Rate(s.LastMonth(), k) + Spread;
    for (size_t t = own; t < out.size(); ++t) out[t] = last;
  }
  return {};
}

base::Result<std::vector<double>> RateSource::Path(const InterestRates* rates, int64_t scenario,
                                                   int64_t months) const {
  if (months < 0) throw base::InternalError(base::Sprintf("scenarios: a rate path of %d months", months));
  std::vector<double> path(static_cast<size_t>(months));
  QV_TRY(PathInto(path, rates, scenario));
  return path;
}

}  // namespace quorvelin::scenarios
