// The account-value block of a basis (fixed deferred annuities): its
// contract terms and its crediting rules.
#pragma once

#include "assumptions/contract_terms.h"
#include "assumptions/crediting.h"
#include "assumptions/varying.h"

namespace quorvelin::assumptions {

struct AccountValue {
  ContractTerms Contract{};
  Varying<AVCrediting> Crediting{};

  template <class V>
  void visitFields(V&& v) {
    v("contract", Contract);
    v("crediting", Crediting);
  }
};

}  // namespace quorvelin::assumptions
