#include "financials/financials.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::financials {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;

using FinancialsTest = testkit::TempDirTest;

TEST_F(FinancialsTest, LoadsAndRefuses) {
  struct Case {
    const char* yaml;
    const char* err;  // "": loads
  } cases[] = {
      {"nier: 0.5\ninitial_surplus: 0\n", ""},
      {"nier: -0.99\ninitial_surplus: 0\n", ""},
      {"nier: -1\ninitial_surplus: 0\n", "nier = -1 looks wrong (use a decimal, e.g. 0.05)"},
      {"nier: 0.51\ninitial_surplus: 0\n", "nier = 0.51 looks wrong (use a decimal, e.g. 0.05)"},
      {"initial_surplus: 0\n", "missing required key \"nier\""},
      {"nier: 0.04\nnier_by_line: {b: 0.6, a: -2}\ninitial_surplus: 0\n",
       "nier_by_line.a = -2 looks wrong (use a decimal, e.g. 0.05)\n"
       "nier_by_line.b = 0.6 looks wrong (use a decimal, e.g. 0.05)"},
      {"nier: 0.04\ninitial_surplus: 0\ntax: {rate: 1}\n", "tax.rate = 1 looks wrong (use a decimal, e.g. 0.21)"},
      {"nier: 0.04\ninitial_surplus: 0\ntax: {rate: 0.99, tax_reserve_factor: 0}\n", ""},
      {"nier: 0.04\ninitial_surplus: 0\ntax: {tax_reserve_factor: 1.01}\n",
       "tax.tax_reserve_factor = 1.01 looks wrong (the tax reserve as a share of the reserve, e.g. 0.9281)"},
      {"nier: 0.04\ninitial_surplus: 0\nassets: a.yaml\nopening_assets: {scale_to: liabilities}\n",
       "\"assets\" is for investment_income: asset_portfolio; remove it or switch\n"
       "\"opening_assets\" is for investment_income: asset_portfolio; remove it or switch"},
      {"nier: 0.04\ninitial_surplus: {}\n",
       "[2:18] initial_surplus: the map names no entity: give a number, or a number per entity"},
      {"nier: 0.04\ninitial_surplus: {\" \": 1}\n", "[2:18] initial_surplus: an entity name is blank"},
      {"nier: 0.04\ninitial_surplus: [1]\n",
       "[2:18] initial_surplus: give a number, or a number per entity ({entity: amount})"},
      {"investment_income: \" Asset_Portfolio \"\nnier: 0.04\nnier_by_line: {a: 0.01}\ninitial_surplus: 0\n",
       "\"nier\" is for investment_income: nier; remove it or switch\n"
       "\"nier_by_line\" is for investment_income: nier: new money for new sales under an asset portfolio is a "
       "reinvestment strategy question, not yet supported"},
      {"investment_income: asset_portfolio\nnier: 0.04\nstatement_units: dozens\n",
       "\"nier\" is for investment_income: nier; remove it or switch\n"
       "missing required key \"initial_surplus\"\n"
       "statement_units \"dozens\" must be thousands, units or millions"},
      {"nier: 0.04\ninitial_surplus: 0\npolicy_loans: cash\n",
       "policy_loans \"cash\" must be liability_offset or asset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const std::string path = write("fin.yaml", c.yaml);
    auto got = LoadConfigWith(path, nullptr, false, nullptr, nullptr);
    if (*c.err == 0) {
      EXPECT_THAT(got, IsOk());
    } else {
      EXPECT_THAT(got, HasMessage(path + ": " + c.err));
    }
  }
}

TEST_F(FinancialsTest, DefaultsAndReadings) {
  auto got = LoadConfigWith(write("fin.yaml", "nier: 0.04\ninitial_surplus: 0\n"), nullptr, false, nullptr, nullptr);
  ASSERT_THAT(got, IsOk());
  const Config& c = **got;
  EXPECT_EQ(c.InvestmentIncome, "nier");
  EXPECT_EQ(c.TaxRate, 0);
  EXPECT_EQ(c.TaxReserveFactor, 1);
  EXPECT_EQ(c.PolicyLoans, "liability_offset");
  EXPECT_EQ(c.StatementUnits, "thousands");
  EXPECT_TRUE(c.Warnings.empty());
  EXPECT_EQ(c.TaxBasis(), "");
  EXPECT_THAT(c.CheckLoans(), IsOk());

  got = LoadConfigWith(write("fin.yaml",
                             "nier: 0.045\nnier_by_line: {term: 0.0525}\ninitial_surplus: {b: 2, a: 1}\n"
                             "tax: {rate: 0.21, tax_reserve_factor: 0.9281}\ncompany_name: \" Acme \"\n"
                             "label: {product: x}\n"),
                       nullptr, false, nullptr, nullptr);
  ASSERT_THAT(got, IsOk());
  std::shared_ptr<const Config> cfg = *got;
  EXPECT_EQ(cfg->IncomeBasis(), "NIER 4.50%; term 5.25%");
  EXPECT_EQ(cfg->TaxBasis(), "income tax 21.00%, tax reserve 92.81% of the reserves");
  EXPECT_EQ(cfg->InitialSurplus, 3);
  EXPECT_EQ(cfg->InitialSurplusByEntity, (std::map<std::string, double>{{"a", 1}, {"b", 2}}));
  EXPECT_EQ(cfg->CompanyName, "Acme");
  ASSERT_EQ(cfg->Warnings.size(), 1u);
  EXPECT_THAT(cfg->Warnings[0], HasSubstr("\"label\" is no longer used"));

  EXPECT_EQ(cfg->ForLine("whole_life"), cfg);  // no copy for a line without its own rate
  std::shared_ptr<const Config> term = cfg->ForLine("term");
  EXPECT_EQ(term->NIER, 0.0525);
  EXPECT_TRUE(term->NIERByLine.empty());
  EXPECT_TRUE(cfg->OwnRate({"a", "term"}));
  EXPECT_FALSE(cfg->OwnRate({"a"}));
  EXPECT_TRUE(cfg->ForLineFolder()->LineFolder);
  EXPECT_FALSE(cfg->LineFolder);
  base::Result<std::vector<double>> rates = cfg->EarnedRates(3);
  ASSERT_THAT(rates, IsOk());
  EXPECT_EQ(*rates, (std::vector<double>{0.045, 0.045, 0.045}));

  EXPECT_THAT(cfg->CheckLines({"term"}), IsOk());
  EXPECT_THAT(cfg->CheckLines({"a", "b"}),
              HasMessage(cfg->SourceFile + ": nier_by_line names term, not a line of the projection (lines a, b)"));
}

// The asset side answered by a fake, to show how the financials use it.
AssetLoading fakeAssets(std::string scaleTo) {
  AssetLoading f;
  f.LoadConfigWith = [scaleTo](const std::string& path, const AssetRequest&, const PoolSpec*) {
    auto a = std::make_shared<AssetConfig>();
    a->Path = path;
    a->ScaleTo = scaleTo;
    a->Warnings = {"w1"};
    a->HoldingsFile = "h.csv";
    a->Holdings = 12;
    a->HoldingsSHA256 = "0123456789abcdef";
    return base::Result<std::shared_ptr<const AssetConfig>>(a);
  };
  f.LoadPool = [](const PoolSpec& spec, const AssetRequest&) {
    auto a = std::make_shared<AssetConfig>();
    a->Path = spec.Source;
    a->ValuationDate = *base::Date::FromYMD(2024, 12, 31);
    a->Warnings = {"w2"};
    return base::Result<std::shared_ptr<const AssetConfig>>(a);
  };
  f.Scenario = [](const std::shared_ptr<const AssetConfig>& a, int64_t n) {
    if (n == 1) return base::Result<std::shared_ptr<const AssetConfig>>(a);
    if (n == 9) return base::Result<std::shared_ptr<const AssetConfig>>(base::New("no scenario 9"));
    return base::Result<std::shared_ptr<const AssetConfig>>(std::make_shared<AssetConfig>(*a));
  };
  return f;
}

TEST_F(FinancialsTest, AssetPortfolio) {
  const std::string pooled = write("pool.yaml", "investment_income: asset_portfolio\ninitial_surplus: 0\n");
  // The pages' check: no pool, no assets, no error.
  auto got = LoadConfigWith(pooled, nullptr, false, nullptr, nullptr);
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ((*got)->Assets, nullptr);
  EXPECT_EQ((*got)->IncomeBasis(), "asset portfolio (the projection's pool)");
  EXPECT_THAT((*got)->EarnedRates(2),
              HasMessage("on asset_portfolio financials the earned rate is the asset pool's, solved over the run, "
                         "not given by the financials"));
  EXPECT_THAT((*got)->CheckLoans(), HasMessage(HasSubstr(": policy loans are not yet supported")));

  PoolSpec none;
  none.Source = "p.yaml";
  EXPECT_THAT(LoadConfigWith(pooled, nullptr, false, nullptr, &none),
              HasMessage(pooled + ": investment income is asset_portfolio but this projection selects no portfolios"));

  PoolSpec spec = none;
  spec.Portfolios.emplace_back();
  spec.Portfolios.back().Name = "core";
  // This version reads no holdings: the pool is refused, naming the projection.
  EXPECT_THAT(LoadConfigWith(pooled, nullptr, false, nullptr, &spec),
              HasMessage(pooled + ": assets: p.yaml: this version does not read asset portfolios yet"));

  got = LoadConfigWith(pooled, nullptr, false, nullptr, &spec, fakeAssets("none"));
  ASSERT_THAT(got, IsOk());
  std::shared_ptr<const Config> cfg = *got;
  EXPECT_EQ(cfg->Warnings, std::vector<std::string>{"assets: w2"});
  EXPECT_THAT(cfg->CheckValuationDate(*base::Date::FromYMD(2024, 12, 31)), IsOk());
  EXPECT_THAT(cfg->CheckValuationDate(*base::Date::FromYMD(2025, 1, 31)),
              HasMessage("p.yaml: asset valuation_date 2024-12-31 differs from the projection valuation date "
                         "2025-01-31"));
  const AssetLoading fake = fakeAssets("none");
  base::Outcome<std::shared_ptr<const Config>> same = cfg->ForScenario(1, fake);
  EXPECT_EQ(*same, cfg);
  base::Outcome<std::shared_ptr<const Config>> other = cfg->ForScenario(2, fake);
  ASSERT_TRUE(other.ok());
  EXPECT_NE(*other, cfg);
  base::Outcome<std::shared_ptr<const Config>> failed = cfg->ForScenario(9, fake);
  EXPECT_THAT(failed.error(), HasMessage("no scenario 9"));
  EXPECT_EQ(*failed, cfg);
}

TEST_F(FinancialsTest, LegacyAssetFile) {
  const std::string legacy = write(
      "m/fin.yaml", "investment_income: asset_portfolio\ninitial_surplus: 0\nassets: a.yaml\n"
                    "opening_assets: {scale_to: liabilities}\n");
  EXPECT_THAT(LoadConfigWith(legacy, nullptr, false, nullptr, nullptr),
              HasMessage(HasSubstr("m/a.yaml: this version does not read asset files yet")));

  auto got = LoadConfigWith(legacy, nullptr, false, nullptr, nullptr, fakeAssets("none"));
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ((*got)->Assets->ScaleTo, "liabilities");
  ASSERT_EQ((*got)->Warnings.size(), 2u);
  EXPECT_THAT((*got)->Warnings[0], HasSubstr("\"assets\" (a legacy asset file) is deprecated"));
  EXPECT_EQ((*got)->Warnings[1], "assets " + path("m/a.yaml") + ": w1");
  EXPECT_EQ((*got)->IncomeBasis(), "asset portfolio h.csv (12 bonds, sha256 0123456789ab)");

  EXPECT_THAT(LoadConfigWith(legacy, nullptr, false, nullptr, nullptr, fakeAssets("liabilities_plus_surplus")),
              HasMessage(HasSubstr("\"opening_assets\" is liabilities here and liabilities_plus_surplus in the asset "
                                   "file " +
                                   path("m/a.yaml") + ": give it in one place")));

  const std::string v3 = write("m/fin3.yaml",
                               "format_version: 3\ninvestment_income: asset_portfolio\ninitial_surplus: 0\n"
                               "assets: a.yaml\n");
  EXPECT_THAT(LoadConfigWith(v3, nullptr, false, nullptr, nullptr, fakeAssets("none")),
              HasMessage(HasSubstr("\"assets\" is not read at format_version 3: a projection selects")));
}

}  // namespace
}  // namespace quorvelin::financials
