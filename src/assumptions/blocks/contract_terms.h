// The contract terms the account-value and fixed indexed annuity blocks
// share: the interest scenarios they read, the market value adjustment and
// the GLWB rider, the minimum cash value.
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
#include <optional>
#include <string>
#include <vector>

#include "assumptions/blocks/minimum_cash_value.h"
#include "assumptions/varying/varying.h"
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

// Compiled once, in unread_blocks.cpp.
extern template class Varying<AVMarketValueAdjustment>;

// One step of an age-step schedule: `Value` applies from attained age `At`.
struct Step {
  int64_t At = 0;
  double Value = 0;
  friend bool operator==(const Step&, const Step&) = default;
};

// How a GLWB's benefit base rolls up before withdrawals start.
struct GLWBRollUp {
  double Rate = 0;
  std::string Type{};  // "simple", "compound", "credited_interest_multiple", ...
  std::string From{};  // "issue" or "valuation"
  double Multiplier = 0;
};

// A GLWB rider design of a block, by itself or as one of its named designs.
// The design is shared by every record that holds it.
struct GLWB {
  std::string Name{};
  GLWBRollUp RollUp{};
  std::string IncomeIncrease{};  // "none" or "credited_interest"

  // The roll-up multiplier of credited interest; 1 unless the roll-up is
  // exactly credited_interest_multiple (which, with none written, gives 0).
  double CreditedMultiplier() const { return RollUp.Type == "credited_interest_multiple" ? RollUp.Multiplier : 1; }

  template <class V>
  void visitFields(V&&) {}
};

// A GLWB design resolved for one record: what the projection reads month
// by month.
struct PolicyGLWB {
  std::shared_ptr<const assumptions::GLWB> GLWB{};
  std::vector<Step> WithdrawalPct{};  // by attained age at the first withdrawal
  // Percentages by years waited (element k: a start after k years); absent
  // unless the design reads them as a schedule.
  std::optional<std::vector<double>> withdrawalRates{};

  // The withdrawal percentage for withdrawals starting at attained age `age`
  // after `waited` years; never fails.
  //   steps {55: 0.04, 65: 0.05}: Withdrawal(60, 5) == 0.04, Withdrawal(50, 0) == 0.04
  double Withdrawal(int64_t age, int64_t waited) const;
};

struct ContractTerms {
  // "single" (the default: the record's premium, paid at issue) or "flexible".
  std::string PremiumType = "single";
  std::shared_ptr<const scenarios::InterestRates> InterestRates{};  // absent: the block reads no set
  int64_t Scenario = 0;
  Varying<AVMarketValueAdjustment> MVA{};
  std::shared_ptr<const assumptions::GLWB> GLWB{};  // absent without a rider
  std::vector<assumptions::GLWB> GLWBDesigns{};
  MinimumCashValueTerms MinimumCashValue{};

  // A GLWB, or at least one design.
  bool HasGLWB() const { return GLWB != nullptr || !GLWBDesigns.empty(); }

  template <class V>
  void visitFields(V&& v) {
    v("premium_type", PremiumType);
    v("interest_scenarios", InterestRates);
    v("scenario", Scenario);
    v("mva", MVA);
    v("glwb", GLWB);
    v("glwb_designs", GLWBDesigns);
    v("minimum_cash_value", MinimumCashValue);
  }
};

}  // namespace quorvelin::assumptions
