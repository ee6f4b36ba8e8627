#include "projection/modelpoint.h"

#include "layout/field_errors.h"

namespace quorvelin::projection {

bool UniversalLifeTerms::HasSecondaryGuaranteeFields() const {
  return !SGStatus.empty() || !ShadowAccountValues.empty() || !SGPremiumsPaid.empty() ||
         !SGMinimumDue.empty() || SGSpecifiedPremium.has_value() || SGDeficit.has_value() ||
         !PremiumPattern.empty() || !SGLostGuarantees.empty() || !SGFailedLastTest.empty();
}

assumptions::Policy ModelPoint::Policy() const {
  const int64_t cover = CoverageMonths();
  return assumptions::Policy{
      .Sex = Sex,
      .IssueAge = static_cast<int>(IssueAge),
      .PlanCode = PlanCode,
      .UWClass = UWClass,
      .Smoker = Smoker,
      .Cohort = Cohort,
      .Attrs = Attrs,
      .Numbers = NumberAttrs,
      .Clock = {.Start = 0, .Duration = DurationMonths},
      .LevelMonths = cover >= 0 ? cover : 0,
  };
}

assumptions::TableKey ModelPoint::TableKey() const {
  return assumptions::TableKey{.Sex = Sex, .Smoker = Smoker, .UWClass = UWClass};
}

int64_t ModelPoint::CoverageMonths() const {
  int64_t months = -1;
  if (Traditional.CoverageYears > 0) months = Traditional.CoverageYears * 12;
  if (Traditional.CoverageToAge > 0) {
    const int64_t toAge = (Traditional.CoverageToAge - IssueAge) * 12;
    if (months < 0 || toAge < months) months = toAge;
  }
  return months;
}

int64_t ModelPoint::MaturityMonths() const {
  return Traditional.MaturityAge > 0 ? (Traditional.MaturityAge - IssueAge) * 12 : -1;
}

std::optional<base::Date> ModelPoint::EffectiveIssueDate() const {
  if (!IssueDate || PaidMonths <= 0 || NewIssue) return IssueDate;
  return monthStart(*IssueDate);
}

base::Error fieldError(std::vector<std::string> fields, base::Error err) {
  return base::MakeError<layout::FieldError>(std::move(fields), std::move(err));
}

double yearEntry(std::span<const double> list, int64_t y) {
  if (list.empty()) return 0;
  if (y < 1) return list.front();
  if (y > static_cast<int64_t>(list.size())) return list.back();
  return list[static_cast<size_t>(y - 1)];
}

base::Date monthStart(base::Date d) {
  // The first of a real month always exists.
  return base::AddDays(d, 1 - d.Day());
}

std::optional<base::Date> EffectiveIssueDate(std::optional<base::Date> issue, base::Date valuation) {
  if (!issue || *issue > valuation) return issue;
  return monthStart(*issue);
}

int64_t CompletedMonths(base::Date from, base::Date to) {
  int64_t months = (int64_t{to.Year()} - from.Year()) * 12 + (to.Month() - from.Month());
  if (to.Day() < from.Day()) months--;
  return months;
}

int64_t ValuationDuration(base::Date issue, base::Date valuation) {
  return CompletedMonths(*EffectiveIssueDate(issue, valuation), base::AddDays(valuation, 1));
}

int64_t ValuationPaidMonths(base::Date issue, base::Date valuation) {
  if (issue > valuation) return 0;
  return CompletedMonths(*EffectiveIssueDate(issue, valuation), valuation) + 1;
}

}  // namespace quorvelin::projection
