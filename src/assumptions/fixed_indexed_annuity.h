// The fixed indexed annuity block of a basis: its contract terms, its index
// strategies and the index-level scenarios they read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assumptions/contract_terms.h"
#include "scenarios/index_levels.h"

namespace quorvelin::assumptions {

// One index strategy of the block; method "fixed" is the account that
// credits a declared rate.
struct FIAStrategy {
  std::string Name{};
  std::string Method{};

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("method", Method);
  }
};

// A strategy resolved for one policy: the block's strategy (or the one
// built for the policy when it reads in-force numbers).
struct PolicyFIAStrategy : FIAStrategy {};

struct FixedIndexedAnnuity {
  ContractTerms Contract{};
  std::vector<FIAStrategy> Strategies{};
  std::shared_ptr<const scenarios::IndexLevels> IndexLevels{};  // absent: no index scenarios

  template <class V>
  void visitFields(V&& v) {
    v("contract", Contract);
    v("strategies", Strategies);
    v("index_scenarios", IndexLevels);
  }
};

}  // namespace quorvelin::assumptions
