#include "runner/run_scenarios.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/basis_test_inputs.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"
#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;

// A set of `count` interest-rate scenarios whose layout and data hash to
// `layoutSHA` and `dataSHA`.
std::shared_ptr<scenarios::InterestRates> rateSet(int count, std::string file, std::string layoutSHA = "L",
                                                  std::string dataSHA = "D") {
  auto s = std::make_shared<scenarios::InterestRates>();
  s->Scenarios.resize(static_cast<size_t>(count));
  s->LayoutFile = std::move(file);
  s->LayoutSHA256 = std::move(layoutSHA);
  s->DataSHA256 = std::move(dataSHA);
  return s;
}

// How a test line reads scenarios.
struct lineSpec {
  std::string name{};
  std::shared_ptr<const scenarios::InterestRates> rates{};  // the account-value block's set
  bool fromProjection = true;
  bool tenorCrediting = false;  // the crediting's stub rate follows a tenor
  int indexCount = 0;           // index-level scenarios the block reads (0: none)
};

std::unique_ptr<preparedLine> line(const lineSpec& s) {
  assumptions::Basis b;
  b.ScenariosFromProjection = s.fromProjection;
  if (s.indexCount > 0) {
    auto levels = std::make_shared<scenarios::IndexLevels>();
    levels->Scenarios.resize(static_cast<size_t>(s.indexCount));
    levels->LayoutFile = "index.yaml";
    b.FixedIndexedAnnuity = assumptions::FixedIndexedAnnuity{};
    b.FixedIndexedAnnuity->IndexLevels = levels;
  } else {
    b.AccountValue = assumptions::AccountValue{};
    b.AccountValue->Contract.InterestRates = s.rates;
    assumptions::AVCrediting c;
    if (s.tenorCrediting) c.Stub.Tenor = "10y";
    b.AccountValue->Crediting = assumptions::basistest::fixedRules<assumptions::AVCrediting>("crediting", {c});
  }
  auto basis = std::make_shared<const assumptions::Basis>(std::move(b));
  engine::Config cfg;
  cfg.HorizonMonths = 12;
  cfg.Product = "fda";
  base::Result<engine::Engine> e = engine::NewEngine(basis, cfg);
  EXPECT_THAT(e, IsOk());
  auto pl = std::make_unique<preparedLine>();
  pl->line.Name = s.name;
  pl->basis = basis;
  pl->engine = std::make_shared<engine::Engine>(std::move(*e));
  return pl;
}

TEST(RunScenarios, ParseScenarios) {
  base::Result<scenarios::ScenarioList> all = parseScenarios(" ALL ");
  ASSERT_THAT(all, IsOk());
  EXPECT_TRUE(all->All);
  base::Result<scenarios::ScenarioList> nums = parseScenarios("1-3,7,2");
  ASSERT_THAT(nums, IsOk());
  EXPECT_THAT(nums->Numbers, ElementsAre(1, 2, 3, 7));
  EXPECT_THAT(parseScenarios("5-3"), HasMessage("scenarios: range 5-3 runs backwards"));
  EXPECT_THAT(parseScenarios("0"),
              HasMessage("scenarios: \"0\" must be a scenario number (1 or more), a range such as 1-3, or all"));
}

TEST(RunScenarios, ReadsScenarios) {
  auto rates = rateSet(10, "rates.yaml");
  reinsurance::Treaties modcoTenor, modcoFixed;
  modcoTenor.Treaties.push_back({.Name = "T1", .Form = "modco", .Reinsurer = "R", .ModcoRate = {.Tenor = "5y"}});
  modcoFixed.Treaties.push_back({.Name = "T1", .Form = "modco", .Reinsurer = "R", .ModcoRate = {.Rate = 0.04}});
  reinsurance::Treaties coinsTenor;
  coinsTenor.Treaties.push_back({.Name = "T1", .Form = "coinsurance", .Reinsurer = "R", .ModcoRate = {.Tenor = "5y"}});
  struct testCase {
    const char* name;
    lineSpec spec;
    const reinsurance::Treaties* treaties;
    bool reads;
  };
  const testCase cases[] = {
      {"index-level scenarios", {.name = "a", .indexCount = 5}, nullptr, true},
      {"its own set, no input on a tenor", {.name = "a", .rates = rates, .fromProjection = false}, nullptr, true},
      {"its own basis without a set", {.name = "a", .fromProjection = false}, nullptr, false},
      {"the projection's set, unread", {.name = "a", .rates = rates}, nullptr, false},
      {"the projection's set, crediting on a tenor", {.name = "a", .rates = rates, .tenorCrediting = true}, nullptr,
       true},
      {"no set, crediting on a tenor", {.name = "a", .tenorCrediting = true}, nullptr, false},
      {"a modco treaty on a market tenor", {.name = "a", .rates = rates}, &modcoTenor, true},
      {"a modco treaty at a fixed rate", {.name = "a", .rates = rates}, &modcoFixed, false},
      {"a coinsurance treaty's tenor is not read", {.name = "a", .rates = rates}, &coinsTenor, false},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readsScenarios(*line(c.spec), c.treaties), c.reads);
  }
}

TEST(RunScenarios, ScenarioList) {
  auto r100 = rateSet(100, "r100.yaml");
  auto r50 = rateSet(50, "r50.yaml");
  auto r60 = rateSet(60, "r60.yaml");
  auto a100 = line({.name = "a", .rates = r100, .tenorCrediting = true});
  auto b100 = line({.name = "b", .rates = r100, .tenorCrediting = true});
  auto b50 = line({.name = "b", .rates = r50, .tenorCrediting = true});
  auto c60 = line({.name = "c", .rates = r60, .tenorCrediting = true});
  auto quiet = line({.name = "q", .rates = r100});
  projection::Settings none;
  projection::Settings run;
  run.ScenarioRun = "all";
  run.InterestRates = rateSet(1000, "goes.yaml");

  auto list = [&](std::string_view spec, std::vector<const preparedLine*> lines, const projection::Settings& s) {
    return scenarioList(spec, lines, s, nullptr);
  };
  base::Result<std::vector<int64_t>> all = list(" All ", {a100.get(), quiet.get(), b100.get()}, none);
  ASSERT_THAT(all, IsOk());
  EXPECT_EQ(all->size(), 100u);
  EXPECT_EQ(all->back(), 100);
  EXPECT_THAT(list("all", {a100.get(), b50.get()}, none),
              HasMessage("scenarios: all is ambiguous: line a has 100 scenarios and line b has 50; give the numbers "
                         "to run"));
  base::Result<std::vector<int64_t>> nums = list("1-3,7,2", {a100.get()}, none);
  ASSERT_THAT(nums, IsOk());
  EXPECT_THAT(*nums, ElementsAre(1, 2, 3, 7));
  EXPECT_THAT(list("1-60", {b50.get(), c60.get()}, none),
              HasMessage("line b: scenario 60 is not in r50.yaml (it has 50)"));
  EXPECT_THAT(list("1-60", {b50.get(), quiet.get(), line({.name = "d", .rates = r50, .tenorCrediting = true}).get()},
                   none),
              HasMessage("line b: scenario 60 is not in r50.yaml (it has 50)\n"
                         "line d: scenario 60 is not in r50.yaml (it has 50)"));
  const std::string noneRead =
      "scenarios: no line in this run reads the interest rate scenarios, so every scenario would give the same "
      "results; leave scenarios blank";
  EXPECT_THAT(list("1", {quiet.get()}, none), HasMessage(noneRead));
  EXPECT_THAT(list("x", {a100.get()}, none),
              HasMessage("scenarios: \"x\" must be a scenario number (1 or more), a range such as 1-3, or all"));

  // The projection's own scenario run: no line is examined.
  base::Result<std::vector<int64_t>> goes = list("all", {quiet.get()}, run);
  ASSERT_THAT(goes, IsOk());
  EXPECT_EQ(goes->size(), 1000u);
  EXPECT_THAT(list("1001", {}, run), HasMessage("scenarios: scenario 1001 is not in goes.yaml (it has 1000)"));

  // A line that reads scenarios only through a modco treaty on a tenor.
  auto treaties = std::make_shared<std::map<std::string, TreatySetPtr>>();
  auto set = std::make_shared<reinsurance::Treaties>();
  set->Treaties.push_back({.Name = "T1", .Form = "modco", .Reinsurer = "R", .ModcoRate = {.Tenor = "5y"}});
  (*treaties)["q"] = set;
  base::Result<std::vector<int64_t>> ceded = scenarioList("2", {quiet.get()}, none, treaties);
  ASSERT_THAT(ceded, IsOk());
  EXPECT_THAT(*ceded, ElementsAre(2));
}

TEST(RunScenarios, CheckAssetScenarios) {
  auto pool = rateSet(10, "pool_rates.yaml", "L", "D");
  auto same = line({.name = "same", .rates = rateSet(10, "copy.yaml", "L", "D")});
  auto otherData = line({.name = "b_other", .rates = rateSet(10, "rates.yaml", "L", "D2")});
  auto otherLayout = line({.name = "a_other", .rates = rateSet(10, "mine.yaml", "L2", "D")});
  auto noSet = line({.name = "plain"});
  const std::map<std::string, const preparedLine*> lines = {{"same", same.get()},
                                                            {"b_other", otherData.get()},
                                                            {"a_other", otherLayout.get()},
                                                            {"plain", noSet.get()}};
  financials::Config fin;
  fin.InvestmentIncome = "asset_portfolio";
  auto assets = std::make_shared<financials::AssetConfig>();
  assets->InterestRates = pool;
  assets->SourceFile = "projection.yaml";
  fin.Assets = assets;
  const std::string tail =
      ": scenario n would be a different rate path on each side, so point both at the same scenario file";
  EXPECT_THAT(checkAssetScenarios(fin, lines),
              HasMessage("line a_other reads the interest rate scenarios mine.yaml, but the asset portfolio "
                         "(projection.yaml) reads pool_rates.yaml" +
                         tail +
                         "\nline b_other reads the interest rate scenarios rates.yaml, but the asset portfolio "
                         "(projection.yaml) reads pool_rates.yaml" +
                         tail));

  financials::Config nier = fin;
  nier.InvestmentIncome = "nier";
  EXPECT_THAT(checkAssetScenarios(nier, lines), IsOk());
  auto unscenarioed = std::make_shared<financials::AssetConfig>();
  financials::Config noPoolSet = fin;
  noPoolSet.Assets = unscenarioed;
  EXPECT_THAT(checkAssetScenarios(noPoolSet, lines), IsOk());
}

}  // namespace
}  // namespace quorvelin::runner
