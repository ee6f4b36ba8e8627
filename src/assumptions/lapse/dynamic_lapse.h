// Dynamic lapse: each month the year's lapse rate is multiplied by a factor
// that grows with the gap between a market rate and the rate credited to
// the policy, held between a floor and a cap.
//
//   DynamicLapse d{.Sensitivity = 2};
//   d.Factor(0.04, 0.06);                  // 1.04: market 2% above credited
//   QV_TRY(d.Validate());
//
// A built record is read-only and shared by every policy that resolves to it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "assumptions/rates/rate_source_file.h"
#include "base/error.h"
#include "scenarios/rate_source.h"

namespace quorvelin::scenarios {
class InterestRates;
}

namespace quorvelin::assumptions {

struct DynamicLapse {
  scenarios::RateSource Market{.Scalar = 1};
  double Sensitivity = 0;  // change of the factor per unit of rate gap; may be negative
  double Floor = 0;
  double Cap = std::numeric_limits<double>::max();  // no cap

  // min(Cap, max(Floor, 1 + (market − credited) × Sensitivity)).
  double Factor(double credited, double market) const;

  // The market rate of each of `months` projected months; a failure reads
  // "dynamic lapse: market rate: %w".
  base::Result<std::vector<double>> MarketRates(const scenarios::InterestRates* rates, int64_t scenario,
                                                int64_t months) const;

  // Every problem of the record, one a line; the market rate was tested by
  // its build.
  base::Error Validate() const;
};

// The record as `lapse.dynamic` writes it; every key optional.
struct dynamicLapseFile {
  std::optional<rateSourceFile> market_rate{};
  std::optional<double> sensitivity{};
  std::optional<double> floor{};
  std::optional<double> cap{};

  template <class V>
  void visitFields(V&& v) {
    v("market_rate", market_rate);
    v("sensitivity", sensitivity, {.blank = "0", .blankclass = "feature"});
    v("floor", floor, {.blank = "0", .blankclass = "rate"});
    v("cap", cap, {.blank = "no cap", .blankclass = "rate"});
  }

  // The record with the blanks in place of missing keys, and the market
  // rate's problem under "dynamic_lapse.market_rate" (the record is
  // returned either way). Sensitivity, floor and cap are left to Validate.
  DynamicLapse build(base::Error& err) const;
};

}  // namespace quorvelin::assumptions
