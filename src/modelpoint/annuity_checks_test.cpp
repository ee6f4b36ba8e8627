#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "layout/field_errors.h"
#include "modelpoint/annuity.h"
#include "modelpoint/annuity_records_test.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {
namespace {

// A single-life annuity of 500 a month for life that passes every check.
ModelPoint validAnnuity() { return testrecords::lifeAnnuity(500, 100000); }

std::shared_ptr<const LumpSchedule> lumps(std::string_view text) { return *ParseLumpSums(text); }

TEST(AnnuityChecks, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    std::function<void(ModelPoint&)> set;
    const char* message;  // "" when the record passes
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"valid", [](ModelPoint&) {}, "", {}},
      {"rated to age 120", [](ModelPoint& mp) { mp.Annuity.RatedYears = 50; }, "", {}},
      {"rated past age 120", [](ModelPoint& mp) { mp.Annuity.RatedYears = 51; },
       "P1: rated_years must be between 0 and 50 (true issue_age plus rated_years must not exceed 120)",
       {"rated_years", "issue_age"}},
      {"issue age past 120", [](ModelPoint& mp) { mp.IssueAge = 121; },
       "P1: rated_years must be between 0 and 0 (true issue_age plus rated_years must not exceed 120)",
       {"rated_years", "issue_age"}},
      {"deferral past the horizon",
       [](ModelPoint& mp) {
         mp.Annuity.DeferralGiven = true;
         mp.Annuity.DeferralMonths = 1801;
       },
       "P1: deferral_months must be between 0 and 1800", {"deferral_months"}},
      {"deferral and a first payment date",
       [](ModelPoint& mp) {
         mp.Annuity.DeferralGiven = true;
         mp.Annuity.FirstPaymentDate = base::Date::FromYMD(2030, 1, 1).value();
       },
       "P1: give deferral_months or first_payment_date, not both", {"deferral_months", "first_payment_date"}},
      {"unknown benefit type", [](ModelPoint& mp) { mp.Annuity.BenefitType = "bogus"; },
       "P1: benefit_type \"bogus\" must be annuity or lump_sum", {"benefit_type"}},
      {"lump sum benefit with a COLA",
       [](ModelPoint& mp) {
         mp.Annuity.BenefitType = "lump_sum";
         mp.Annuity.COLARate = 0.02;
       },
       "P1: a lump_sum benefit takes no additional lump_sums, refund, deferral death benefit, COLA or current "
       "payment basis",
       {"benefit_type", "lump_sums", "refund_type", "deferral_death_benefit", "cola_rate", "payment_basis"}},
      {"life with temporary years", [](ModelPoint& mp) { mp.Annuity.TemporaryYears = 5; },
       "P1: a life annuity takes no temporary_years, and its certain_years (a period certain) cannot be negative",
       {"annuity_form", "certain_years", "temporary_years"}},
      {"unknown frequency", [](ModelPoint& mp) { mp.Annuity.Frequency = "weekly"; },
       "P1: annuity_frequency \"weekly\" must be annual, semiannual, quarterly or monthly", {"annuity_frequency"}},
      {"payment of 0 given", [](ModelPoint& mp) { mp.Annuity.Payment = 0; },
       "P1: annuity_payment = 0 must be positive", {"annuity_payment"}},
      {"payment of 0 from a blank",
       [](ModelPoint& mp) {
         mp.Annuity.Payment = 0;
         mp.blankZero = true;
       },
       "", {}},
      {"joint annuity certain",
       [](ModelPoint& mp) {
         mp.Annuity.Form = "certain";
         mp.Annuity.CertainYears = 10;
         mp.Annuity.Joint = true;
         mp.Annuity.JointIssueAge = 65;
       },
       "P1: a certain annuity takes no second life (joint_issue_age): no payment depends on either life",
       {"annuity_form", "joint_issue_age"}},
      {"single life with a survivor share", [](ModelPoint& mp) { mp.Annuity.SurvivorPct = 0.5; },
       "P1: survivor_pct needs a second life (joint_issue_age)", {"survivor_pct", "joint_issue_age"}},
      {"joint survivor share above 1",
       [](ModelPoint& mp) {
         mp.Annuity.Joint = true;
         mp.Annuity.JointIssueAge = 65;
         mp.Annuity.SurvivorPct = 1.5;
       },
       "P1: survivor_pct = 1.5 is outside [0, 1]", {"survivor_pct"}},
      {"reduced joint cash refund, both alive",
       [](ModelPoint& mp) {
         mp.Annuity.Joint = true;
         mp.Annuity.JointIssueAge = 65;
         mp.Annuity.SurvivorPct = 0.5;
         mp.Annuity.Refund = "cash_refund";
       },
       "", {}},
      {"negative compound COLA", [](ModelPoint& mp) { mp.Annuity.COLARate = -0.01; }, "", {}},
      {"payments to date of 0 without a refund",
       [](ModelPoint& mp) {
         mp.Annuity.PaymentsToDate = 0;
         mp.Annuity.PaymentsToDateGiven = true;
       },
       "P1: payments_to_date is read only with a refund_type", {"payments_to_date", "refund_type"}},
      {"single life primary only", [](ModelPoint& mp) { mp.Annuity.Status = "primary_only"; },
       "P1: annuitant_status primary_only needs a second life (joint_issue_age); a single life is alive or deceased",
       {"annuitant_status", "joint_issue_age"}},
      {"negative simple COLA",
       [](ModelPoint& mp) {
         mp.Annuity.COLAType = "simple";
         mp.Annuity.COLARate = -0.01;
       },
       "P1: simple cola_rate = -0.01 must not be negative", {"cola_type", "cola_rate"}},
      {"refund with a period certain",
       [](ModelPoint& mp) {
         mp.Annuity.Refund = "cash_refund";
         mp.Annuity.CertainYears = 10;
       },
       "P1: refund_type cash_refund with certain_years: choose one guarantee", {"refund_type", "certain_years"}},
      {"payments to date without a refund", [](ModelPoint& mp) { mp.Annuity.PaymentsToDateGiven = true; },
       "P1: payments_to_date is read only with a refund_type", {"payments_to_date", "refund_type"}},
      {"current-basis refund without payments to date",
       [](ModelPoint& mp) {
         mp.Annuity.Refund = "cash_refund";
         mp.Annuity.PaymentBasis = "current";
       },
       "P1: a refund under payment_basis current needs payments_to_date (the payments made cannot be rebuilt from "
       "today's payment)",
       {"payment_basis", "refund_type", "payments_to_date"}},
      {"reduced joint refund after a death",
       [](ModelPoint& mp) {
         mp.Annuity.Refund = "cash_refund";
         mp.Annuity.Joint = true;
         mp.Annuity.SurvivorPct = 0.5;
         mp.Annuity.Status = "primary_only";
       },
       "P1: a refund on a joint annuity with a reduced survivor payment, annuitant_status primary_only, needs "
       "payments_to_date (the payments made depend on when the first death was)",
       {"annuitant_status", "payments_to_date"}},
      {"ROP interest without the death benefit", [](ModelPoint& mp) { mp.Annuity.ROPInterest = 0.03; },
       "P1: rop_interest needs deferral_death_benefit return_of_premium", {"rop_interest", "deferral_death_benefit"}},
      {"ix_a without a life expectancy", [](ModelPoint& mp) { mp.Annuity.Impairment = "ix_a"; },
       "P1: impairment_basis ix_a needs underwritten_life_expectancy (the medical directors' average life "
       "expectancy at issue, in years)",
       {"impairment_basis", "underwritten_life_expectancy"}},
      {"ix_c reduction of 1",
       [](ModelPoint& mp) {
         mp.Annuity.Impairment = "ix_c";
         mp.Annuity.MedicalLEReductionGiven = true;
         mp.Annuity.MedicalLEReduction = 1;
       },
       "P1: medical_le_reduction = 1 is outside [0, 1) (a decimal: 0.40 for 40%)", {"medical_le_reduction"}},
      {"lump sums on a joint annuity",
       [](ModelPoint& mp) {
         mp.Annuity.Joint = true;
         mp.Annuity.SurvivorPct = 1;
         mp.Annuity.LumpSums = lumps("60:40000");
       },
       "P1: lump_sums are for a single life, not a joint annuity", {"lump_sums", "joint_issue_age"}},
      {"life lump sum on a certain annuity",
       [](ModelPoint& mp) {
         mp.Annuity.Form = "certain";
         mp.Annuity.CertainYears = 10;
         mp.Annuity.LumpSums = lumps("120:40000:life;60:40000");
       },
       "P1: lump sum in policy month 120 is life-contingent (:life), and a certain annuity follows no life",
       {"lump_sums", "annuity_form"}},
      {"first payment date without an issue date",
       [](ModelPoint& mp) { mp.Annuity.FirstPaymentDate = base::Date::FromYMD(2030, 1, 1).value(); },
       "P1: first_payment_date needs an issue_date", {"first_payment_date", "issue_date"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = validAnnuity();
    c.set(mp);
    base::Error err = mp.validateAnnuity();
    if (*c.message == '\0') {
      EXPECT_TRUE(err.ok()) << err.Message();
      continue;
    }
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.Message(), c.message);
    const layout::FieldError* fe = base::As<layout::FieldError>(err);
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(fe->Fields, c.fields);
  }
}

}  // namespace
}  // namespace quorvelin::projection
