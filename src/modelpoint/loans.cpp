#include "modelpoint/loans.h"

#include <algorithm>
#include <vector>

#include "assumptions/blocks/policy_loans.h"
#include "base/format.h"
#include "modelpoint/products.h"

namespace quorvelin::projection {

base::Error checkLoanBasis(std::string_view product, const assumptions::PolicyLoans* loans) {
  if (loans == nullptr) return {};
  const std::vector<std::string>& fields = productOf(product).fields;
  const bool takesAV = std::find(fields.begin(), fields.end(), "account_value") != fields.end();
  std::vector<base::Error> problems;
  if (takesAV && loans->Type != "participating" && !loans->HasCredited()) {
    problems.push_back(base::Errorf(
        "product %s needs policy_loans.credited_rate_on_collateral (the rate the collateral account is credited)",
        product));
  }
  if (!takesAV && loans->LoanBasis == "account_value") {
    problems.push_back(
        base::Errorf("product %s has no account value: policy_loans.loan_basis must be cash_value", product));
  }
  if (!takesAV && loans->Type == "participating") {
    problems.push_back(base::Errorf(
        "product %s has no account value for the loaned value to stay in: policy_loans.type must be standard",
        product));
  }
  return base::Join(std::move(problems));
}

}  // namespace quorvelin::projection
