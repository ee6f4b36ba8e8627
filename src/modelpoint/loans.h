// Policy loans on account-value and traditional products: the checks of a
// basis' loan block against the product that uses it.
//
//   checkLoanBasis("term", &basis.PolicyLoans.value())
//   // "product term has no account value for the loaned value to stay in: policy_loans.type must be standard"
#pragma once

#include <string_view>

#include "base/error.h"

namespace quorvelin::assumptions {
struct PolicyLoans;
}  // namespace quorvelin::assumptions

namespace quorvelin::projection {

// No error without a block; otherwise every problem of the block against the
// product, one per line.
base::Error checkLoanBasis(std::string_view product, const assumptions::PolicyLoans* loans);

}  // namespace quorvelin::projection
