// The dividends block of a basis: the rate dividends left on deposit
// accumulate at, the interest adjustment's dividend rate, and the interest
// scenarios a tenor-linked rate reads.
//
//   if (div.InterestRates && div.ReadsScenario()) ...   // results depend on the scenario
//
// Partial: the loader still refuses the dividends block, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "assumptions/rates/floored_rate.h"
#include "assumptions/varying/varying.h"
#include "scenarios/interest_rates.h"

namespace quorvelin::assumptions {

struct InterestAdjustment {
  Varying<FlooredRate> DividendRate{};

  template <class V>
  void visitFields(V&& v) {
    v("dividend_rate", DividendRate);
  }
};

struct Dividends {
  std::string Option{};  // "" or "inforce": each record's own; else the option every record takes
  Varying<FlooredRate> AccumulationRate{};
  std::shared_ptr<const scenarios::InterestRates> InterestRates{};
  int64_t Scenario = 0;
  std::shared_ptr<const assumptions::InterestAdjustment> InterestAdjustment{};  // absent when not given

  // Whether a fixed value of AccumulationRate, else (with an interest
  // adjustment) of its DividendRate, has a source naming a tenor.
  bool ReadsScenario() const;

  template <class V>
  void visitFields(V&& v) {
    v("option", Option);
    v("accumulation_rate", AccumulationRate);
    v("interest_scenarios", InterestRates);
    v("scenario", Scenario);
    v("interest_adjustment", InterestAdjustment);
  }
};

}  // namespace quorvelin::assumptions
