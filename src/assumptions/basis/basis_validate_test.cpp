#include <gtest/gtest.h>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/basis_test_inputs.h"
#include "scenarios/interest_rates.h"
#include "testkit/temp_dir.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using basistest::columnRule;
using basistest::fixedRules;
using yamlx::testutil::msg;

constexpr std::string_view kMaturityTail = " must be a whole age from 1 to 150 (or 0 for none)";

TEST(BasisValidate, ValueChecksNameTheKeyTheValueAndTheHint) {
  struct Case {
    std::string name;
    std::function<void(Basis&)> set;
    std::string want;  // empty: passes
  };
  const std::vector<Case> cases = {
      {"additive 1", [](Basis& b) { b.LapseAdditive = fixedRules<double>("lapse.additive", {1}); },
       "lapse.additive = 1 is outside (-1, 1) (an annual rate: 0.01 = 1% a year)"},
      {"additive -1", [](Basis& b) { b.LapseAdditive = fixedRules<double>("lapse.additive", {-1}); },
       "lapse.additive = -1 is outside (-1, 1) (an annual rate: 0.01 = 1% a year)"},
      {"additive 0.99", [](Basis& b) { b.LapseAdditive = fixedRules<double>("lapse.additive", {0.99}); }, ""},
      {"mortality additive", [](Basis& b) { b.MortalityAdditive = fixedRules<double>("mortality.additive", {2}); },
       "mortality.additive = 2 is outside (-1, 1) (an annual q: 0.0005 = 0.5 per 1,000)"},
      {"share of premium 2", [](Basis& b) { b.ExpensePctPremium = fixedRules<double>("k", {2}); }, ""},
      {"share of premium 2.5", [](Basis& b) { b.ExpensePctPremium = fixedRules<double>("k", {2.5}); },
       "expenses.pct_of_premium = 2.5 is outside [0, 2] (use a decimal: 0.9 = 90%)"},
      {"unit list", [](Basis& b) { b.LapseByPolicyYear = fixedRules<std::vector<double>>("k", {{0.1, 1.5, 2}}); },
       "lapse.rates_by_policy_year[1] = 1.5 is outside [0, 1]"},
      {"not negative", [](Basis& b) { b.LapseScalar = fixedRules<double>("k", {-0.5}); },
       "lapse.scalar = -0.5 must not be negative"},
      {"within [0, 1]", [](Basis& b) { b.PremiumTax = fixedRules<double>("k", {1.2}); },
       "expenses.premium_tax = 1.2 is outside [0, 1]"},
      {"discount rate", [](Basis& b) { b.DiscountRate = -1; }, "discount_rate = -1 must be greater than -1"},
      {"eti election", [](Basis& b) { b.ETIElection = fixedRules<double>("k", {2}); },
       "eti_election = 2 must be 0 or 1: 0, a lapse takes the cash value; 1, a lapse during the premium period "
       "takes extended term (reduced paid-up is not supported; a lapse takes the cash value or extended term "
       "(eti_election 0 or 1))"},
      {"maturity ages", [](Basis& b) { b.MaturityAge = fixedRules<double>("k", {0, 150, 151, -1, 65.5}); },
       "maturity_age = 151" + std::string(kMaturityTail) + "\nmaturity_age = -1" + std::string(kMaturityTail) +
           "\nmaturity_age = 65.5" + std::string(kMaturityTail)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Basis b;
    c.set(b);
    EXPECT_EQ(msg(b.validate()), c.want);
  }
}

TEST(BasisValidate, AValueReadPerRecordIsCheckedWhenTheRecordIsResolved) {
  Basis b;
  b.MortalityTable = fixedRules<std::shared_ptr<const SelectUltimateTable>>(
      "mortality.table", {std::make_shared<const SelectUltimateTable>(
                             SelectUltimateTable::fromRates("q", 0, 0, {}, std::vector<double>(121, 0.01), false))});
  b.LapseAdditive = columnRule("lapse.additive", "add");
  EXPECT_EQ(msg(b.validate()), "");
  Policy p;
  p.Attrs = MakeAttrs({{"add", "1.5"}});
  base::Result<PolicyBasis> pb = b.For(p);
  ASSERT_FALSE(pb);
  EXPECT_NE(msg(pb.error()).find("is outside (-1, 1) (an annual rate: 0.01 = 1% a year)"), std::string::npos)
      << msg(pb.error());
}

TEST(BasisValidate, MaturityWithAGLWBRider) {
  Basis b;
  AccountValue av;
  av.Contract.GLWB = std::make_shared<const GLWB>();
  b.AccountValue = av;
  EXPECT_EQ(msg(b.validate()), "");
  b.MaturityAge = columnRule("maturity_age", "mat");  // its values come only with the records
  EXPECT_EQ(msg(b.validate()),
            "maturity_age with a glwb rider is not supported: the rider's lifetime withdrawals would end at maturity; "
            "remove maturity_age or the glwb block");
}

class BasisScenarioChecks : public testkit::TempDirTest {
 protected:
  // A set of one scenario with the tenors 1y and 5y.
  scenarios::InterestRatesPtr rates() {
    write("data/r.csv", "scenario,time,r1y,r5y\n1,0,0.01,0.02\n");
    std::string layout = write("rates.yaml",
                               "file: {path: data/r.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
                               "tenors:\n  - {tenor: 1y, column: r1y}\n  - {tenor: 5y, column: r5y}\n");
    base::Result<scenarios::InterestRatesPtr> r = scenarios::LoadInterestRates(layout);
    EXPECT_TRUE(r) << msg(r.error());
    return r ? *r : nullptr;
  }
  static Varying<std::shared_ptr<const assumptions::DynamicLapse>> dynamicOn(std::string tenor) {
    auto d = std::make_shared<assumptions::DynamicLapse>();
    d->Market = {.Tenor = std::move(tenor), .Scalar = 1};
    return fixedRules<std::shared_ptr<const assumptions::DynamicLapse>>("lapse.dynamic", {d});
  }
};

TEST_F(BasisScenarioChecks, DynamicLapseTenors) {
  Basis b;
  b.DynamicLapse = dynamicOn("10y");
  EXPECT_EQ(msg(b.validate()), "");  // no account-value family block: nothing to read

  b.AccountValue = AccountValue{};
  EXPECT_EQ(msg(b.validate()),
            "lapse.dynamic.market_rate reads a tenor, so give projection.scenarios.interest (or the deprecated "
            "account_value.interest_scenarios)");

  scenarios::InterestRatesPtr set = rates();
  b.AccountValue->Contract.InterestRates = set;
  EXPECT_EQ(msg(b.validate()), "lapse.dynamic.market_rate: tenor 10y is not in " + set->LayoutFile);
  b.DynamicLapse = dynamicOn("5y");
  EXPECT_EQ(msg(b.validate()), "");
}

TEST_F(BasisScenarioChecks, DynamicLapseNeedsAFixedStrategy) {
  Basis b;
  b.FixedIndexedAnnuity = FixedIndexedAnnuity{.Strategies = {{.Method = "point_to_point"}}};
  b.FixedIndexedAnnuity->Contract.InterestRates = rates();
  b.DynamicLapse = dynamicOn("5y");
  EXPECT_EQ(msg(b.validate()),
            "lapse.dynamic compares the policy's fixed strategy's declared rate with the market rate, and "
            "fixed_indexed_annuity has no strategy with method fixed: add one (a policy holds it with a value of 0 or "
            "more), or remove lapse.dynamic");
  b.FixedIndexedAnnuity->Strategies.push_back({.Method = "fixed"});
  EXPECT_EQ(msg(b.validate()), "");
}

TEST_F(BasisScenarioChecks, LoanChecks) {
  const scenarios::RateSource onTenor{.Tenor = "10y", .Scalar = 1};
  scenarios::InterestRatesPtr set = rates();
  struct Case {
    std::string name;
    bool ownSet;
    bool ulSet;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"no scenarios", false, false,
       "policy_loans.charged_rate reads tenor 10y, so give projection.scenarios.interest (or the deprecated "
       "policy_loans.interest_scenarios)"},
      {"own only", true, false, ""},
      {"the line's", false, true, "policy_loans.charged_rate: tenor 10y is not in " + set->LayoutFile},
      {"both", true, true,
       "policy_loans.interest_scenarios: the line already reads " + set->LayoutFile +
           "; leave it out (a variable charged_rate reads that file)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Basis b;
    b.PolicyLoans = PolicyLoans{.ChargedRate = fixedRules<scenarios::RateSource>("policy_loans.charged_rate",
                                                                                {{.Rate = 0.05}, onTenor})};
    if (c.ownSet) b.PolicyLoans->InterestRates = set;
    b.UniversalLife = UniversalLife{};
    if (c.ulSet) b.UniversalLife->InterestRates = set;
    EXPECT_EQ(msg(b.validate()), c.want);
  }
}

TEST(BasisValidate, SecondaryGuaranteesAndCollateralNeedTheirBlocks) {
  Basis b;
  IndexedUniversalLife iul;
  iul.UL.SecondaryGuarantees = {{.Name = "ssg", .Loans = "reduce"}};
  iul.Indexed.Strategies = {{.Method = "point_to_point"}};
  b.IndexedUniversalLife = iul;
  EXPECT_EQ(msg(b.validate()),
            "indexed_universal_life.secondary_guarantees[0] (ssg).loans applies with a policy_loans block; the basis "
            "has none");
  b.PolicyLoans = PolicyLoans{.CollateralFrom = "fixed_first"};
  EXPECT_EQ(msg(b.validate()),
            "policy_loans.collateral_from fixed_first takes the loans' collateral from the fixed strategy first, and "
            "indexed_universal_life.strategies has no strategy with method fixed: add one, or use pro_rata");
}

TEST(BasisValidate, LoanCashValueWarnings) {
  Basis b;
  CashValueSpec fall{.Kind = "pct_of_face", .ByPolicyYear = {0.5, 0.8, 0}};
  CashValueSpec early{.Kind = "pct_of_face", .ByPolicyYear = {0.5, 0, 0}};
  CashValueSpec group{.Kind = "greatest_of", .Of = {std::make_shared<const CashValueSpec>(early), nullptr}};
  b.CashValues = fixedRules<CashValueSpec>("cash_values", {fall, group});
  EXPECT_TRUE(b.loanCashValueWarnings().empty());  // no loans, no warning

  b.PolicyLoans = PolicyLoans{};
  const std::string tail =
      ": policy loans on it overloan (overloan_lapse lapses every policy with a loan that year); give the year the "
      "value after the survival benefit";
  EXPECT_EQ(b.loanCashValueWarnings(),
            (std::vector<std::string>{"cash_values: a pct_of_face table falls to 0 at policy year 3 after year 2" + tail,
                                      "cash_values: a pct_of_face table falls to 0 at policy year 2 after year 1" + tail}));
}

}  // namespace
}  // namespace quorvelin::assumptions
