// The contract terms the account-value and fixed indexed annuity blocks
// share: the interest scenarios they read, the market value adjustment and
// the GLWB rider.
//
// These records hold what the basis as a whole reads of the blocks (which
// scenario set, which rate sources name a tenor, whether a rider is there);
// each block adds its own members and its resolution for one policy.
//
//   ContractTerms t;
//   t.InterestRates = rates;   // shared: a basis copy never copies the rows
//   t.Scenario = 3;
//   bool rider = t.HasGLWB();
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "assumptions/varying.h"
#include "scenarios/interest_rates.h"
#include "scenarios/rate_source.h"

namespace quorvelin::assumptions {

// A market value adjustment: the market rate it compares the credited rate with.
struct AVMarketValueAdjustment {
  scenarios::RateSource Market{};

  template <class V>
  void visitFields(V&& v) {
    v("market_rate", Market);
  }
};

// A GLWB rider of a block, by itself or as one of its named designs.
struct GLWBRider {
  template <class V>
  void visitFields(V&&) {}
};

struct ContractTerms {
  std::shared_ptr<const scenarios::InterestRates> InterestRates{};  // absent: the block reads no set
  int64_t Scenario = 0;
  Varying<AVMarketValueAdjustment> MVA{};
  std::shared_ptr<const GLWBRider> GLWB{};  // absent without a rider
  std::vector<GLWBRider> GLWBDesigns{};

  // A GLWB, or at least one design.
  bool HasGLWB() const { return GLWB != nullptr || !GLWBDesigns.empty(); }

  template <class V>
  void visitFields(V&& v) {
    v("interest_scenarios", InterestRates);
    v("scenario", Scenario);
    v("mva", MVA);
    v("glwb", GLWB);
    v("glwb_designs", GLWBDesigns);
  }
};

}  // namespace quorvelin::assumptions
