// The settlement-option checks of a payout record (rating, deferral, benefit
// type) as they stand before any projection.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "layout/field_errors.h"
#include "modelpoint/modelpoint.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

ModelPoint payout(int64_t age) {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = age;
  return mp;
}

std::vector<std::string> fieldsOf(const base::Error& err) {
  const auto* fe = base::As<layout::FieldError>(err);
  return fe == nullptr ? std::vector<std::string>{} : fe->Fields;
}

TEST(SettlementTerms, Refusals) {
  struct Case {
    const char* name;
    ModelPoint mp;
    std::string err;  // empty: passes
    std::vector<std::string> fields = {};
  };
  auto with = [](ModelPoint mp, auto change) {
    change(mp.Annuity);
    return mp;
  };
  const auto lumpLife = [](AnnuityTerms& a) {
    a.BenefitType = "lump_sum";
    a.Form = "life";
  };
  const std::vector<Case> cases = {
      {"rated to 120", with(payout(70), [](AnnuityTerms& a) { a.RatedYears = 50; }), ""},
      {"rated past 120", with(payout(70), [](AnnuityTerms& a) { a.RatedYears = 51; }),
       "P1: rated_years must be between 0 and 50 (true issue_age plus rated_years must not exceed 120)",
       {"rated_years", "issue_age"}},
      {"issue age 120", payout(120), ""},
      {"issue age 121", payout(121),
       "P1: rated_years must be between 0 and 0 (true issue_age plus rated_years must not exceed 120)",
       {"rated_years", "issue_age"}},
      {"deferral 1800", with(payout(60), [](AnnuityTerms& a) {
         a.DeferralGiven = true;
         a.DeferralMonths = 1800;
       }),
       ""},
      {"deferral 1801", with(payout(60), [](AnnuityTerms& a) {
         a.DeferralGiven = true;
         a.DeferralMonths = 1801;
       }),
       "P1: deferral_months must be between 0 and 1800", {"deferral_months"}},
      {"deferral and a first payment date", with(payout(60), [](AnnuityTerms& a) {
         a.DeferralGiven = true;
         a.FirstPaymentDate = *base::Date::FromYMD(2030, 1, 1);
       }),
       "P1: give deferral_months or first_payment_date, not both", {"deferral_months", "first_payment_date"}},
      {"a lump sum for life", with(payout(60), lumpLife), ""},
      {"a lump sum of another form", with(payout(60), [](AnnuityTerms& a) {
         a.BenefitType = "lump_sum";
         a.Form = "temporary";
         a.COLARate = 0.02;
       }),
       "P1: a lump_sum benefit needs annuity_form certain (guaranteed) or life (life-contingent)",
       {"benefit_type", "annuity_form"}},
      {"a lump sum with a COLA", with(payout(60), [&](AnnuityTerms& a) {
         lumpLife(a);
         a.COLARate = 0.02;
       }),
       "P1: a lump_sum benefit takes no additional lump_sums, refund, deferral death benefit, COLA or current "
       "payment basis",
       {"benefit_type", "lump_sums", "refund_type", "deferral_death_benefit", "cola_rate", "payment_basis"}},
      {"benefit type annuity", with(payout(60), [](AnnuityTerms& a) { a.BenefitType = "annuity"; }), ""},
      {"benefit type bond", with(payout(60), [](AnnuityTerms& a) { a.BenefitType = "bond"; }),
       "P1: benefit_type \"bond\" must be annuity or lump_sum", {"benefit_type"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Error err = c.mp.checkSettlementTerms();
    if (c.err.empty()) {
      EXPECT_THAT(err, IsOk());
      continue;
    }
    EXPECT_THAT(err, HasMessage(c.err));
    EXPECT_EQ(fieldsOf(err), c.fields);
  }
}

}  // namespace
}  // namespace quorvelin::projection
