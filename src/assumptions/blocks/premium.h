// The premium block of a basis (`premium`): where each policy's premium
// comes from and how it is shaped over the policy years. Built by the basis
// loader, resolved per policy into a PolicyPremium (policy_premium.h).
//
//   const Premium* p = basis.Premium.get();
//   GivesMode(p)        // false for no block, or a block whose mode rules give no mode
//   p->Modified()       // some scale by policy year other than 1
//
// The record holds the members read so far; the block's builder extends it.
//
// Partial: the loader still refuses the premium block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <string>
#include <vector>

#include "assumptions/blocks/premium_rate_table.h"
#include "assumptions/blocks/post_level_term.h"
#include "assumptions/varying/varying.h"

namespace quorvelin::assumptions {

// Compiled once, in premium.cpp.
extern template class Varying<PremiumRateTable>;

struct Premium {
  std::string Type = "fixed_amount";  // "fixed_amount", "fixed_pct" or "rate_per_1000"
  std::string PctOf{};                // "face", "account_value" or empty
  Varying<std::vector<double>> PctByPolicyYear{};
  Varying<std::vector<double>> FrontEndLoad{};
  Varying<std::vector<double>> Bonus{};
  Varying<std::vector<double>> ScaleByPolicyYear{};
  Varying<PremiumRateTable> RateTable{};
  Varying<double> PolicyFee{};
  Varying<assumptions::ModalFactors> ModalFactors{};
  Varying<std::string> Mode{};  // annual, semiannual, quarterly, monthly, single or empty

  // Some element of some value of the scale by policy year is not 1.
  bool Modified() const;
  // Type fixed_pct of face, and some value of the percentages by policy year
  // has an entry other than its own first.
  bool SteppedPct() const;
  // Type rate_per_1000, and some rate table its rules give is stepped.
  bool SteppedRates() const;
};

// Whether the block is present and some value of its mode rules is a mode.
bool GivesMode(const Premium* p);

}  // namespace quorvelin::assumptions
