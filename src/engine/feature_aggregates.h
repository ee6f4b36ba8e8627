// The group records of the product features whose projections come later
// (indexed annuities, loans, interest-sensitive whole life, secondary
// guarantees), as the run's output files read them: the members the output
// columns need so far; the projections that fill them extend them here.
#pragma once

#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

using projection::MonthVector;

// A group's indexed-annuity results.
struct FIAAggregate {
  double PVOptionBudget = 0;
};

// A group's secondary-guarantee results.
struct SGAggregate {
  MonthVector GuaranteedZeroAV;  // lives in force on a guarantee with no account value
  double PVGuaranteeCost = 0;
};

// A group's endowment benefits and their present values.
struct EndowmentAggregate {
  MonthVector SurvivalBenefits, Matured;
  double PVMaturities = 0;
  double PVSurvivalBenefits = 0;
};

// A group's policies on extended term insurance.
struct ETIAggregate {
  MonthVector Elections, InForce, AmountInForce, Deaths, Expiries;
  double EndInForce = 0;
};

// A group's loan flows: its records' lists summed month by month and their
// opening balances summed.
using LoanAggregate = projection::LoanFlows;
// A group's interest-sensitive whole life sums (the credited rate and COI
// charges are left at zero: they do not add across records).
using ISWLAggregate = projection::ISWLFlows;

}  // namespace quorvelin::engine
