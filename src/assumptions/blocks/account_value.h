// The account-value block of a basis (fixed deferred annuities): its
// contract terms and its crediting rules.
//
// Partial: the loader still refuses the account-value block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <optional>

#include "assumptions/blocks/contract_terms.h"
#include "assumptions/blocks/crediting.h"
#include "assumptions/varying/varying.h"

namespace quorvelin::assumptions {

struct AccountValue {
  ContractTerms Contract{};
  Varying<AVCrediting> Crediting{};
  // The deprecated per-product timing (`account_value.timing`); absent when
  // not given.
  std::optional<double> Timing{};

  template <class V>
  void visitFields(V&& v) {
    v("contract", Contract);
    v("crediting", Crediting);
  }
};

}  // namespace quorvelin::assumptions
