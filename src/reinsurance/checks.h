// The checks that refuse, before any policy of a line is projected, treaties
// the line's product or assumptions cannot carry. Each looks at every
// treaty and gives every finding, one a line, in treaty order; none when it
// finds nothing. Nothing is changed.
//
//   QV_TRY(CheckTreaties("fda", set));            // "treaty T: product fda does not take yrt reinsurance"
//   QV_TRY(CheckTreatyScenarios(set, basis));     // the tenors modco rates read
//   QV_TRY(CheckTreatyReserves(set, hasReserves));
#pragma once

#include <string_view>

#include "assumptions/basis/basis.h"
#include "base/error.h"
#include "reinsurance/treaty.h"

namespace quorvelin::reinsurance {

// Each treaty's form must be one the product takes; a product whose death
// benefit is the account value (no face) takes no excess_of_retention and
// no layer_limit. Messages begin with the treaty or its deal; the caller
// puts the treaty file in front.
base::Error CheckTreaties(std::string_view product, const Treaties& treaties);

// A modco treaty's rate that follows a tenor needs the line's scenario set
// (the basis's, else the projection's) to have that tenor.
base::Error CheckTreatyScenarios(const Treaties& treaties, const assumptions::Basis& basis);

// On a line without reserves, coinsurance and modco (which cede a share of
// the reserve) and a net amount at risk less the reserve are refused.
base::Error CheckTreatyReserves(const Treaties& treaties, bool hasReserves);

}  // namespace quorvelin::reinsurance
