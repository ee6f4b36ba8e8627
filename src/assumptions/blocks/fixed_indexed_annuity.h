// The fixed indexed annuity block of a basis: its contract terms, its index
// strategies and the index-level scenarios they read.
//
// Partial: the loader still refuses the fixed indexed annuity block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assumptions/blocks/contract_terms.h"
#include "scenarios/index_levels.h"

namespace quorvelin::assumptions {

// One index strategy of the block; method "fixed" is the account that
// credits a declared rate.
struct FIAStrategy {
  std::string Name{};
  std::string Method{};
  std::string IndexName{};  // the index it credits on; empty for one on no index

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("method", Method);
    v("index", IndexName);
  }
};

// A strategy resolved for one policy: the block's strategy (or the one
// built for the policy when it reads in-force numbers).
struct PolicyFIAStrategy : FIAStrategy {};

struct FixedIndexedAnnuity {
  ContractTerms Contract{};
  std::vector<FIAStrategy> Strategies{};
  std::shared_ptr<const scenarios::IndexLevels> IndexLevels{};  // absent: no index scenarios

  // The account that holds value a record assigns to no strategy, when no
  // strategy is of method "fixed" (then ""): "fixed_account", or
  // "fixed_account_2", "fixed_account_3", ... when a strategy has the name.
  std::string blankFixedName() const {
    for (const FIAStrategy& s : Strategies) {
      if (s.Method == "fixed") return {};
    }
    auto used = [this](const std::string& name) {
      for (const FIAStrategy& s : Strategies) {
        if (s.Name == name) return true;
      }
      return false;
    };
    std::string name = "fixed_account";
    for (int n = 2; used(name); ++n) name = "fixed_account_" + std::to_string(n);
    return name;
  }

  template <class V>
  void visitFields(V&& v) {
    v("contract", Contract);
    v("strategies", Strategies);
    v("index_scenarios", IndexLevels);
  }
};

}  // namespace quorvelin::assumptions
