// Record checks of a payout annuity: the settlement terms, the annuity
// terms, the lump sums and the impaired-life inputs, and the month of the
// first payment they are checked against; and the facts of the terms that
// the checks, the schedule and the projection share.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/format.h"
#include "modelpoint/annuity.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/premium_schedule.h"
#include "modelpoint/products.h"
#include "yamlx/checks.h"

namespace quorvelin::projection {

namespace {

constexpr int64_t annuityOldestAge = 120;
constexpr int64_t annuityLongestDeferral = 1800;  // months: the longest horizon
}  // namespace

bool AnnuityTerms::HasLumpSums() const { return LumpSums != nullptr && !LumpSums->Sums.empty(); }

int64_t AnnuityTerms::LastLumpMonth() const { return HasLumpSums() ? LumpSums->Sums.back().Month : -1; }

std::string_view AnnuityTerms::StatusLabel() const {
  if (!Status.empty()) return Status;
  return Joint ? "both_alive" : "alive";
}

std::string_view AnnuityTerms::TimingLabel() const { return Timing == "due" ? "due" : "immediate"; }

std::string_view AnnuityTerms::RefundLabel() const { return Refund.empty() ? std::string_view("none") : Refund; }

AnnuityTerms::Shares AnnuityTerms::SurvivorFactors() const {
  if (!Joint || ReduceOn == "primary_death") return {.primary = 1, .secondary = SurvivorPct};
  return {.primary = SurvivorPct, .secondary = SurvivorPct};
}

bool AnnuityTerms::ReducedRefund() const {
  if (Refund.empty() || !Joint) return false;
  const Shares f = SurvivorFactors();
  auto between = [](double s) { return s > 0 && s < 1; };
  return between(f.primary) || between(f.secondary);
}

bool AnnuityTerms::needsPaymentsToDate() const {
  if (Refund.empty()) return false;
  return (ReducedRefund() && !Status.empty()) || PaymentBasis == "current";
}

double ModelPoint::AnnuityPremium() const { return PremiumsPaid ? *PremiumsPaid : ModalPremium; }

bool ModelPoint::RefundExhausted() const {
  return !Annuity.Refund.empty() && Annuity.PaymentsToDateGiven && AnnuityPremium() <= Annuity.PaymentsToDate;
}

assumptions::Policy ModelPoint::SecondPolicy() const {
  assumptions::Policy p = Policy();
  p.Sex = Annuity.JointSex;
  p.IssueAge = static_cast<int>(Annuity.JointIssueAge);
  return p;
}

base::Error ModelPoint::checkSettlementTerms() const {
  const AnnuityTerms& a = Annuity;
  if (a.RatedYears < 0 || a.RatedYears > annuityOldestAge - IssueAge) {
    return fieldError({"rated_years", "issue_age"},
                      base::Errorf("%s: rated_years must be between 0 and %d (true issue_age plus rated_years must "
                                   "not exceed %d)",
                                   ID, std::max<int64_t>(0, annuityOldestAge - IssueAge), annuityOldestAge));
  }
  if (a.DeferralGiven) {
    if (a.DeferralMonths < 0 || a.DeferralMonths > annuityLongestDeferral) {
      return fieldError({"deferral_months"}, base::Errorf("%s: deferral_months must be between 0 and %d", ID,
                                                          annuityLongestDeferral));
    }
    if (a.FirstPaymentDate) {
      return fieldError({"deferral_months", "first_payment_date"},
                        base::Errorf("%s: give deferral_months or first_payment_date, not both", ID));
    }
  }
  if (a.BenefitType.empty() || a.BenefitType == "annuity") return {};
  if (a.BenefitType == "lump_sum") {
    if (a.Form != "certain" && a.Form != "life") {
      return fieldError({"benefit_type", "annuity_form"},
                        base::Errorf("%s: a lump_sum benefit needs annuity_form certain (guaranteed) or life "
                                     "(life-contingent)",
                                     ID));
    }
    if (a.CertainYears != 0 || a.TemporaryYears != 0) {
      return fieldError({"benefit_type", "certain_years", "temporary_years"},
                        base::Errorf("%s: a lump_sum benefit takes no certain_years or temporary_years: it pays once",
                                     ID));
    }
    const bool lumps = a.LumpSums != nullptr && !a.LumpSums->Sums.empty();
    if (lumps || !a.Refund.empty() || !a.DeferralDeathBenefit.empty() || a.COLARate != 0 ||
        !a.PaymentBasis.empty()) {
      return fieldError({"benefit_type", "lump_sums", "refund_type", "deferral_death_benefit", "cola_rate",
                         "payment_basis"},
                        base::Errorf("%s: a lump_sum benefit takes no additional lump_sums, refund, deferral death "
                                     "benefit, COLA or current payment basis",
                                     ID));
    }
    return {};
  }
  return fieldError({"benefit_type"},
                    yamlx::ChoiceError(recordKey(ID, "benefit_type"), a.BenefitType, annuityBenefitTypes));
}

base::Result<int64_t> ModelPoint::firstPaymentMonth() const {
  const AnnuityTerms& a = Annuity;
  if (a.DeferralGiven) return a.DeferralMonths;
  if (!a.FirstPaymentDate) return a.Timing == "due" ? 0 : MonthsBetweenPayments(a.Frequency);
  if (!IssueDate) {
    return fieldError({"first_payment_date", "issue_date"},
                      base::Errorf("%s: first_payment_date needs an issue_date", ID));
  }
  const base::Date first = *a.FirstPaymentDate;
  const base::Date issueMonth = monthStart(*IssueDate);
  if (a.Timing == "due" && first < issueMonth) {
    return fieldError({"first_payment_date", "issue_date"},
                      base::Errorf("%s: first_payment_date %s is before the issue date", ID, first.String()));
  }
  if (a.Timing != "due" && first <= issueMonth) {
    return fieldError({"first_payment_date", "issue_date", "payment_timing"},
                      base::Errorf("%s: an annuity immediate's first payment falls due after the issue month, not on "
                                   "%s (an annuity due pays at issue: payment_timing due)",
                                   ID, first.String()));
  }
  const std::optional<base::Date> from = EffectiveIssueDate();
  return std::max<int64_t>(0, CompletedMonths(*from, first));
}

base::Error AnnuityTerms::checkLumpSums(std::string_view id) const {
  if (LumpSums == nullptr || LumpSums->Sums.empty()) return {};
  if (Joint) {
    return fieldError({"lump_sums", "joint_issue_age"},
                      base::Errorf("%s: lump_sums are for a single life, not a joint annuity", id));
  }
  if (!Refund.empty()) {
    return fieldError({"lump_sums", "refund_type"},
                      base::Errorf("%s: lump_sums with refund_type %s: a refund with lump sums is not projected", id,
                                   Refund));
  }
  if (!DeferralDeathBenefit.empty()) {
    return fieldError({"lump_sums", "deferral_death_benefit"},
                      base::Errorf("%s: lump_sums with a deferral death benefit are not projected", id));
  }
  if (Form == "certain") {
    for (const LumpSum& s : LumpSums->Sums) {
      if (!s.Life) continue;
      return fieldError({"lump_sums", "annuity_form"},
                        base::Errorf("%s: lump sum in policy month %d is life-contingent (:life), and a certain "
                                     "annuity follows no life",
                                     id, s.Month));
    }
  }
  return {};
}

base::Error AnnuityTerms::checkImpairment(std::string_view id) const {
  if (!Impairment.empty() && Impairment != "ix_a" && Impairment != "ix_c") {
    return fieldError({"impairment_basis"},
                      yamlx::ChoiceError(recordKey(id, "impairment_basis"), Impairment, impairmentBases));
  }
  if (Impairment == "ix_a" && UnderwrittenLE == 0) {
    return fieldError({"impairment_basis", "underwritten_life_expectancy"},
                      base::Errorf("%s: impairment_basis ix_a needs underwritten_life_expectancy (the medical "
                                   "directors' average life expectancy at issue, in years)",
                                   id));
  }
  if (UnderwrittenLE != 0 && Impairment != "ix_a") {
    return fieldError({"underwritten_life_expectancy", "impairment_basis"},
                      base::Errorf("%s: underwritten_life_expectancy is read only with impairment_basis ix_a", id));
  }
  if (UnderwrittenLE != 0) {
    QV_TRY(namedCheck({"underwritten_life_expectancy"}, {id, "underwritten_life_expectancy"}, yamlx::Positive,
                      UnderwrittenLE));
  }
  if (Impairment == "ix_c" && !MedicalLEReductionGiven) {
    return fieldError({"impairment_basis", "medical_le_reduction"},
                      base::Errorf("%s: impairment_basis ix_c needs medical_le_reduction (the medically supported "
                                   "reduction in life expectancy, a decimal)",
                                   id));
  }
  if (MedicalLEReductionGiven && Impairment != "ix_c") {
    return fieldError({"medical_le_reduction", "impairment_basis"},
                      base::Errorf("%s: medical_le_reduction is read only with impairment_basis ix_c", id));
  }
  if (MedicalLEReductionGiven && !(MedicalLEReduction >= 0 && MedicalLEReduction < 1)) {
    return fieldError({"medical_le_reduction"},
                      base::Errorf("%s: medical_le_reduction = %v is outside [0, 1) (a decimal: 0.40 for 40%%)", id,
                                   MedicalLEReduction));
  }
  return {};
}

base::Error ModelPoint::validateAnnuity() const {
  const AnnuityTerms& a = Annuity;
  QV_TRY(checkSettlementTerms());
  if (a.Form.empty()) return needsError(ID, "spia", "annuity_form");
  if (a.Form == "life") {
    if (a.CertainYears < 0 || a.TemporaryYears != 0) {
      return fieldError({"annuity_form", "certain_years", "temporary_years"},
                        base::Errorf("%s: a life annuity takes no temporary_years, and its certain_years (a period "
                                     "certain) cannot be negative",
                                     ID));
    }
  } else if (a.Form == "certain") {
    if (a.TemporaryYears != 0 || (a.CertainYears < 1 && a.BenefitType != "lump_sum")) {
      return fieldError({"annuity_form", "certain_years", "temporary_years"},
                        base::Errorf("%s: a certain annuity needs certain_years of at least 1 and no temporary_years",
                                     ID));
    }
  } else if (a.Form == "temporary") {
    if (a.CertainYears != 0 || a.TemporaryYears < 1) {
      return fieldError({"annuity_form", "temporary_years", "certain_years"},
                        base::Errorf("%s: a temporary annuity needs temporary_years of at least 1 and no "
                                     "certain_years",
                                     ID));
    }
  } else if (a.Form == "certain_temporary") {
    if (a.CertainYears < 1 || a.TemporaryYears < 1) {
      return fieldError({"annuity_form", "certain_years", "temporary_years"},
                        base::Errorf("%s: a certain_temporary annuity needs certain_years and temporary_years of at "
                                     "least 1",
                                     ID));
    }
  } else {
    return fieldError({"annuity_form"}, yamlx::ChoiceError(recordKey(ID, "annuity_form"), a.Form, annuityForms));
  }
  if (std::find(annuityFrequencies.begin(), annuityFrequencies.end(), a.Frequency) == annuityFrequencies.end()) {
    return fieldError({"annuity_frequency"},
                      yamlx::ChoiceError(recordKey(ID, "annuity_frequency"), a.Frequency, annuityFrequencies));
  }
  if (!(a.Payment == 0 && blankZero)) {
    QV_TRY(namedCheck({"annuity_payment"}, {ID, "annuity_payment"}, yamlx::Positive, a.Payment));
  }
  if (PremiumMode != "single") {
    return fieldError({"premium_mode"},
                      base::Errorf("%s: an immediate annuity is single premium (premium_mode single, pay_years 1)", ID));
  }
  if (a.Joint) {
    if (a.Form == "certain") {
      return fieldError({"annuity_form", "joint_issue_age"},
                        base::Errorf("%s: a certain annuity takes no second life (joint_issue_age): no payment "
                                     "depends on either life",
                                     ID));
    }
    QV_TRY(namedCheck({"joint_issue_age"}, {ID, "joint_issue_age"}, yamlx::NonNegativeInt, a.JointIssueAge));
  } else {
    if (a.SurvivorPct != 0) {
      return fieldError({"survivor_pct", "joint_issue_age"},
                        base::Errorf("%s: survivor_pct needs a second life (joint_issue_age)", ID));
    }
    if (!a.ReduceOn.empty()) {
      return fieldError({"reduce_on", "joint_issue_age"},
                        base::Errorf("%s: reduce_on needs a second life (joint_issue_age)", ID));
    }
  }
  QV_TRY(namedCheck({"survivor_pct"}, {ID, "survivor_pct"}, yamlx::Unit, a.SurvivorPct));
  if (!a.Joint && (a.Status == "primary_only" || a.Status == "secondary_only")) {
    return fieldError({"annuitant_status", "joint_issue_age"},
                      base::Errorf("%s: annuitant_status %s needs a second life (joint_issue_age); a single life is "
                                   "alive or deceased",
                                   ID, a.Status));
  }
  QV_TRY(namedCheck({"cola_rate"}, {ID, "cola_rate"}, yamlx::AboveMinusOne, a.COLARate));
  if (a.COLAType == "simple") {
    QV_TRY(namedCheck({"cola_type", "cola_rate"}, {ID, "simple cola_rate"}, yamlx::NonNegative, a.COLARate));
  }
  if (!a.Refund.empty() && a.CertainYears != 0) {
    return fieldError({"refund_type", "certain_years"},
                      base::Errorf("%s: refund_type %s with certain_years: choose one guarantee", ID, a.Refund));
  }
  if (a.PaymentsToDateGiven && a.Refund.empty()) {
    return fieldError({"payments_to_date", "refund_type"},
                      base::Errorf("%s: payments_to_date is read only with a refund_type", ID));
  }
  if (!a.PaymentsToDateGiven && a.needsPaymentsToDate()) {
    if (a.ReducedRefund() && !a.Status.empty()) {
      return fieldError({"annuitant_status", "payments_to_date"},
                        base::Errorf("%s: a refund on a joint annuity with a reduced survivor payment, annuitant_status "
                                     "%s, needs payments_to_date (the payments made depend on when the first death "
                                     "was)",
                                     ID, a.Status));
    }
    if (a.PaymentBasis == "current") {
      return fieldError({"payment_basis", "refund_type", "payments_to_date"},
                        base::Errorf("%s: a refund under payment_basis current needs payments_to_date (the payments "
                                     "made cannot be rebuilt from today's payment)",
                                     ID));
    }
  }
  QV_TRY(namedCheck({"payments_to_date"}, {ID, "payments_to_date"}, yamlx::NonNegative, a.PaymentsToDate));
  if (a.ROPInterest != 0 && a.DeferralDeathBenefit != "return_of_premium") {
    return fieldError({"rop_interest", "deferral_death_benefit"},
                      base::Errorf("%s: rop_interest needs deferral_death_benefit return_of_premium", ID));
  }
  QV_TRY(namedCheck({"rop_interest"}, {ID, "rop_interest"}, yamlx::AboveMinusOne, a.ROPInterest));
  QV_TRY(a.checkImpairment(ID));
  QV_TRY(a.checkLumpSums(ID));
  base::Result<int64_t> first = firstPaymentMonth();
  if (!first) return first.error();
  return {};
}

}  // namespace quorvelin::projection
