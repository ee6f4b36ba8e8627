// Checks of one accepted record against terms its basis gives, run by the
// in-force reader so that a record the projection would refuse is refused at
// reading, where its row can still be pointed at. Each names the record and
// the fields to fix (a layout::FieldError):
//
//   checkLoanRate(mp, /*noChargedRate=*/true)
//   // "P1: loan_balance 500 has no loan_rate, and policy_loans gives no
//   //  charged_rate for a loan without one"
#pragma once

#include "assumptions/experience_mortality.h"
#include "base/error.h"
#include "projection/modelpoint.h"

namespace quorvelin::projection {

// A loan needs a rate: the record's own loan_rate, or the policy-loans
// block's charged rate. `noChargedRate`: the block gives none.
base::Error checkLoanRate(const ModelPoint& mp, bool noChargedRate);

// A rated life must be ratable under the experience mortality: the table
// has a rate for the rated issue age (issue age + rated_years) in policy
// year 1. Nothing is asked without rated years.
base::Error checkRatedMortality(const ModelPoint& mp, const assumptions::ExperienceMortality& mortality);

}  // namespace quorvelin::projection
