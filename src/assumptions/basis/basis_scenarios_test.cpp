#include <gtest/gtest.h>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/basis_test_inputs.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"
#include "testkit/temp_dir.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using basistest::fixedRules;
using yamlx::testutil::msg;

class BasisScenarios : public testkit::TempDirTest {
 protected:
  // A set named `name` of one scenario with `months` monthly rows, the
  // rate of month m being m / 1000 at tenor 1y and 10y alike.
  scenarios::InterestRatesPtr set(const std::string& name, int months = 12) {
    std::string data = "scenario,time,r1y,r10y\n";
    for (int m = 0; m < months; ++m) data += base::Sprintf("1,%d,%v,%v\n", m, m / 1000.0, m / 1000.0);
    write(name + ".csv", data);
    std::string layout = write(name + ".yaml", "file: {path: " + name +
                                                   ".csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
                                                   "tenors:\n  - {tenor: 1y, column: r1y}\n  - {tenor: 10y, column: r10y}\n");
    base::Result<scenarios::InterestRatesPtr> r = scenarios::LoadInterestRates(layout);
    EXPECT_TRUE(r) << msg(r.error());
    return r ? *r : nullptr;
  }
};

// The layout file of the set InterestScenarios finds, or "none".
std::string found(const Basis& b) {
  auto [rates, scenario] = b.InterestScenarios();
  return rates ? base::Sprintf("%s #%d", rates->LayoutFile, scenario) : "none";
}

TEST_F(BasisScenarios, InterestScenariosTakeTheBlocksInTheirOrder) {
  scenarios::InterestRatesPtr ul = set("ul"), av = set("av"), iul = set("iul"), div = set("div"), loans = set("loans");
  auto named = [](const scenarios::InterestRatesPtr& s, int n) { return s->LayoutFile + " #" + std::to_string(n); };

  Basis b;
  EXPECT_EQ(found(b), "none");

  // A universal life block without a set hides the account-value block's
  // set; the dividends block is skipped beside it, the loans are last.
  b.UniversalLife = UniversalLife{};
  b.AccountValue = AccountValue{};
  b.AccountValue->Contract.InterestRates = av;
  b.Dividends = Dividends{.InterestRates = div, .Scenario = 2};
  b.PolicyLoans = PolicyLoans{.InterestRates = loans, .Scenario = 3};
  EXPECT_EQ(found(b), named(loans, 3));
  b.IndexedUniversalLife = IndexedUniversalLife{};
  b.IndexedUniversalLife->UL.InterestRates = iul;
  EXPECT_EQ(found(b), named(iul, 0));
  b.UniversalLife->InterestRates = ul;
  b.UniversalLife->Scenario = 4;
  EXPECT_EQ(found(b), named(ul, 4));

  // Only dividends and loans, each with a set: the dividends'.
  Basis d;
  d.Dividends = Dividends{.InterestRates = div, .Scenario = 2};
  d.PolicyLoans = PolicyLoans{.InterestRates = loans, .Scenario = 3};
  EXPECT_EQ(found(d), named(div, 2));

  // The fixed indexed annuity counts only without an account-value block.
  Basis f;
  f.FixedIndexedAnnuity = FixedIndexedAnnuity{};
  f.FixedIndexedAnnuity->Contract.InterestRates = ul;
  EXPECT_EQ(found(f), named(ul, 0));
  f.AccountValue = AccountValue{};
  EXPECT_EQ(found(f), "none");
  EXPECT_TRUE(f.CreditingRules().empty());
}

TEST_F(BasisScenarios, ReadsScenarioOnlyWhenARateNamesATenor) {
  const scenarios::RateSource fixed{.Rate = 0.04, .Scalar = 1};
  const scenarios::RateSource tenor10{.Tenor = "10y", .Scalar = 1};
  Basis b;
  b.UniversalLife = UniversalLife{.InterestRates = set("ul")};
  b.UniversalLife->Crediting = fixedRules<AVCrediting>("universal_life.crediting", {{.Renewal = fixed}});
  b.UniversalLife->SecondaryGuarantees = {{.Name = "nlg", .CreditedRate = fixedRules<YearRates>("k", {{.Source = fixed}})}};
  EXPECT_FALSE(b.ReadsScenario());
  EXPECT_EQ(b.CreditingRules().size(), 1u);

  b.UniversalLife->Crediting =
      fixedRules<AVCrediting>("universal_life.crediting", {{.Renewal = fixed}, {.Renewal = tenor10}});
  EXPECT_TRUE(b.ReadsScenario());

  // Without the set nothing of the block reads a scenario.
  b.UniversalLife->InterestRates = nullptr;
  EXPECT_FALSE(b.ReadsScenario());

  // A guarantee's credited rate on a tenor reads one.
  b.UniversalLife->InterestRates = set("ul");
  b.UniversalLife->Crediting = {};
  b.UniversalLife->SecondaryGuarantees[0].CreditedRate = fixedRules<YearRates>("k", {{.Source = tenor10}});
  EXPECT_TRUE(b.ReadsScenario());
}

TEST_F(BasisScenarios, LoansTakeTheProjectionsScenariosWhenNoBlockReadsAny) {
  scenarios::InterestRatesPtr own = set("own"), projection = set("projection"), ul = set("ul");
  const LoadOptions fromProjection{.InterestRates = projection, .ScenarioFromProjection = true};

  Basis b;
  b.PolicyLoans = PolicyLoans{.InterestRates = own};
  settleLoanScenarios(b, fromProjection);
  EXPECT_EQ(b.PolicyLoans->InterestRates, projection);

  // A block that reads a set keeps the loans without one of their own.
  Basis withUL;
  withUL.UniversalLife = UniversalLife{.InterestRates = ul};
  withUL.PolicyLoans = PolicyLoans{.InterestRates = own};
  settleLoanScenarios(withUL, fromProjection);
  EXPECT_EQ(withUL.PolicyLoans->InterestRates, nullptr);

  // Without the projection's scenarios the loans keep their own.
  Basis kept;
  kept.PolicyLoans = PolicyLoans{.InterestRates = own};
  settleLoanScenarios(kept, LoadOptions{.InterestRates = projection});
  EXPECT_EQ(kept.PolicyLoans->InterestRates, own);
}

TEST_F(BasisScenarios, ShiftZeroIsTheSameBasis) {
  auto b = std::make_shared<const Basis>();
  EXPECT_EQ(ShiftScenarios(b, 0), b);
  EXPECT_EQ(ShiftScenarios(b, -3), b);
}

TEST_F(BasisScenarios, ShiftKeepsRowsSharedAndSetsSharedBetweenBlocks) {
  scenarios::InterestRatesPtr rates = set("r", 12);  // months 0 to 11
  Basis b;
  b.UniversalLife = UniversalLife{.InterestRates = rates, .Scenario = 1};
  b.PolicyLoans = PolicyLoans{.InterestRates = rates, .Scenario = 1};
  b.LapseScalar = fixedRules<double>("lapse.scalar", {1.1});
  auto original = std::make_shared<const Basis>(b);

  std::shared_ptr<const Basis> late = ShiftScenarios(original, 24);
  ASSERT_NE(late, original);
  ASSERT_NE(late->UniversalLife->InterestRates, rates);
  EXPECT_EQ(late->UniversalLife->InterestRates, late->PolicyLoans->InterestRates);
  const scenarios::Scenario& s = late->UniversalLife->InterestRates->Scenarios.at(0);
  EXPECT_EQ(s.LastMonth(), 0);  // only the last row is kept
  EXPECT_EQ(s.Rate(0, 0), 0.011);
  EXPECT_EQ(s.Row(0).data(), rates->Scenarios.at(0).Row(11).data());  // the row itself, not a copy
  EXPECT_EQ(s.Number, 1);

  std::shared_ptr<const Basis> five = ShiftScenarios(original, 5);
  EXPECT_EQ(five->UniversalLife->InterestRates->Rate(1, 0, 0), 0.005);
  // The original is untouched and the other inputs are shared.
  EXPECT_EQ(original->UniversalLife->InterestRates, rates);
  EXPECT_EQ(five->LapseScalar.rules, original->LapseScalar.rules);
}

TEST(BasisIndexNames, NamedBlocksOnlyEachOnceSorted) {
  auto strategies = [](std::vector<std::string> indices) {
    FixedIndexedAnnuity block;
    for (std::string& i : indices) block.Strategies.push_back({.Name = "s" + i, .Method = "point_to_point", .IndexName = i});
    return block;
  };
  Basis b;
  b.FixedIndexedAnnuity = strategies({"SPX", "", "NDX", "SPX"});
  b.IndexedUniversalLife = IndexedUniversalLife{};
  b.IndexedUniversalLife->Indexed = strategies({"RUT", "NDX"});
  struct testCase {
    std::vector<std::string> blocks;
    std::vector<std::string> want;
  };
  const testCase cases[] = {
      {{"lapse", "fixed_indexed_annuity"}, {"NDX", "SPX"}},
      {{"indexed_universal_life"}, {"NDX", "RUT"}},
      {{"fixed_indexed_annuity", "indexed_universal_life"}, {"NDX", "RUT", "SPX"}},
      {{"account_value", "lapse"}, {}},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.blocks.back());
    EXPECT_EQ(b.IndexNames(c.blocks), c.want);
  }
  EXPECT_TRUE(Basis{}.IndexNames({"fixed_indexed_annuity", "indexed_universal_life"}).empty());
}

}  // namespace
}  // namespace quorvelin::assumptions
