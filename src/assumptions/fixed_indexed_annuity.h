// The fixed indexed annuity block of a basis: its contract terms, its index
// strategies and the index-level scenarios they read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assumptions/contract_terms.h"
#include "scenarios/index_levels.h"

namespace quorvelin::assumptions {

// One index strategy; "fixed" is the strategy that credits a declared rate.
struct IndexStrategy {
  std::string Method{};

  template <class V>
  void visitFields(V&& v) {
    v("method", Method);
  }
};

struct FixedIndexedAnnuity {
  ContractTerms Contract{};
  std::vector<IndexStrategy> Strategies{};
  std::shared_ptr<const scenarios::IndexLevels> IndexLevels{};  // absent: no index scenarios

  template <class V>
  void visitFields(V&& v) {
    v("contract", Contract);
    v("strategies", Strategies);
    v("index_scenarios", IndexLevels);
  }
};

}  // namespace quorvelin::assumptions
