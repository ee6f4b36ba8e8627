// The policy-loans block of a basis: the rate charged on loans, the
// interest scenarios a tenor-linked rate reads, and where collateral comes
// from.
//
//   PolicyLoans loans = ...;          // built by the block
//   if (loans.ReadsScenario()) ...    // a fixed charged rate names a tenor
//
// Partial: the loader still refuses the policy-loans block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assumptions/rates/rate_inputs.h"
#include "assumptions/varying/varying.h"
#include "scenarios/interest_rates.h"
#include "scenarios/rate_source.h"

namespace quorvelin::assumptions {

struct PolicyLoans {
  Varying<scenarios::RateSource> ChargedRate{};
  std::shared_ptr<const scenarios::InterestRates> InterestRates{};  // the loans' own set, or absent
  int64_t Scenario = 0;
  std::string CollateralFrom{};  // "fixed_first" or "pro_rata"
  Varying<double> CreditedRate{};                // credited_rate_on_collateral
  std::vector<double> CreditedByPolicyYear{};    // credited_rate_on_collateral_by_policy_year
  std::string Type = "standard";                 // "standard" or "participating"
  std::string LoanBasis = "cash_value";          // "cash_value" or "account_value"
  bool NoChargedRate = false;                    // the block gives no charged rate

  // Whether the block credits the collateral: a credited-rate rule or a
  // list by policy year.
  bool HasCredited() const { return CreditedRate.IsSet() || !CreditedByPolicyYear.empty(); }

  // Whether a fixed value of ChargedRate names a tenor.
  bool ReadsScenario() const;

  template <class V>
  void visitFields(V&& v) {
    v("charged_rate", ChargedRate);
    v("interest_scenarios", InterestRates);
    v("scenario", Scenario);
    v("collateral_from", CollateralFrom);
    v("credited_rate_on_collateral", CreditedRate);
    v("type", Type);
    v("loan_basis", LoanBasis);
  }
};

}  // namespace quorvelin::assumptions
