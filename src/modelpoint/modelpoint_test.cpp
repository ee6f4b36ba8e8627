#include "modelpoint/modelpoint.h"

#include <gtest/gtest.h>

#include <functional>

#include "layout/field_errors.h"
#include "modelpoint/annuity.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

base::Date isoDay(const char* text) { return *base::ParseISODate(text); }

TEST(ModelPoint, CoverageAndMaturityMonths) {
  struct Case {
    int64_t years, toAge, want;
  };
  const Case cases[] = {{10, 65, 60}, {10, 80, 120}, {0, 65, 60}, {10, 0, 120}, {0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.years << " years, to age " << c.toAge);
    ModelPoint mp;
    mp.IssueAge = 60;
    mp.Traditional.CoverageYears = c.years;
    mp.Traditional.CoverageToAge = c.toAge;
    EXPECT_EQ(mp.CoverageMonths(), c.want);
    EXPECT_EQ(mp.WholeLife(), c.want < 0);
    EXPECT_EQ(mp.Policy().LevelMonths, c.want < 0 ? 0 : c.want);
  }
  ModelPoint mp;
  mp.IssueAge = 60;
  EXPECT_EQ(mp.MaturityMonths(), -1);
  mp.Traditional.MaturityAge = 100;
  EXPECT_EQ(mp.MaturityMonths(), 480);
}

TEST(ModelPoint, PolicyCarriesTheRecordAndItsClock) {
  ModelPoint mp;
  mp.Sex = assumptions::Sex::Female;
  mp.IssueAge = 45;
  mp.PlanCode = "T20";
  mp.UWClass = "preferred";
  mp.Smoker = "nonsmoker";
  mp.Cohort = "2019";
  mp.Attrs = assumptions::MakeAttrs({{"band", "3"}});
  mp.DurationMonths = -7;  // issued after the valuation date
  const assumptions::Policy p = mp.Policy();
  EXPECT_EQ(p.Sex, assumptions::Sex::Female);
  EXPECT_EQ(p.IssueAge, 45);
  EXPECT_EQ(p.PlanCode, "T20");
  EXPECT_EQ(p.Attr("band"), "3");
  EXPECT_EQ(p.Clock.Start, 0);
  EXPECT_EQ(p.Clock.Duration, -7);
  const assumptions::TableKey k = mp.TableKey();
  EXPECT_EQ(k, (assumptions::TableKey{assumptions::Sex::Female, "nonsmoker", "preferred"}));
}

TEST(ModelPoint, FirstPaymentDate) {
  auto d = [](const char* t) { return *base::ParseISODate(t); };
  struct {
    std::string name;
    std::function<void(ModelPoint&)> set;
    std::optional<base::Date> want;
  } cases[] = {
      {"deferral from the effective issue date",
       [&](ModelPoint& mp) {
         mp.Annuity.DeferralGiven = true;
         mp.Annuity.DeferralMonths = 13;
       },
       d("2021-02-28")},
      {"given date taken to its month's start", [&](ModelPoint& mp) { mp.Annuity.FirstPaymentDate = d("2022-05-17"); },
       d("2022-05-01")},
      {"due: the effective issue date", [](ModelPoint& mp) { mp.Annuity.Timing = "due"; }, d("2020-01-31")},
      {"immediate quarterly: one interval on", [](ModelPoint& mp) { mp.Annuity.Frequency = "quarterly"; },
       d("2020-04-30")},
      {"immediate annual", [](ModelPoint&) {}, d("2021-01-31")},
      {"no issue date", [](ModelPoint& mp) { mp.IssueDate.reset(); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp;
    mp.IssueDate = d("2020-01-31");
    c.set(mp);
    EXPECT_EQ(mp.FirstPaymentDate(), c.want);
  }
}

TEST(ModelPoint, ReportedStrategyShares) {
  FIATerms f;
  f.Strategies = {"a", "b"};
  f.Values = {0, 0};
  f.PremiumAllocation = {0.6, 0.4};
  EXPECT_EQ(f.ReportedShares(), (std::vector<double>{0.6, 0.4}));
  f.Values = {10, 0};
  EXPECT_EQ(f.ReportedShares(), (std::vector<double>{10, 0}));
  f.Values = {0, 0};
  f.PremiumAllocation = {1};  // not one share per strategy
  EXPECT_EQ(f.ReportedShares(), (std::vector<double>{0, 0}));
}

TEST(ModelPoint, SecondaryGuaranteeFields) {
  UniversalLifeTerms ul;
  EXPECT_FALSE(ul.HasSecondaryGuaranteeFields());
  ul.PremiumPattern = "minimum";
  EXPECT_TRUE(ul.HasSecondaryGuaranteeFields());
  UniversalLifeTerms deficit;
  deficit.SGDeficit = 0.0;  // given as 0 is still given
  EXPECT_TRUE(deficit.HasSecondaryGuaranteeFields());
}

TEST(Durations, FromTheValuationDate) {
  struct Case {
    const char* issue;
    const char* valuation;
    const char* effective;
    int64_t duration, paid;
  };
  const Case cases[] = {
      {"2020-03-15", "2024-12-31", "2020-03-01", 58, 58},
      {"2024-12-31", "2024-12-31", "2024-12-01", 1, 1},
      {"2024-12-01", "2024-12-31", "2024-12-01", 1, 1},
      {"2020-03-15", "2024-12-15", "2020-03-01", 57, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.issue << " valued " << c.valuation);
    EXPECT_EQ(EffectiveIssueDate(isoDay(c.issue), isoDay(c.valuation)), isoDay(c.effective));
    EXPECT_EQ(ValuationDuration(isoDay(c.issue), isoDay(c.valuation)), c.duration);
    EXPECT_EQ(ValuationPaidMonths(isoDay(c.issue), isoDay(c.valuation)), c.paid);
  }
  // Issued after the valuation date: unchanged, nothing paid.
  EXPECT_EQ(EffectiveIssueDate(isoDay("2025-02-10"), isoDay("2024-12-31")), isoDay("2025-02-10"));
  EXPECT_EQ(ValuationPaidMonths(isoDay("2025-02-10"), isoDay("2024-12-31")), 0);
  EXPECT_EQ(EffectiveIssueDate(std::nullopt, isoDay("2024-12-31")), std::nullopt);
}

TEST(Durations, CompletedMonths) {
  struct Case {
    const char* from;
    const char* to;
    int64_t want;
  };
  const Case cases[] = {{"2020-01-31", "2020-02-29", 0},
                        {"2020-01-15", "2020-02-15", 1},
                        {"2020-03-01", "2020-01-01", -2},
                        {"2019-12-31", "2020-01-01", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CompletedMonths(isoDay(c.from), isoDay(c.to)), c.want) << c.from << " to " << c.to;
  }
}

TEST(Durations, RecordFormCountsFromTheIssueDateUntilAPremiumIsPaid) {
  ModelPoint mp;
  EXPECT_EQ(mp.EffectiveIssueDate(), std::nullopt);  // undated
  mp.IssueDate = isoDay("2020-03-15");
  mp.PaidMonths = 58;
  EXPECT_EQ(mp.EffectiveIssueDate(), isoDay("2020-03-01"));
  mp.NewIssue = true;
  EXPECT_EQ(mp.EffectiveIssueDate(), isoDay("2020-03-15"));
  mp.NewIssue = false;
  mp.PaidMonths = 0;
  EXPECT_EQ(mp.EffectiveIssueDate(), isoDay("2020-03-15"));
}

// ---- validation ----------------------------------------------------------------------

// A whole life record that passes every check: annual premiums for 20 years.
ModelPoint validRecord() {
  ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 40;
  mp.Face = 100000;
  mp.PolicyCount = 1;
  mp.PremiumMode = "annual";
  mp.PayYears = 20;
  mp.ModalPremium = 1200;
  return mp;
}

std::vector<std::string> namedFields(const base::Error& err) {
  const layout::FieldError* fe = base::As<layout::FieldError>(err);
  return fe != nullptr ? fe->Fields : std::vector<std::string>{};
}

using Fields = std::vector<std::string>;

struct ValidationCase {
  const char* name;
  std::function<void(ModelPoint&)> set;
  // Which check: "" Validate, "new sale" checkNewSaleAV at paid months 0,
  // else validateProduct of that product.
  const char* check;
  const char* message;  // "" when the record passes
  Fields fields;
};

base::Error runCheck(const ModelPoint& mp, std::string_view check) {
  if (check.empty()) return mp.Validate();
  if (check == "new sale") return mp.checkNewSaleAV("fia", 0);
  return mp.validateProduct(check);
}

TEST(Validation, RecordsAndTheirRefusals) {
  auto term = [](ModelPoint& mp) { mp.Traditional.CoverageYears = 20; };
  const ValidationCase cases[] = {
      {"a valid record", [](ModelPoint&) {}, "", "", {}},
      {"negative issue age", [](ModelPoint& mp) { mp.IssueAge = -1; }, "", "P1: negative issue age", {"issue_age"}},
      {"policy count NaN", [](ModelPoint& mp) { mp.PolicyCount = std::nan(""); }, "",
       "P1: policy_count = NaN must not be negative", {"policy_count"}},
      {"face growth at -1", [](ModelPoint& mp) { mp.FaceGrowth = -1; }, "",
       "P1: face growth = -1 must be greater than -1", {"face_growth"}},
      {"cover ends at the issue age", [](ModelPoint& mp) { mp.Traditional.CoverageToAge = 40; }, "",
       "P1: coverage_to_age 40 must exceed the issue age 40", {"coverage_to_age", "issue_age"}},
      {"pay years past the cover",
       [](ModelPoint& mp) { mp.Traditional.CoverageYears = 10; }, "",
       "P1: pay_years 20 runs past the end of cover (10 years)", {"pay_years", "coverage_years"}},
      {"pay years past the earlier cover end",
       [](ModelPoint& mp) {
         mp.Traditional.CoverageYears = 30;
         mp.Traditional.CoverageToAge = 55;
       },
       "", "P1: pay_years 20 runs past the end of cover (15 years)", {"pay_years", "coverage_years", "coverage_to_age"}},
      {"pay years within the cover", term, "", "", {}},
      {"graded entry outside [0, 1]",
       [](ModelPoint& mp) {
         mp.Traditional.Graded = true;
         mp.Traditional.GradedPcts = {1, 0.5, 1.2};
       },
       "", "P1: graded_pcts[2] = 1.2 is outside [0, 1]", {"graded_pcts"}},
      {"single premium over two years",
       [](ModelPoint& mp) {
         mp.PremiumMode = "single";
         mp.PayYears = 2;
         mp.Traditional.ROP = true;  // its own refusal comes later
       },
       "", "P1: single premium requires pay_years = 1", {"premium_mode", "pay_years"}},
      {"rop on without years", [](ModelPoint& mp) { mp.Traditional.ROP = true; }, "",
       "P1: rop_years = 0 must be at least 1 (rop is on)", {"rop_years", "rop"}},
      {"no mode with rop on",
       [](ModelPoint& mp) {
         mp.PremiumMode.clear();
         mp.PayYears = 0;
         mp.ModalPremium = 0;
         mp.Traditional.ROP = true;
         mp.Traditional.ROPYears = 10;
       },
       "", "P1: premium_mode is required when premiums, ROP or grading are set", {"premium_mode"}},
      {"no mode with rop years only",
       [](ModelPoint& mp) {
         mp.PremiumMode.clear();
         mp.PayYears = 0;
         mp.ModalPremium = 0;
         mp.Traditional.ROPYears = 10;
       },
       "", "", {}},
      {"started GLWB below the issue age",
       [](ModelPoint& mp) {
         mp.AccountValue.GLWB.WithdrawalsStarted = true;
         mp.AccountValue.GLWB.StartAge = 35;
       },
       "", "P1: glwb_start_age 35 is below the issue age 40", {"glwb_start_age", "issue_age"}},
      {"started GLWB carrying a pool",
       [](ModelPoint& mp) {
         mp.AccountValue.GLWB.WithdrawalsStarted = true;
         mp.AccountValue.GLWB.StartAge = 35;
         auto pool = std::make_shared<GLWBPoolTerms>();
         pool->Policies = 1;
         pool->Values = {10};
         mp.AccountValue.GLWB.Withdrawing = pool;
       },
       "",
       "P1: glwb_withdrawing_* is a cell's withdrawing pool, carried on the record of its policies not withdrawing: "
       "it needs glwb_withdrawals_started N and glwb_utilisation_reached above 0",
       {"glwb_withdrawing_policies", "glwb_withdrawing_values", "glwb_withdrawing_base", "glwb_withdrawing_amount",
        "glwb_withdrawals_started", "glwb_utilisation_reached"}},
      {"dividend values", [](ModelPoint& mp) { mp.Participating.PremiumCredit = -5; }, "",
       "P1: premium_credit = -5 must not be negative", {"premium_credit"}},
      {"extended term with a loan",
       [](ModelPoint& mp) {
         mp.Loans.Balance = 100;
         mp.Traditional.ETI = std::make_shared<ETIStatus>(ETIStatus{.Amount = 5000, .ExpiryMonth = 30});
       },
       "",
       "P1: loan_balance: a record on extended term (eti_amount) holds no loan_balance: its policies have no "
       "premiums, loan, riders or dividend values; leave it blank",
       {"loan_balance", "eti_amount"}},
      {"extended term without its end",
       [](ModelPoint& mp) { mp.Traditional.ETI = std::make_shared<ETIStatus>(ETIStatus{.Amount = 5000}); }, "",
       "P1: eti_expiry_month 0: a record on extended term needs the policy month its cover ends, above 0",
       {"eti_expiry_month"}},

      {"whole life with a cover end", [](ModelPoint& mp) { mp.Traditional.CoverageToAge = 90; }, "whole_life",
       "P1: product whole_life has no cover end: coverage_to_age is for term and endowment records",
       {"coverage_to_age"}},
      {"whole life with both cover ends",
       [](ModelPoint& mp) {
         mp.Traditional.CoverageYears = 30;
         mp.Traditional.CoverageToAge = 90;
       },
       "whole_life",
       "P1: product whole_life has no cover end: coverage_years and coverage_to_age is for term and endowment "
       "records",
       {"coverage_years", "coverage_to_age"}},
      {"term annual for one year",
       [](ModelPoint& mp) {
         mp.Traditional.CoverageYears = 20;
         mp.PayYears = 1;
       },
       "term",
       "P1: premium_mode annual with pay_years 1 is one year of premiums, which the engine does not project on a "
       "traditional policy (the premium block, reduced paid-up and extended term are off, and the nonforfeiture "
       "basis values it as single premium): for a single premium set premium_mode single, otherwise give pay_years "
       "above 1",
       {"pay_years", "premium_mode"}},
      {"term single premium",
       [](ModelPoint& mp) {
         mp.Traditional.CoverageYears = 20;
         mp.PremiumMode = "single";
         mp.PayYears = 1;
       },
       "term", "", {}},
      {"face of 0 given", [](ModelPoint& mp) { mp.Face = 0; }, "term", "P1: face 0 must be above 0 for product term",
       {"face"}},
      {"face of 0 from a blank",
       [](ModelPoint& mp) {
         mp.Face = 0;
         mp.blankZero = true;
       },
       "term", "", {}},
      {"face change in year 1",
       [](ModelPoint& mp) {
         mp.Traditional.FaceChangeYear = 1;
         mp.Traditional.FaceBeforeChange = 100000;
       },
       "endowment",
       "P1: face_change_policy_year 1 must be 2 or later (the policy year the new face starts)",
       {"face_change_policy_year"}},
      {"post-level term without a level term", [](ModelPoint& mp) { mp.Traditional.PLTToAge = 70; }, "term",
       "P1: plt_to_age needs a level term (coverage_years or coverage_to_age)",
       {"plt_to_age", "coverage_years", "coverage_to_age"}},
      {"post-level term single pay",
       [](ModelPoint& mp) {
         mp.Traditional.CoverageYears = 10;
         mp.Traditional.PLTToAge = 70;
         mp.PremiumMode = "single";
         mp.PayYears = 1;
       },
       "term", "P1: post-level term needs a periodic premium mode, not single pay", {"plt_to_age", "premium_mode"}},
      {"UL without an option", [](ModelPoint&) {}, "ul", "P1: product ul needs db_option (A or B)", {"db_option"}},
      {"UL option C", [](ModelPoint& mp) { mp.UniversalLife.DBOption = "return_of_premium"; }, "ul",
       "P1: death benefit option C is not yet supported for product ul", {"db_option"}},
      {"IUL option C", [](ModelPoint& mp) { mp.UniversalLife.DBOption = "return_of_premium"; }, "iul",
       "P1: death benefit option C is not yet supported for product iul", {"db_option"}},
      {"IUL values without strategies",
       [](ModelPoint& mp) {
         mp.UniversalLife.DBOption = "level";
         mp.FIA.Values = {100};
       },
       "iul", "P1: strategy_values, strategy_current_rates, strategy_term_returns_to_date and "
              "strategy_premium_allocation need strategies",
       {"strategy_values", "strategy_current_rates", "strategy_term_returns_to_date", "strategy_premium_allocation",
        "strategies"}},
      {"ISWL fund not finite", [](ModelPoint& mp) { mp.ISWL.GuaranteedFund = INFINITY; }, "iswl",
       "P1: guaranteed_fund = +Inf must be finite", {"guaranteed_fund"}},
      {"ISWL negative fund", [](ModelPoint& mp) { mp.ISWL.GuaranteedFund = -5; }, "iswl", "", {}},
      {"FIA without strategies", [](ModelPoint&) {}, "fia", "P1: product fia needs strategies (and strategy_values)",
       {"strategies", "strategy_values"}},
      {"FIA strategy named twice",
       [](ModelPoint& mp) {
         mp.FIA.Strategies = {"cap", "cap"};
         mp.FIA.Values = {1, 2};
       },
       "fia", "P1: strategy cap is listed twice", {"strategies"}},
      {"FIA strategy value below 0",
       [](ModelPoint& mp) {
         mp.FIA.Strategies = {"fixed", "cap"};
         mp.FIA.Values = {1, -2};
       },
       "fia", "P1: strategy_values for cap = -2 must not be negative", {"strategy_values"}},
      {"FIA current rate at -1",
       [](ModelPoint& mp) {
         mp.FIA.Strategies = {"fixed", "cap"};
         mp.FIA.Values = {1, 2};
         mp.FIA.CurrentRates = {std::nullopt, -1.0};
       },
       "fia", "P1: strategy_current_rates for cap = -1 must be greater than -1", {"strategy_current_rates"}},
      {"FIA allocation share below 0",
       [](ModelPoint& mp) {
         mp.FIA.Strategies = {"fixed", "cap"};
         mp.FIA.Values = {1, 2};
         mp.FIA.PremiumAllocation = {1.5, -0.5};
       },
       "fia", "P1: strategy_premium_allocation for cap = -0.5 must not be negative", {"strategy_premium_allocation"}},
      {"plt_to_age below 0", [](ModelPoint& mp) { mp.Traditional.PLTToAge = -1; }, "term",
       "P1: plt_to_age = -1 must not be negative", {"plt_to_age"}},
      {"FIA allocation not summing to 1",
       [](ModelPoint& mp) {
         mp.FIA.Strategies = {"cap", "fixed"};
         mp.FIA.Values = {1, 2};
         mp.FIA.PremiumAllocation = {0.5, 0.4};
       },
       "fia", "P1: strategy_premium_allocation sums to 0.9, not 1", {"strategy_premium_allocation"}},
      {"annuity without a form", [](ModelPoint&) {}, "spia", "P1: product spia needs annuity_form", {"annuity_form"}},
      {"annuity paid annually",
       [](ModelPoint& mp) {
         mp.Annuity.Form = "life";
         mp.Annuity.Frequency = "annual";
         mp.Annuity.Payment = 500;
       },
       "spia", "P1: an immediate annuity is single premium (premium_mode single, pay_years 1)", {"premium_mode"}},
      {"single-life annuity with a reduction",
       [](ModelPoint& mp) {
         mp.PremiumMode = "single";
         mp.PayYears = 1;
         mp.Annuity.Form = "life";
         mp.Annuity.Frequency = "monthly";
         mp.Annuity.Payment = 500;
         mp.Annuity.ReduceOn = "primary_death";
       },
       "spia", "P1: reduce_on needs a second life (joint_issue_age)", {"reduce_on", "joint_issue_age"}},
      {"a valid annuity",
       [](ModelPoint& mp) {
         mp.PremiumMode = "single";
         mp.PayYears = 1;
         mp.Annuity.Form = "certain";
         mp.Annuity.CertainYears = 10;
         mp.Annuity.Frequency = "monthly";
         mp.Annuity.Payment = 500;
       },
       "spia", "", {}},

      {"new sale with strategy values",
       [](ModelPoint& mp) {
         mp.PremiumMode = "single";
         mp.PayYears = 1;
         mp.ModalPremium = 50000;
         mp.FIA.Strategies = {"cap"};
         mp.FIA.Values = {50000};
       },
       "new sale",
       "P1: a new sale (a new issue, or an undated record at duration 0), so its first premium is paid in its first "
       "month and its opening account value must be 0. Set the account value (or strategy values) to 0; the engine "
       "credits the premium",
       {"issue_date", "account_value", "strategy_values"}},
      {"new sale paying nothing at month 0",
       [](ModelPoint& mp) {
         mp.PremiumMode = "single";
         mp.PayYears = 1;
         mp.ModalPremium = 0;
         mp.FIA.Values = {50000};
       },
       "new sale", "", {}},
  };
  for (const ValidationCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp = validRecord();
    c.set(mp);
    base::Error err = runCheck(mp, c.check);
    if (*c.message == '\0') {
      EXPECT_TRUE(err.ok()) << err.Message();
      continue;
    }
    ASSERT_FALSE(err.ok());
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_EQ(namedFields(err), c.fields);
  }
}

TEST(Validation, ULOptionCIsItsOwnKind) {
  ModelPoint mp = validRecord();
  mp.UniversalLife.DBOption = "return_of_premium";
  const base::Error ul = mp.validateProduct("ul");
  const unsupportedULOptionC* c = base::As<unsupportedULOptionC>(ul);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ID, "P1");
  // The indexed UL refusal reads alike but is an ordinary field error.
  EXPECT_EQ(base::As<unsupportedULOptionC>(mp.validateProduct("iul")), nullptr);
  mp.UniversalLife.DBOption = "level";
  EXPECT_TRUE(mp.validateProduct("ul").ok());
}

TEST(Validation, PremiumFaceAndPayYearsToMaturity) {
  ModelPoint mp = validRecord();
  EXPECT_TRUE(mp.checkPremiumFace("term").ok());
  mp.PremiumFace = 50000;
  EXPECT_EQ(mp.checkPremiumFace("ul").Message(),
            "P1: premium_face is the face a rate_per_1000 premium is priced on; product ul has an account value and "
            "prices no premium on its face: leave it blank");
  EXPECT_EQ(mp.checkPremiumFace("term").Message(),
            "P1: premium_face is the face a rate_per_1000 premium is priced on; this record's premium is not "
            "rate_per_1000: leave it blank");

  mp.Traditional.MaturityAge = 55;
  base::Error err = mp.checkPayYears();
  EXPECT_EQ(err.Message(), "P1: pay_years 20 runs past maturity_age 55 (15 years from issue)");
  EXPECT_EQ(namedFields(err), Fields{"pay_years"});
  mp.Traditional.MaturityAge = 60;
  EXPECT_TRUE(mp.checkPayYears().ok());
}

TEST(Validation, FirstPaymentMonthOfAnAnnuity) {
  ModelPoint mp = validRecord();
  mp.Annuity.Frequency = "quarterly";
  EXPECT_EQ(mp.firstPaymentMonth().value(), 3);
  mp.Annuity.Timing = "due";
  EXPECT_EQ(mp.firstPaymentMonth().value(), 0);
  mp.Annuity.FirstPaymentDate = isoDay("2024-07-01");
  EXPECT_EQ(mp.firstPaymentMonth().error().Message(), "P1: first_payment_date needs an issue_date");
  mp.IssueDate = isoDay("2024-03-15");
  mp.PaidMonths = 1;
  EXPECT_EQ(mp.firstPaymentMonth().value(), 4);
  mp.IssueDate = isoDay("2024-08-15");
  EXPECT_EQ(mp.firstPaymentMonth().error().Message(), "P1: first_payment_date 2024-07-01 is before the issue date");
  mp.Annuity.Timing.clear();
  mp.IssueDate = isoDay("2024-07-10");
  base::Error err = mp.firstPaymentMonth().error();
  EXPECT_EQ(namedFields(err), (Fields{"first_payment_date", "issue_date", "payment_timing"}));
  mp.Annuity.DeferralGiven = true;
  mp.Annuity.DeferralMonths = 24;
  EXPECT_EQ(mp.firstPaymentMonth().value(), 24);
}

}  // namespace
}  // namespace quorvelin::projection
