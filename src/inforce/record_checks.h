// Checks of one accepted record against terms its basis gives, run by the
// in-force reader so that a record the projection would refuse is refused at
// reading, where its row can still be pointed at. Each names the record and
// the fields to fix (a layout::FieldError):
//
//   checkLoanRate(mp, /*noChargedRate=*/true)
//   // "P1: loan_balance 500 has no loan_rate, and policy_loans gives no
//   //  charged_rate for a loan without one"
#pragma once

#include <optional>
#include <string_view>

#include "assumptions/blocks/policy_loans.h"
#include "assumptions/mortality/experience_mortality.h"
#include "base/date.h"
#include "base/error.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

// A loan needs a rate: the record's own loan_rate, or the policy-loans
// block's charged rate. `noChargedRate`: the block gives none.
base::Error checkLoanRate(const ModelPoint& mp, bool noChargedRate);

// A record's loan fields against the line's policy-loan block (null when
// the basis has none): loans only with the block, no collateral on
// participating loans, no negative amounts.
base::Error checkLoanRecord(const ModelPoint& mp, const assumptions::PolicyLoans* terms);

// A rated life must be ratable under the experience mortality: the table
// has a rate for the rated issue age (issue age + rated_years) in policy
// year 1. Nothing is asked without rated years.
base::Error checkRatedMortality(const ModelPoint& mp, const assumptions::ExperienceMortality& mortality);

// A new sale (a cell, or a record issued after the valuation date) has paid
// nothing before the projection starts: premiums_paid is refused on it.
base::Error checkPremiumsPaid(const ModelPoint& mp, bool cells, std::optional<base::Date> valuation);
// The refusal of premiums_paid on a new sale, naming premiums_paid and
// issue_date; `sale` says what makes the record one.
base::Error refusePremiumsPaid(const ModelPoint& mp, std::string_view sale);

}  // namespace quorvelin::projection
