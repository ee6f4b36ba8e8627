// Where a rate comes from: a fixed rate, a scenario tenor's rate times a
// scalar plus a spread, or the asset portfolio's earned rate (which the run
// supplies). Checked once when an assumption loads, then turned into a
// monthly path for each scenario projected.
//
//   RateSource src{.Tenor = "10y", .Scalar = 1, .Spread = 0.005};
//   QV_TRY(src.Validate());
//   std::vector<double> path(horizon + 1);     // reused for every scenario
//   QV_TRY(src.PathInto(path, rates.get(), scenario));   // path[t]: month t
//
// A rate source is a small value, copied freely; it holds no reference to
// scenario data.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace quorvelin::scenarios {

class InterestRates;

struct RateSource {
  double Rate = 0;       // the fixed annual rate, when there is no tenor and no portfolio
  std::string Tenor{};   // a tenor label of the interest-rate scenarios; empty for a fixed rate
  double Scalar = 0;     // multiplies the scenario tenor's rate (0: unset)
  double Spread = 0;     // added after the scalar
  bool Portfolio = false;  // the asset portfolio's earned rate
  bool Gross = false;      // with Portfolio: the gross earned rate, not the net one

  // Every rule a source must meet, several failures joined one a line.
  // Whether the tenor is one of a scenario set's is checked by the paths.
  base::Error Validate() const;

  // Whether the rate reads the interest-rate scenarios.
  bool ReadsScenario() const { return !Tenor.empty(); }

  // Fills every entry of `out` (entry t is month t; months past the
  // scenario's end repeat its last month). `rates` may be null (no scenario
  // set); it is needed only by a tenor source. Every check is made before
  // any entry is written, so on failure `out` is untouched.
  base::Error PathInto(std::span<double> out, const InterestRates* rates, int64_t scenario) const;

  // A new path of `months` entries filled by PathInto.
  base::Result<std::vector<double>> Path(const InterestRates* rates, int64_t scenario, int64_t months) const;
};

}  // namespace quorvelin::scenarios
