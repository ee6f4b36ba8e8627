#include "inforce/record_checks.h"

#include <string>
#include <vector>

#include "base/format.h"
#include "inforce/inforce_blanks.h"
#include "layout/field_errors.h"

namespace quorvelin::projection {

base::Error checkLoanRate(const ModelPoint& mp, bool noChargedRate) {
  if (!noChargedRate || mp.Loans.Rate || mp.Loans.Balance == 0) return {};
  return base::MakeError<layout::FieldError>(
      std::vector<std::string>{"loan_rate", "loan_balance"},
      base::Errorf(
          "%s: loan_balance %v has no loan_rate, and policy_loans gives no charged_rate for a loan without one", mp.ID,
          mp.Loans.Balance));
}

base::Error checkRatedMortality(const ModelPoint& mp, const assumptions::ExperienceMortality& mortality) {
  if (mp.Annuity.RatedYears <= 0) return {};
  base::Error err = mortality.CheckRatedIssueAge(mp.IssueAge, mp.Annuity.RatedYears);
  if (!err) return {};
  return base::MakeError<layout::FieldError>(std::vector<std::string>{"rated_years", "issue_age"},
                                             base::Errorf("%s: rated_years: %w", mp.ID, err));
}

base::Error checkPremiumsPaid(const ModelPoint& mp, bool cells, std::optional<base::Date> valuation) {
  if (!mp.PremiumsPaid || inForce(mp, cells, valuation)) return {};
  return refusePremiumsPaid(mp, "a new business cell, or issued after the valuation date");
}

base::Error checkLoanRecord(const ModelPoint& mp, const assumptions::PolicyLoans* terms) {
  if (terms == nullptr) {
    if (mp.Loans.Balance != 0 || mp.Loans.Rate) {
      return fieldError({"loan_balance", "loan_rate"},
                        base::Errorf("%s: loan_balance and loan_rate are for a line whose basis has a policy_loans "
                                     "block; this one has none",
                                     mp.ID));
    }
    if (mp.Loans.Collateral) {
      return fieldError({"loan_collateral"},
                        base::Errorf("%s: loan_collateral is for a line whose basis has a policy_loans block; this "
                                     "one has none",
                                     mp.ID));
    }
  }
  QV_TRY(nonNegativeField(mp.ID, "loan_balance", mp.Loans.Balance));
  if (mp.Loans.Collateral) {
    QV_TRY(nonNegativeField(mp.ID, "loan_collateral", *mp.Loans.Collateral));
    if (terms != nullptr && terms->Type == "participating") {
      return fieldError({"loan_collateral"},
                        base::Errorf("%s: loan_collateral is for a standard loan, and this line's policy_loans are "
                                     "participating (no collateral account)",
                                     mp.ID));
    }
  }
  if (mp.Loans.Rate) return nonNegativeField(mp.ID, "loan_rate", *mp.Loans.Rate);
  return {};
}

base::Error refusePremiumsPaid(const ModelPoint& mp, std::string_view sale) {
  return base::MakeError<layout::FieldError>(
      std::vector<std::string>{"premiums_paid", "issue_date"},
      base::Errorf("%s: premiums_paid is given, but the record is a new sale (%s), which has paid nothing before the "
                   "projection start: leave it blank",
                   mp.ID, sale));
}

}  // namespace quorvelin::projection
