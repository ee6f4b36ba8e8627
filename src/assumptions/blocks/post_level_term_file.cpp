#include "assumptions/blocks/post_level_term_file.h"

#include <cmath>

#include "assumptions/blocks/post_level_term.h"
#include "base/format.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

template class Varying<artFile>;

namespace {
// The scale every age reads when none is given: 121 rates of 0 from age 0.
ARTScale zeroARTScale() { return ARTScale{.StartAge = 0, .Rates = std::vector<double>(121, 0.0), .policyYear = false}; }
}  // namespace

base::Result<ARTScale> artFile::build() const {
  if (StartAge && *StartAge < 0) return yamlx::NonNegativeInt("start_age", *StartAge);
  if (Rates.empty()) return zeroARTScale();
  // start_age's declared blank.
  const int64_t s = StartAge.value_or(0);
  for (size_t i = 0; i < Rates.size(); ++i) {
    const double r = Rates[i];
    if (!std::isfinite(r) || r < 0)
      return base::Errorf("%s = %v %s", base::Sprintf("rates[%d] (age %d)", i, s + static_cast<int64_t>(i)), r,
                          "must not be negative");
  }
  return ARTScale{.StartAge = s, .Rates = Rates, .policyYear = policyYear};
}

}  // namespace quorvelin::assumptions
