// A rate source as a liability assumption file writes it, and its build
// into the scenarios' RateSource:
//
//   rate: 0.04                          # a fixed rate
//   {tenor: 5y, scalar: 1, spread: 0.01}  # a scenario tenor's rate, scaled and spread
//
//   QV_ASSIGN_OR_RETURN(scenarios::RateSource s, file.build("crediting.rate"));
//   QV_TRY(checkTenor("fixed_indexed_annuity", rates.get(), "x.rate", s));
//
// A missing key takes its declared blank (rate 0, scalar 1, spread 0).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "scenarios/rate_source.h"

namespace quorvelin::scenarios {
class InterestRates;
}

namespace quorvelin::assumptions {

struct rateSourceFile {
  std::optional<double> rate{};
  std::optional<std::string> tenor{};
  std::optional<double> scalar{};
  std::optional<double> spread{};

  template <class V>
  void visitFields(V&& v) {
    v("rate", rate, {.blank = "declared rate or scenario, then 0", .blankclass = "rate"});
    v("tenor", tenor);
    v("scalar", scalar, {.blank = "1", .blankclass = "multiplicative"});
    v("spread", spread, {.blank = "0", .blankclass = "additive"});
  }

  // The source under `name`: the blanks for missing keys, the tenor
  // trimmed, then RateSource's own checks ("%s: %w"). A rate or spread that
  // is not finite (YAML reads .nan and .inf as numbers) is refused first:
  // it would give a NaN rate in every month.
  base::Result<scenarios::RateSource> build(std::string_view name) const;
};

// The source of a file that may not write one: none gives {Scalar 1}.
base::Result<scenarios::RateSource> buildRateSource(const rateSourceFile* file, std::string_view name);

// A tenor read by `key` must be one of the interest scenarios' tenors; with
// no scenarios, "%s reads a tenor, so give %s (or the deprecated
// %s.interest_scenarios)" naming the block key. A fixed rate passes.
base::Error checkTenor(std::string_view blockKey, const scenarios::InterestRates* rates, std::string_view key,
                       const scenarios::RateSource& src);

}  // namespace quorvelin::assumptions
