#include "assumptions/blocks/minimum_cash_value.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "assumptions/varying/basis_test_inputs.h"

namespace quorvelin::assumptions {
namespace {

using basistest::columnRule;
using basistest::fixedRules;

TEST(MinimumCashValueTerms, UsesModel805) {
  const std::string tax = "account_value.contract.minimum_cash_value.premium_tax_pct";
  struct testCase {
    const char* name;
    std::function<void(MinimumCashValueTerms&)> set;
    bool uses;
  };
  const testCase cases[] = {
      {"nothing set", [](MinimumCashValueTerms&) {}, false},
      {"a plain minimum: premium share, rate and monthly fee",
       [](MinimumCashValueTerms& m) {
         m.PremiumPct = fixedRules<double>("premium_pct", {0.875});
         m.Rate = fixedRules<double>("rate", {0.01});
         m.AnnualFee = fixedRules<double>("annual_fee", {50});
       },
       false},
      {"a Model 805 rate", [](MinimumCashValueTerms& m) { m.Model805 = std::make_shared<Model805Rate>(); }, true},
      {"the fee at the start of the year", [](MinimumCashValueTerms& m) { m.FeeTiming = "start_of_year"; }, true},
      {"the fee at the end of the year", [](MinimumCashValueTerms& m) { m.FeeTiming = "end_of_year"; }, true},
      {"premium tax 0 in every rule",
       [&](MinimumCashValueTerms& m) { m.PremiumTaxPct = fixedRules<double>(tax, {0, 0}); }, false},
      {"premium tax above 0 in a later rule",
       [&](MinimumCashValueTerms& m) { m.PremiumTaxPct = fixedRules<double>(tax, {0, 0.02}); }, true},
      {"premium tax read from the in-force file",
       [&](MinimumCashValueTerms& m) { m.PremiumTaxPct = columnRule(tax, "premium_tax"); }, true},
      {"premium tax read from a table by age",
       [&](MinimumCashValueTerms& m) {
         m.PremiumTaxPct = fixedRules<double>(tax, {0});
         rule<double> byAge;
         byAge.ages = {0, 0, 0.02};
         auto rules = std::make_shared<std::vector<rule<double>>>(*m.PremiumTaxPct.rules);
         rules->push_back(byAge);
         m.PremiumTaxPct.rules = rules;
       },
       true},
      {"the present value test", [](MinimumCashValueTerms& m) { m.PresentValueTest = PVTestTerms{}; }, true},
      {"the maturity income", [](MinimumCashValueTerms& m) { m.MaturityIncome = MaturityIncomeTerms{}; }, true},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    MinimumCashValueTerms m;
    c.set(m);
    EXPECT_EQ(m.UsesModel805(), c.uses);
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
