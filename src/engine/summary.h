// What the projection of one record leaves beside its cash-flow buffer: the
// record as projected, the names and multipliers of its mortality and lapse,
// its opening values and what is still in force at the end of the horizon.
//
//   QV_ASSIGN_OR_RETURN(Summary s, e.projectTraditional(pb, mp, cf));
//   s.OpeningCashValue;   // all policies of the record
//   s.EndInForce;         // lives left at the horizon
//
// A product loop fills the fields it knows; the engine fills the rest
// (present values, the reserve's flags) after the loop.
#pragma once

#include <memory>
#include <string>

#include "assumptions/blocks/endowment.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::engine {

struct Summary {
  projection::ModelPoint ModelPoint{};
  std::string MortalityTable{};
  double MortalityScalar = 0;
  double MortalityAdditive = 0;
  double LapseScalar = 0;
  double LapseAdditive = 0;
  double PaidUpLapseScalar = 0;
  double PaidUpLapseAdditive = 0;
  double PLTJumpRatio = 0;
  double PLTShockLapse = 0;
  double AdjustedPremium = 0;   // the nonforfeiture adjusted premium, per policy
  double OpeningCashValue = 0;  // all policies
  // The endowment terms of an endowment record; none otherwise.
  std::shared_ptr<const assumptions::PolicyEndowment> Endowment{};
  double EndInForce = 0;
  double EndETIInForce = 0;
  double ETIEndowmentAboveFace = 0;
  double ETIEndowmentCapped = 0;
  double ETIEndowmentUnused = 0;
  double PVDividendsPaid = 0;
  bool ReserveIncludesAccumulations = false;  // set by the reserve basis
};

}  // namespace quorvelin::engine
