// The policy-loans block of a basis: the rate charged on loans, the
// interest scenarios a tenor-linked rate reads, and where collateral comes
// from.
//
//   PolicyLoans loans = ...;          // built by the block
//   if (loans.ReadsScenario()) ...    // a fixed charged rate names a tenor
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assumptions/varying.h"
#include "scenarios/interest_rates.h"
#include "scenarios/rate_source.h"

namespace quorvelin::assumptions {

struct PolicyLoans {
  Varying<scenarios::RateSource> ChargedRate{};
  std::shared_ptr<const scenarios::InterestRates> InterestRates{};  // the loans' own set, or absent
  int64_t Scenario = 0;
  std::string CollateralFrom{};  // "fixed_first" or "pro_rata"

  // Whether a fixed value of ChargedRate names a tenor.
  bool ReadsScenario() const;

  template <class V>
  void visitFields(V&& v) {
    v("charged_rate", ChargedRate);
    v("interest_scenarios", InterestRates);
    v("scenario", Scenario);
    v("collateral_from", CollateralFrom);
  }
};

}  // namespace quorvelin::assumptions
