// The group records of the product features whose projections come later
// (indexed annuities, loans, interest-sensitive whole life, secondary
// guarantees), as the run's output files read them: the members the output
// columns need so far; the projections that fill them extend them here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

using projection::MonthVector;

// A strategy's renewal-rate solve summed over a group; the group's solved
// rate is SolvedRateBase over SolvedBase.
struct FIARenewalTotals {
  MonthVector OptionCost{}, SolvedBase{}, SolvedRateBase{};
};

// One index strategy summed over a group.
struct FIAStrategyTotals {
  MonthVector AV{}, IndexCredit{}, OptionBudget{};
  std::optional<FIARenewalTotals> Renewal{};     // some record solves the strategy's renewal rate
  std::optional<projection::HedgeFlows> Hedge{};  // some record hedges the strategy
};

// A group's indexed-annuity results.
struct FIAAggregate {
  MonthVector IndexCredits{}, OptionBudget{};
  std::map<std::string, FIAStrategyTotals> Strategies{};
  double PVOptionBudget = 0;
  std::optional<projection::HedgeFlows> Hedge{};
  double PVHedgeCost = 0;
  double PVHedgePayoff = 0;

  // The strategy names in byte order.
  std::vector<std::string> StrategyNames() const {
    std::vector<std::string> names;
    for (const auto& [name, totals] : Strategies) names.push_back(name);
    return names;
  }
};

// A group's guaranteed lifetime withdrawal benefits, for all designs and,
// in ByDesign, for each design.
struct GLWBAggregate {
  MonthVector Withdrawals{}, Fees{}, Payments{}, BaseEOM{}, ZeroAV{};
  double PVPayments = 0;
  std::string Design{};       // of a design's aggregate
  int64_t DesignOrder = 0;  // the design's place among the designs
  std::vector<GLWBAggregate> ByDesign{};
};

// A group's secondary-guarantee results.
struct SGAggregate {
  MonthVector GuaranteedZeroAV{};  // lives in force on a guarantee with no account value
  double PVGuaranteeCost = 0;
  MonthVector GuaranteeCost{}, GuaranteeLapses{}, GuaranteeDeficit{}, DeficitRepaid{};
  bool HasDeficit = false;
  std::map<std::string, MonthVector> Passing{};  // the passing share of the in-force, by guarantee
  std::map<std::string, MonthVector> Shadow{};   // the shadow account value, by guarantee
  std::map<std::string, std::string> Kinds{};    // "shadow_account" or a premium test, by guarantee
  double PVDeficitRepaid = 0;
  std::string Line{};  // the line its guarantee names carry, once keyed by line

  // The guarantee names in byte order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& [name, kind] : Kinds) names.push_back(name);
    return names;
  }
};

// A policy's secondary-guarantee summary.
struct SGSummary {
  std::string Status{};                // "lost" once the guarantee is lost
  std::vector<double> OpeningShadow{};  // one per shadow-account guarantee
  double PVGuaranteeCost = 0;
  double PVDeficitRepaid = 0;
  int64_t FirstZeroAVMonth = 0;  // 0 or less: the account value never reached zero
};

// A group's policies on extended term insurance.
struct ETIAggregate {
  MonthVector Elections{}, InForce{}, AmountInForce{}, Deaths{}, Expiries{};
  double EndInForce = 0;
};

// A group's loan flows: its records' lists summed month by month and their
// opening balances summed, with the part of the balance and of the
// write-offs that the records' reserve basis values itself.
struct LoanAggregate : projection::LoanFlows {
  MonthVector BalanceInReserve{}, WriteOffInReserve{};
  double OpeningInReserve = 0;
};
// A group's interest-sensitive whole life sums (the credited rate and COI
// charges are left at zero: they do not add across records).
using ISWLAggregate = projection::ISWLFlows;

}  // namespace quorvelin::engine
