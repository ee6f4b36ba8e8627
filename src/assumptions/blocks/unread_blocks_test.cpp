#include <gtest/gtest.h>

#include "assumptions/blocks/account_value.h"
#include "assumptions/blocks/dividends.h"
#include "assumptions/blocks/indexed_universal_life.h"
#include "assumptions/blocks/interest_sensitive_whole_life.h"
#include "assumptions/blocks/limited_death_benefit.h"
#include "assumptions/blocks/policy_loans.h"
#include "assumptions/varying/varying_test_helpers.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using testutil::rulesOf;
using yamlx::testutil::msg;

scenarios::RateSource fixedRate(double r) { return {.Rate = r, .Scalar = 1}; }
scenarios::RateSource onTenor(std::string t) { return {.Tenor = std::move(t), .Scalar = 1}; }

TEST(PolicyLoansReadsScenario, AnyFixedChargedRateOnATenor) {
  PolicyLoans loans;
  EXPECT_FALSE(loans.ReadsScenario());
  loans.ChargedRate = rulesOf<scenarios::RateSource>({fixedRate(0.05), fixedRate(0.06)});
  EXPECT_FALSE(loans.ReadsScenario());
  loans.ChargedRate = rulesOf<scenarios::RateSource>({fixedRate(0.05), onTenor("10y")});
  EXPECT_TRUE(loans.ReadsScenario());
}

TEST(DividendsReadsScenario, AccumulationRateThenTheInterestAdjustment) {
  Dividends d;
  d.AccumulationRate = rulesOf<FlooredRate>({{.Source = fixedRate(0.04)}});
  EXPECT_FALSE(d.ReadsScenario());

  auto adj = std::make_shared<InterestAdjustment>();
  adj->DividendRate = rulesOf<FlooredRate>({{.Source = fixedRate(0.03)}, {.Source = onTenor("5y"), .Floor = 0.01}});
  d.InterestAdjustment = adj;
  EXPECT_TRUE(d.ReadsScenario());

  d.InterestAdjustment = nullptr;
  d.AccumulationRate = rulesOf<FlooredRate>({{.Source = onTenor("1y")}});
  EXPECT_TRUE(d.ReadsScenario());
}

TEST(CheckSGLoans, GuaranteesNamingLoansNeedALoansBlock) {
  const std::vector<SecondaryGuarantee> sgs = {
      {.Name = "nlg"}, {.Name = "ssg", .Loans = "reduce"}, {.Name = "shadow", .Loans = "lapse"}};
  EXPECT_EQ(msg(checkSGLoans("universal_life", sgs, true)), "");
  EXPECT_EQ(msg(checkSGLoans("universal_life", sgs, false)),
            "universal_life.secondary_guarantees[1] (ssg).loans applies with a policy_loans block; the basis has "
            "none\nuniversal_life.secondary_guarantees[2] (shadow).loans applies with a policy_loans block; the "
            "basis has none");
  EXPECT_EQ(msg(checkSGLoans("universal_life", {{.Name = "nlg"}}, false)), "");
}

TEST(PolicyGLWB, WithdrawalReadsTheScheduleOrTheAgeSteps) {
  PolicyGLWB steps{.WithdrawalPct = {{55, 0.04}, {65, 0.05}, {75, 0.06}}};
  PolicyGLWB byYears{.WithdrawalPct = {{55, 0.04}}, .withdrawalRates = std::vector<double>{0.04, 0.045, 0.05}};
  const struct {
    const PolicyGLWB* terms;
    int64_t age, waited;
    double want;
  } cases[] = {
      {&steps, 50, 0, 0.04},  // below the first step: the first step's value
      {&steps, 64, 9, 0.04},  {&steps, 65, 10, 0.05}, {&steps, 90, 35, 0.06},
      {&byYears, 60, -1, 0.04},  // the schedule wins over the steps; waited held at its ends
      {&byYears, 60, 1, 0.045}, {&byYears, 80, 30, 0.05},
  };
  for (const auto& c : cases) EXPECT_EQ(c.terms->Withdrawal(c.age, c.waited), c.want) << c.age << " " << c.waited;
  EXPECT_EQ(PolicyGLWB{}.Withdrawal(60, 0), 0);
  EXPECT_EQ((PolicyGLWB{.withdrawalRates = std::vector<double>{}}).Withdrawal(60, 0), 0);
}

TEST(GLWB, CreditedMultiplierOnlyForCreditedInterestMultiple) {
  EXPECT_EQ((GLWB{.RollUp = {.Type = "credited_interest_multiple", .Multiplier = 1.5}}).CreditedMultiplier(), 1.5);
  EXPECT_EQ((GLWB{.RollUp = {.Type = "credited_interest_multiple"}}).CreditedMultiplier(), 0);
  EXPECT_EQ((GLWB{.RollUp = {.Type = "simple", .Multiplier = 1.5}}).CreditedMultiplier(), 1);
}

TEST(AccidentalDeathShare, BandsInAgeOrder) {
  AccidentalDeathShare s{{.ToAge = 40, .Share = 0.3}, {.ToAge = -1, .Share = 0.1}};
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s.back().ToAge, -1);
  EXPECT_FALSE(LimitedDeathBenefit{}.AccidentalFullFace);
}

}  // namespace
}  // namespace quorvelin::assumptions
