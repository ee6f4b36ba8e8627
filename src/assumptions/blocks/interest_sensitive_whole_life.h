// The interest-sensitive whole life block of a basis, and the block
// resolved for one policy.
//
// Partial: the loader still refuses the interest-sensitive whole life block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <cstdint>
#include <memory>

#include "assumptions/blocks/contract_terms.h"
#include "assumptions/blocks/crediting.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/varying.h"
#include "scenarios/interest_rates.h"

namespace quorvelin::assumptions {

struct InterestSensitiveWholeLife {
  std::shared_ptr<const scenarios::InterestRates> InterestRates{};
  int64_t Scenario = 0;
  Varying<AVCrediting> AccumulationRate{};
  std::shared_ptr<const SelectUltimateTable> COITable{};
  Varying<AVMarketValueAdjustment> MVA{};

  template <class V>
  void visitFields(V&& v) {
    v("interest_scenarios", InterestRates);
    v("scenario", Scenario);
    v("accumulation_rate", AccumulationRate);
    v("coi_table", COITable);
    v("mva", MVA);
  }
};

struct PolicyISWL {
  std::shared_ptr<const SelectUltimateTable> COITable{};
};

}  // namespace quorvelin::assumptions
