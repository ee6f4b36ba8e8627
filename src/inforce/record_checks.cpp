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
  return base::MakeError<layout::FieldError>(
      std::vector<std::string>{"premiums_paid", "issue_date"},
      base::Errorf("%s: premiums_paid is given, but the record is a new sale (a new business cell, or issued after the "
                   "valuation date), which has paid nothing before the projection start: leave it blank",
                   mp.ID));
}

}  // namespace quorvelin::projection
