#include "modelpoint/modelpoint.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/strings.h"
#include "layout/field_errors.h"
#include "modelpoint/premium_schedule.h"
#include "modelpoint/products.h"
#include "yamlx/checks.h"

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

std::vector<double> FIATerms::ReportedShares() const {
  const bool allZero = std::all_of(Values.begin(), Values.end(), [](double v) { return v == 0; });
  if (allZero && !PremiumAllocation.empty() && PremiumAllocation.size() == Strategies.size()) return PremiumAllocation;
  return Values;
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

// ---- record checks -----------------------------------------------------------------

std::string recordKey(std::string_view id, std::string_view word) { return base::Sprintf("%s: %s", id, word); }

std::string checkKey::text() const {
  if (!entry) return recordKey(id, word);
  return base::Sprintf("%s: %s for %s", id, word, *entry);
}

base::Error nonNegativeField(std::string_view id, std::string_view field, double v) {
  return namedCheck({field}, {id, field}, yamlx::NonNegative, v);
}

namespace {

base::Error recordNonNegativeGiven(std::string_view id, std::string_view field, const std::optional<double>& v) {
  return v ? nonNegativeField(id, field, *v) : base::Error{};
}

}  // namespace

std::string unsupportedULOptionC::Message() const {
  return base::Sprintf("%s: death benefit option C is not yet supported for product ul", ID);
}

std::string RiderTerms::text() const {
  std::string s;
  for (const RiderAttachment& r : Attached) {
    s += r.Name;
    if (r.Amount) s += base::Sprintf("=%g", *r.Amount);
    s += '|';
  }
  if (Life) s += base::Sprintf(";%s%d", Life->Sex == assumptions::Sex::Female ? "F" : "M", Life->IssueAge);
  return s;
}

base::Error ModelPoint::Validate() const {
  if (IssueAge < 0) return fieldError({"issue_age"}, base::Errorf("%s: negative issue age", ID));
  if (DurationMonths < 0) return fieldError({"issue_date"}, base::Errorf("%s: negative duration", ID));
  QV_TRY(nonNegativeField(ID, "policy_count", PolicyCount));
  QV_TRY(namedCheck({"face_growth"}, {ID, "face growth"}, yamlx::AboveMinusOne, FaceGrowth));
  QV_TRY(namedCheck({"coverage_years"}, {ID, "coverage_years"}, yamlx::NonNegativeInt, Traditional.CoverageYears));
  QV_TRY(namedCheck({"coverage_to_age"}, {ID, "coverage_to_age"}, yamlx::NonNegativeInt, Traditional.CoverageToAge));
  QV_TRY(recordNonNegativeGiven(ID, "premiums_paid", PremiumsPaid));
  QV_TRY(recordNonNegativeGiven(ID, "premium_face", PremiumFace));
  const GraceTerms& grace = UniversalLife.Grace;
  if (grace.MonthsInDefault && *grace.MonthsInDefault < 0) {
    return fieldError({"grace_months_in_default"},
                      base::Errorf("%s: grace_months_in_default %d is below 0", ID, *grace.MonthsInDefault));
  }
  QV_TRY(nonNegativeField(ID, "grace_arrears_fees", grace.ArrearsFees));
  QV_TRY(nonNegativeField(ID, "grace_arrears_coi", grace.ArrearsCOI));
  if (Traditional.CoverageToAge > 0 && IssueAge >= Traditional.CoverageToAge) {
    return fieldError({"coverage_to_age", "issue_age"},
                      base::Errorf("%s: coverage_to_age %d must exceed the issue age %d", ID,
                                   Traditional.CoverageToAge, IssueAge));
  }
  const AccountValueTerms& av = AccountValue;
  QV_TRY(nonNegativeField(ID, "account_value", av.Value));
  QV_TRY(recordNonNegativeGiven(ID, "minimum_cash_value", av.MinimumCashValue));
  if (av.CreditedRate) {
    QV_TRY(namedCheck({"credited_rate"}, {ID, "credited_rate"}, yamlx::AboveMinusOne, *av.CreditedRate));
  }
  const GLWBTerms& g = av.GLWB;
  QV_TRY(recordNonNegativeGiven(ID, "glwb_benefit_base", g.BenefitBase));
  if (g.StartAge && !g.WithdrawalsStarted) {
    return fieldError({"glwb_start_age", "glwb_withdrawals_started"},
                      base::Errorf("%s: glwb_start_age is the age withdrawals started at, so it needs "
                                   "glwb_withdrawals_started Y",
                                   ID));
  }
  if (g.GuaranteedAmount && (!g.WithdrawalsStarted || *g.GuaranteedAmount < 0)) {
    return fieldError({"glwb_guaranteed_amount", "glwb_withdrawals_started"},
                      base::Errorf("%s: glwb_guaranteed_amount is the amount of withdrawals started: it needs "
                                   "glwb_withdrawals_started Y and is at least 0",
                                   ID));
  }
  // A NaN utilisation is "not 0" and fails the range test too.
  if ((g.Utilised != 0 && g.WithdrawalsStarted) || !(g.Utilised >= 0) || !(g.Utilised < 1)) {
    return fieldError({"glwb_utilisation_reached", "glwb_withdrawals_started"},
                      base::Errorf("%s: glwb_utilisation_reached %v must be at least 0 and below 1, on a record "
                                   "whose withdrawals have not started",
                                   ID, g.Utilised));
  }
  if (g.RollUpBase && *g.RollUpBase < 0) {
    return fieldError({"glwb_roll_up_base"}, base::Errorf("%s: glwb_roll_up_base %v is below 0", ID, *g.RollUpBase));
  }
  if (g.RollUpYears < 0) {
    return fieldError({"glwb_roll_up_years"}, base::Errorf("%s: glwb_roll_up_years %d is below 0", ID, g.RollUpYears));
  }
  if (g.Withdrawing) {
    QV_TRY(g.Withdrawing->check(ID, g));
  } else if (g.StartAge && *g.StartAge < IssueAge) {
    return fieldError({"glwb_start_age", "issue_age"},
                      base::Errorf("%s: glwb_start_age %d is below the issue age %d", ID, *g.StartAge, IssueAge));
  }
  const UniversalLifeTerms& ul = UniversalLife;
  QV_TRY(nonNegativeField(ID, "target_premium", ul.TargetPremium));
  QV_TRY(recordNonNegativeGiven(ID, "surrender_charge_face", ul.SurrenderChargeFace));
  QV_TRY(recordNonNegativeGiven(ID, "initial_face", ul.InitialFace));
  QV_TRY(recordNonNegativeGiven(ID, "sg_specified_premium", ul.SGSpecifiedPremium));
  QV_TRY(recordNonNegativeGiven(ID, "sg_deficit", ul.SGDeficit));
  QV_TRY(Participating.validate(ID));
  if (Traditional.ETI) QV_TRY(Traditional.ETI->validate(*this));
  QV_TRY(validatePremiumSchedule());
  const int64_t cover = CoverageMonths();
  // pay_years beyond what months can count cannot fit any cover.
  const bool payMonthsFit = PayYears <= INT64_MAX / 12;
  if (cover >= 0 && (!payMonthsFit || cover < PayYears * 12)) {
    std::vector<std::string> fields{"pay_years"};
    if (Traditional.CoverageYears >= 1) fields.emplace_back("coverage_years");
    if (Traditional.CoverageToAge >= 1) fields.emplace_back("coverage_to_age");
    return fieldError(std::move(fields), base::Errorf("%s: pay_years %d runs past the end of cover (%d years)", ID,
                                                      PayYears, cover / 12));
  }
  return validateBenefits();
}

base::Error ModelPoint::validateBenefits() const {
  const TraditionalTerms& t = Traditional;
  if (PremiumMode.empty()) {
    if (ModalPremium != 0 || PayYears != 0 || t.ROP || t.Graded) {
      return fieldError({"premium_mode"},
                        base::Errorf("%s: premium_mode is required when premiums, ROP or grading are set", ID));
    }
    return {};
  }
  if (PremiumMode == "single" && PayYears != 1) {
    return fieldError({"premium_mode", "pay_years"}, base::Errorf("%s: single premium requires pay_years = 1", ID));
  }
  if (PayYears < 1) return fieldError({"pay_years"}, yamlx::AtLeastInt(recordKey(ID, "pay_years"), PayYears, 1));
  QV_TRY(nonNegativeField(ID, "modal_premium", ModalPremium));
  if (t.ROP && t.ROPYears < 1) {
    return fieldError({"rop_years", "rop"},
                      yamlx::Hint(yamlx::AtLeastInt(recordKey(ID, "rop_years"), t.ROPYears, 1), "rop is on"));
  }
  if (!t.ROP && (t.ROPYears != 0 || t.ROPInterest != 0)) {
    return fieldError({"rop", "rop_years", "rop_interest"},
                      base::Errorf("%s: rop is off, so rop_years and rop_interest must be blank or 0", ID));
  }
  QV_TRY(namedCheck({"rop_interest"}, {ID, "rop_interest"}, yamlx::AboveMinusOne, t.ROPInterest));
  if (t.Graded && t.GradedPcts.empty()) {
    return fieldError({"graded", "graded_pcts"}, base::Errorf("%s: graded is on, so graded_pcts is required", ID));
  }
  if (!t.Graded && !t.GradedPcts.empty()) {
    return fieldError({"graded", "graded_pcts"}, base::Errorf("%s: graded is off, so graded_pcts must be blank", ID));
  }
  return namedCheck({"graded_pcts"}, {ID, "graded_pcts"}, yamlx::Units, std::span<const double>(t.GradedPcts));
}

productValidation::productValidation(std::string_view product) : product_(product) {
  const productFeatures& p = productOf(product);
  needsFace_ = std::find(everyProductNeeds().begin(), everyProductNeeds().end(), "face") !=
                   everyProductNeeds().end() ||
               std::find(p.needs.begin(), p.needs.end(), "face") != p.needs.end();
  if (product == "ul") {
    checks_ = checks::ul;
  } else if (product == "fda") {
    checks_ = checks::fda;
  } else if (product == "fia") {
    checks_ = checks::fia;
  } else if (product == "iul") {
    checks_ = checks::iul;
  } else if (product == "iswl") {
    checks_ = checks::iswl;
  } else if (product == "spia") {
    checks_ = checks::spia;
  } else if (product == "whole_life") {
    checks_ = checks::wholeLife;
  }
}

base::Error ModelPoint::validateProduct(std::string_view product) const {
  return validateProduct(productValidation(product));
}

base::Error ModelPoint::validateProduct(const productValidation& p) const {
  if (p.needsFace_ && !(Face > 0) && !(Face == 0 && blankZero)) {
    return fieldError({"face"}, base::Errorf("%s: face %v must be above 0 for product %s", ID, Face, p.product_));
  }
  using checks = productValidation::checks;
  switch (p.checks_) {
    case checks::ul:
      return validateUL();
    case checks::fda:
      return {};
    case checks::fia:
      return validateFIA(p.product_);
    case checks::iul:
      return validateIUL();
    case checks::iswl:
      return validateISWL();
    case checks::spia:
      return validateAnnuity();
    case checks::wholeLife: {
      std::vector<std::string> given;
      if (Traditional.CoverageYears > 0) given.emplace_back("coverage_years");
      if (Traditional.CoverageToAge > 0) given.emplace_back("coverage_to_age");
      if (!given.empty()) {
        base::Error e = base::Errorf(
            "%s: product whole_life has no cover end: %s is for term and endowment records", ID,
            base::Join(given, " and "));
        return fieldError(std::move(given), std::move(e));
      }
      break;
    }
    case checks::traditional:
      break;
  }
  return validateTraditional();
}

base::Error ModelPoint::validateUL() const {
  if (UniversalLife.DBOption.empty()) return needsError(ID, "ul", "db_option");
  if (UniversalLife.DBOption == "return_of_premium") {
    return fieldError({"db_option"}, base::MakeError<unsupportedULOptionC>(ID));
  }
  return {};
}

base::Error ModelPoint::validateTraditional() const {
  QV_TRY(validateFace());
  QV_TRY(validateFaceChange());
  QV_TRY(validatePLT());
  if (!PremiumMode.empty() && PremiumMode != "single" && PayYears == 1) {
    return fieldError(
        {"pay_years", "premium_mode"},
        base::Errorf("%s: premium_mode %s with pay_years 1 is one year of premiums, which the engine does not project "
                     "on a traditional policy (the premium block, reduced paid-up and extended term are off, and the "
                     "nonforfeiture basis values it as single premium): for a single premium set premium_mode "
                     "single, otherwise give pay_years above 1",
                     ID, PremiumMode));
  }
  return validatePremium();
}

base::Error ModelPoint::validateFaceChange() const {
  const TraditionalTerms& t = Traditional;
  // A face before the change that is not a number counts as given.
  const bool yearGiven = t.FaceChangeYear != 0, faceGiven = t.FaceBeforeChange != 0;
  if (!yearGiven && !faceGiven) return {};
  if (yearGiven != faceGiven) {
    return fieldError({"face_change_policy_year", "face_before_change"},
                      base::Errorf("%s: face_change_policy_year and face_before_change go together: give both or "
                                   "neither",
                                   ID));
  }
  if (t.FaceChangeYear < 2) {
    return fieldError({"face_change_policy_year"},
                      base::Errorf("%s: face_change_policy_year %d must be 2 or later (the policy year the new face "
                                   "starts)",
                                   ID, t.FaceChangeYear));
  }
  if (t.FaceBeforeChange < 0) {
    return fieldError({"face_before_change"},
                      base::Errorf("%s: face_before_change %v must be positive", ID, t.FaceBeforeChange));
  }
  return {};
}

base::Error ModelPoint::checkPremiumFace(std::string_view product) const {
  if (!PremiumFace) return {};
  const std::vector<std::string>& fields = productOf(product).fields;
  if (std::find(fields.begin(), fields.end(), "account_value") != fields.end()) {
    return fieldError({"premium_face"},
                      base::Errorf("%s: premium_face is the face a rate_per_1000 premium is priced on; product %s has "
                                   "an account value and prices no premium on its face: leave it blank",
                                   ID, product));
  }
  if (Premium && Premium->Type == "rate_per_1000") return {};
  return fieldError({"premium_face"},
                    base::Errorf("%s: premium_face is the face a rate_per_1000 premium is priced on; this record's "
                                 "premium is not rate_per_1000: leave it blank",
                                 ID));
}

base::Error ModelPoint::checkPayYears() const {
  const int64_t m = MaturityMonths();
  if (m >= 0 && (PayYears > INT64_MAX / 12 || m < PayYears * 12)) {
    return fieldError({"pay_years"}, base::Errorf("%s: pay_years %d runs past maturity_age %d (%d years from issue)",
                                                  ID, PayYears, Traditional.MaturityAge, m / 12));
  }
  return {};
}

base::Error ModelPoint::checkNewSaleAV(std::string_view product, int64_t paidMonths) const {
  if (paidMonths != 0) return {};
  const std::vector<std::string>& fields = productOf(product).fields;
  if (std::find(fields.begin(), fields.end(), "account_value") == fields.end()) return {};
  const bool strategyValue = std::any_of(FIA.Values.begin(), FIA.Values.end(), [](double v) { return v != 0; });
  if (AccountValue.Value == 0 && !strategyValue) return {};
  if (PremiumAt(0, AccountValue.Value) == 0) return {};
  std::vector<std::string> named{"issue_date", "account_value"};
  if (strategyValue) named.emplace_back("strategy_values");
  return fieldError(std::move(named),
                    base::Errorf("%s: a new sale (a new issue, or an undated record at duration 0), so its first "
                                 "premium is paid in its first month and its opening account value must be 0. Set the "
                                 "account value (or strategy values) to 0; the engine credits the premium",
                                 ID));
}

base::Error GLWBPoolTerms::check(std::string_view id, const GLWBTerms& g) const {
  if (g.WithdrawalsStarted || !(g.Utilised > 0)) {
    return fieldError({"glwb_withdrawing_policies", "glwb_withdrawing_values", "glwb_withdrawing_base",
                       "glwb_withdrawing_amount", "glwb_withdrawals_started", "glwb_utilisation_reached"},
                      base::Errorf("%s: glwb_withdrawing_* is a cell's withdrawing pool, carried on the record of its "
                                   "policies not withdrawing: it needs glwb_withdrawals_started N and "
                                   "glwb_utilisation_reached above 0",
                                   id));
  }
  if (!(Policies > 0) || Values.empty() || !(Base >= 0) || !(Amount >= 0)) {
    return fieldError({"glwb_withdrawing_policies", "glwb_withdrawing_values", "glwb_withdrawing_base",
                       "glwb_withdrawing_amount"},
                      base::Errorf("%s: glwb_withdrawing_policies above 0, glwb_withdrawing_values, "
                                   "glwb_withdrawing_base and glwb_withdrawing_amount at least 0 are given together",
                                   id));
  }
  if (RollUpBase && *RollUpBase < 0) {
    return fieldError({"glwb_withdrawing_roll_up_base"},
                      base::Errorf("%s: glwb_withdrawing_roll_up_base %v is below 0", id, *RollUpBase));
  }
  if (MinimumCashValue && *MinimumCashValue < 0) {
    return fieldError({"glwb_withdrawing_minimum_cash_value"},
                      base::Errorf("%s: glwb_withdrawing_minimum_cash_value %v is below 0", id, *MinimumCashValue));
  }
  if (Values.front() < 0) {
    return fieldError({"glwb_withdrawing_values"},
                      base::Errorf("%s: glwb_withdrawing_values has %v, below 0", id, Values.front()));
  }
  return {};
}

}  // namespace quorvelin::projection
