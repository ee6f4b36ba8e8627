#include "runner/pool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/basis_test_inputs.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

class PoolTest : public testkit::TempDirTest {
 protected:
  projection::AssetPortfolio portfolio(std::string name, std::vector<std::string> files) {
    projection::AssetPortfolio p;
    p.Name = std::move(name);
    if (files.empty()) return p;
    projection::AssetClass c;
    c.Name = "bonds";
    c.File = files[0];
    for (size_t i = 1; i < files.size(); ++i) c.Cashflows.push_back({files[i], "l.yaml"});
    p.Classes.push_back(c);
    return p;
  }
  projection::Settings settings() {
    projection::Settings s;
    s.SourceFile = "/m/projection.yaml";
    const std::string h = write("h.csv", "x\n");
    s.Portfolios = {portfolio("a", {h}), portfolio("b", {h}), portfolio("c", {h, path("gone.csv")}),
                    portfolio("d", {})};
    s.Strategies = {{"Growth", "/m/growth.yaml"}};
    return s;
  }
};

TEST_F(PoolTest, NamedAndCompletePortfolios) {
  const projection::Settings s = settings();
  Options o;
  o.Portfolios = " b , a,b";
  base::Result<PoolSelection> got = selectPool(o, s);
  ASSERT_THAT(got, IsOk());
  ASSERT_NE(got->spec, nullptr);
  ASSERT_EQ(got->spec->Portfolios.size(), 2u);
  EXPECT_EQ(got->spec->Portfolios[0].Name, "a");
  EXPECT_EQ(got->spec->Portfolios[1].Name, "b");
  EXPECT_TRUE(got->notes.empty());

  o.Portfolios = "";
  got = selectPool(o, s);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->spec->Portfolios.size(), 2u);
  EXPECT_EQ(got->notes, (std::vector<std::string>{"portfolio c is left out: its file " + path("gone.csv") +
                                                      " is missing",
                                                  "portfolio d is left out: it has no asset class"}));

  struct Case {
    const char* portfolios;
    const char* strategy;
    std::string err;
  } cases[] = {
      {"a,", "", "portfolios: no asset portfolio \"\" in the model /m/projection.yaml (asset_portfolios)"},
      {"c", "", "portfolios: portfolio c is incomplete: its file " + path("gone.csv") + " is missing"},
      {"a", "growth", "strategy: no asset strategy \"growth\" in the model /m/projection.yaml (asset_strategies: "
                      "Growth)"},
      {"a", " NONE ", ""},
      {"a", "Growth", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.portfolios + std::string("/") + c.strategy);
    o.Portfolios = c.portfolios;
    o.Strategy = c.strategy;
    got = selectPool(o, s);
    if (c.err.empty()) EXPECT_THAT(got, IsOk());
    else EXPECT_THAT(got, HasMessage(c.err));
  }
}

TEST_F(PoolTest, NamesAndStrategiesWithoutPortfolios) {
  projection::Settings s = settings();
  s.Portfolios.push_back(portfolio("Corporate", {}));
  EXPECT_THAT(selectPool(Options{}, s),
              HasMessage("/m/projection.yaml: asset portfolio name \"Corporate\" is an asset class (treasury, agency, "
                         "municipal, corporate, private, mbs, mortgage, cmbs, clo, abs, private_credit, other), and "
                         "both name output columns: rename the portfolio"));
  s.Portfolios = {portfolio("d", {})};
  s.Strategies.clear();
  Options o;
  o.Strategy = "x";
  EXPECT_THAT(selectPool(o, s), HasMessage("strategy: no asset strategy \"x\" in the model /m/projection.yaml "
                                           "(asset_strategies: none)"));
  base::Result<PoolSelection> got = selectPool(Options{}, s);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(got->spec, nullptr);
  for (const char* n : {"all", "Total", "REINVESTMENT", "Private_Credit"}) EXPECT_TRUE(ReservedPortfolioName(n)) << n;
  EXPECT_FALSE(ReservedPortfolioName("corporates"));
}

TEST(PortfolioSource, WhatAPoolReadingLineNeeds) {
  const assumptions::Basis b;
  const std::string what = "a crediting earned_rate on asset_portfolio financials reads the asset pool's earned rate";
  EXPECT_THAT(checkPortfolioSource(nullptr, b),
              HasMessage(what + ", so give financials with investment_income: asset_portfolio (not -financials none)"));
  financials::Config fin;
  fin.InvestmentIncome = "asset_portfolio";
  EXPECT_THAT(checkPortfolioSource(&fin, b),
              HasMessage(what + ", but the projection has no asset pool: name its holdings in asset_portfolios"));
  fin.Assets = std::make_shared<financials::AssetConfig>();
  EXPECT_THAT(checkPortfolioSource(&fin, b), IsOk());
  fin.InvestmentIncome = "nier";
  EXPECT_THAT(checkPortfolioSource(&fin, b),
              HasMessage(what + ", but the financials' investment_income is nier: use asset_portfolio, on the "
                                "projection's asset pool"));
  // Without crediting, nothing reads the pool and nothing is refused.
  EXPECT_FALSE(readsPool(b, &fin));
  EXPECT_THAT(checkEarnedIncome(&fin, b), IsOk());
}

TEST(EarnedIncome, GrossCreditingNeedsAssetPortfolioIncome) {
  // An account-value basis whose crediting reads the pool's earned rate in
  // one of its rates, gross or net.
  auto crediting = [](bool gross, scenarios::RateSource assumptions::AVCrediting::*rate) {
    assumptions::AVCrediting c;
    c.*rate = scenarios::RateSource{.Portfolio = true, .Gross = gross};
    assumptions::Basis b;
    b.AccountValue = assumptions::AccountValue{};
    b.AccountValue->Crediting = assumptions::basistest::fixedRules<assumptions::AVCrediting>(
        "account_value.crediting", {assumptions::AVCrediting{}, c});
    return b;
  };
  financials::Config nier;
  nier.InvestmentIncome = "nier";
  financials::Config pool;
  pool.InvestmentIncome = "asset_portfolio";
  const std::string refused =
      "crediting earned_rate income gross: the financials' investment_income is nier, one given rate with no net and "
      "gross to choose between; remove income, or use asset_portfolio";
  for (auto rate : {&assumptions::AVCrediting::Stub, &assumptions::AVCrediting::Issue,
                    &assumptions::AVCrediting::Renewal}) {
    EXPECT_THAT(checkEarnedIncome(&nier, crediting(true, rate)), HasMessage(refused));
    EXPECT_THAT(checkEarnedIncome(&nier, crediting(false, rate)), IsOk());
    EXPECT_THAT(checkEarnedIncome(&pool, crediting(true, rate)), IsOk());
    EXPECT_THAT(checkEarnedIncome(nullptr, crediting(true, rate)), IsOk());
  }
}

}  // namespace
}  // namespace quorvelin::runner
