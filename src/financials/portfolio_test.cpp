#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "financials/statement.h"
#include "testkit/matchers.h"

namespace quorvelin::financials {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;

// An asset projection that earns a fixed income each month and records what
// it was asked.
class fakeAssetEngine : public assets::Engine {
 public:
  mutable std::atomic<int> projections{0};
  mutable std::vector<assets::Options> asked;
  double income = 3;

  base::Result<assets::Result> Project(const assets::Config& cfg, const assets::Options& opt) const override {
    ++projections;
    asked.push_back(opt);
    assets::Result r;
    const auto n = static_cast<size_t>(opt.Months);
    r.NetInvestmentIncome.assign(n, income);
    r.RecognisedGains.assign(n, 0);
    r.InvestmentExpenses.assign(n, 0.5);
    r.DefaultLosses.assign(n, 0.25);
    r.BookValue.assign(n, 0);
    r.AccruedInterest.assign(n, 0);
    r.Cash.assign(n, 0);
    r.MarketValue.assign(n, 0);
    for (const assets::Bond& b : cfg.Bonds) {
      r.OpeningBookValue += b.BookValue;
      r.OpeningAccruedInterest += b.AccruedInterest;
      for (size_t t = 0; t < n; ++t) r.BookValue[t] += b.BookValue;
    }
    r.OpeningCash = opt.OpeningCash;
    assets::Snapshot snap;
    snap.Holdings.push_back(assets::HoldingRow{});
    r.Snapshots.push_back(snap);
    return r;
  }
  assets::Config Scale(const assets::Config& cfg, double factor) const override {
    assets::Config c = cfg;
    for (assets::Bond& b : c.Bonds) {
      b.Par *= factor;
      b.BookValue *= factor;
      b.MarketValue *= factor;
      b.AccruedInterest *= factor;
    }
    c.OpeningScale = factor;
    c.Scaled = true;
    return c;
  }
};

std::shared_ptr<AssetConfig> holdings(std::vector<std::pair<double, double>> bookAndAccrued,
                                      std::string scaleTo = "none") {
  auto a = std::make_shared<AssetConfig>();
  a->Path = "assets.yaml";
  a->ScaleTo = std::move(scaleTo);
  for (auto [book, accrued] : bookAndAccrued)
    a->Bonds.push_back(assets::Bond{.ID = "b", .Par = book, .BookValue = book, .MarketValue = book,
                                    .AccruedInterest = accrued});
  return a;
}

Config portfolioConfig(std::shared_ptr<const AssetConfig> a, const std::shared_ptr<fakeAssetEngine>& engine) {
  Config c;
  c.InvestmentIncome = "asset_portfolio";
  c.PolicyLoans = "liability_offset";
  c.SourceFile = "financials.yaml";
  c.Assets = std::move(a);
  c.AssetEngine = engine;
  return c;
}

std::vector<base::Date> monthStarts(size_t n) {
  std::vector<base::Date> out;
  for (size_t t = 0; t < n; ++t)
    out.push_back(base::AddMonthsClamped(*base::ParseISODate("2024-01-01"), static_cast<int64_t>(t)));
  return out;
}

std::shared_ptr<engine::Aggregate> reserves(double r, size_t n = 12) {
  auto a = std::make_shared<engine::Aggregate>(engine::Aggregate::New(static_cast<int64_t>(n)));
  a->OpeningReserve = r;
  for (size_t t = 0; t < n; ++t) a->Reserves[t] = r;
  return a;
}

TEST(PortfolioIncome, TotalAndSegments) {
  auto pooled = [](std::shared_ptr<const AssetConfig> a, std::shared_ptr<const engine::Aggregate> l, bool surplus) {
    return Segment{.Name = "", .Assets = std::move(a), .Standalone = false, .OpeningCash = 0, .Account = "",
                   .Blocks = {}, .Liabilities = std::move(l), .Surplus = surplus, .SurplusAmount = 0};
  };
  auto account = [](const char* name, std::shared_ptr<const AssetConfig> a, double cash,
                    std::shared_ptr<const engine::Aggregate> l) {
    return Segment{.Name = name, .Assets = std::move(a), .Standalone = true, .OpeningCash = cash,
                   .Account = "funds withheld", .Blocks = {"term", "ul"}, .Liabilities = std::move(l),
                   .Surplus = false, .SurplusAmount = 0};
  };
  auto company = reserves(1000);
  struct Case {
    const char* what;
    std::function<void(Config&)> setup;
    const char* err;  // "": builds
    double openingCash;
    std::vector<std::string> notes;
    double openingAssets;
  } cases[] = {
      {"holdings short of liabilities and surplus", [](Config&) {}, "", 150,
       {"opening cash is 150.00, 15.0% of the opening liabilities 1000.00: the holdings do not match the liabilities "
        "(opening_assets.scale_to scales them)"},
       1050},
      {"scaled to liabilities and surplus",
       [](Config& c) { c.Assets = holdings({{850, 50}}, "liabilities_plus_surplus"); }, "", 0,
       {"opening assets scaled by 1.1666666667 (opening_assets.scale_to liabilities_plus_surplus): holdings 900.00 "
        "to 1050.00"},
       1050},
      {"nothing to scale", [](Config& c) { c.Assets = holdings({}, "liabilities"); },
       "financials.yaml: group ALL: asset portfolio: assets.yaml: opening_assets.scale_to liabilities: cannot scale "
       "holdings of 0.00 to 1000.00",
       0, {}, 0},
      {"negative cash without a borrowing rate", [](Config& c) { c.Assets = holdings({{1200, 0}}); },
       "financials.yaml: group ALL: asset portfolio: assets.yaml: opening cash is -150.00 (opening liabilities + "
       "initial_surplus \u2212 the holdings' book value and accrued interest): give cash.borrowing_rate (or "
       "cash.rate), or opening_assets.scale_to",
       0, {}, 0},
      {"one pooled segment", [&](Config& c) { c.Segments = {pooled(holdings({{850, 50}}, "liabilities"), company, true)}; },
       "", 50, {"opening assets scaled by 1.1111111111 (opening_assets.scale_to liabilities): holdings 900.00 to 1000.00"},
       1050},
      {"account short by 0.004",
       [&](Config& c) {
         c.Segments = {pooled(holdings({{50, 0}}), reserves(0), true),
                       account("fw", holdings({{999.996, 0}}), 0, reserves(1000))};
       },
       "", 0, {}, 1050 + (999.996 - 1000)},
      {"account short by 0.006",
       [&](Config& c) {
         c.Segments = {pooled(holdings({{50, 0}}), reserves(0), true),
                       account("fw", holdings({{999.994, 0}}), 0, reserves(1000))};
       },
       "", 0, {"term and ul (segment fw): funds withheld holds 999.99 against opening liabilities of 1000.00, short by 0.01"},
       1050 + (999.994 - 1000)},
      {"standalone with a scale word",
       [&](Config& c) { c.Segments = {account("fw", holdings({{1, 0}}, "liabilities"), 0, company)}; },
       "financials.yaml: group ALL: asset portfolio: segment fw is standalone: opening_assets.scale_to liabilities "
       "applies to pooled segments only; a standalone account is projected as it stands",
       0, {}, 0},
      {"surplus held by no segment",
       [&](Config& c) { c.Segments = {account("trust", holdings({{990, 0}}), 10, company)}; }, "",
       10, {"the initial surplus of 50.00 is held by no segment: every segment is a standalone account, so the "
            "company's opening assets are the accounts'"},
       1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = std::make_shared<fakeAssetEngine>();
    Config cfg = portfolioConfig(holdings({{880, 20}}), engine);
    c.setup(cfg);
    auto s = build(engine::TotalKey, *company, monthStarts(12), cfg, 50, 0.5, std::nullopt);
    if (*c.err != 0) {
      EXPECT_THAT(s, HasMessage(c.err));
      continue;
    }
    ASSERT_THAT(s, IsOk());
    ASSERT_GE(engine->asked.size(), 1u);
    if (cfg.Segments.size() < 2) {
      EXPECT_DOUBLE_EQ(engine->asked.back().OpeningCash, c.openingCash);
      EXPECT_FALSE(engine->asked.back().ByPortfolio);
    }
    EXPECT_TRUE(engine->asked.back().MarketValues);
    EXPECT_THAT(engine->asked.back().SnapshotMonths, ElementsAre(0, 12));
    EXPECT_EQ(s->Notes, c.notes);
    EXPECT_DOUBLE_EQ(s->OpeningAssets, c.openingAssets);
    ASSERT_NE(s->Portfolio, nullptr);
    EXPECT_EQ(s->InvestmentIncome[0], 3 * static_cast<double>(std::max<size_t>(cfg.Segments.size(), 1)));
    EXPECT_EQ(s->InvestmentExpenses[0], 0.5 * static_cast<double>(std::max<size_t>(cfg.Segments.size(), 1)));
    if (cfg.Segments.size() == 2) {
      EXPECT_TRUE(engine->asked.back().ByPortfolio);
      EXPECT_EQ(s->Portfolio->Snapshots[0].Holdings[1].Segment, "fw");
      EXPECT_EQ(s->Segments[1].Short > 0, c.notes.size() == 1);
    }
  }
}

TEST(PortfolioIncome, LinesShareOneStandaloneProjection) {
  auto engine = std::make_shared<fakeAssetEngine>();
  auto cfg = std::make_shared<Config>(portfolioConfig(holdings({{500, 0}}), engine));
  auto line = reserves(1000);
  std::vector<std::jthread> workers;
  std::vector<base::Result<Statement>> got(4, base::Result<Statement>(Statement{}));
  for (size_t i = 0; i < got.size(); ++i)
    workers.emplace_back([&, i] {
      std::shared_ptr<const Config> c = i % 2 == 0 ? cfg->ForLineFolder() : cfg;
      got[i] = build("term", *line, monthStarts(12), *c, 0, 0.5, std::nullopt);
    });
  workers.clear();
  EXPECT_EQ(engine->projections.load(), 1);
  EXPECT_TRUE(engine->asked[0].NoCashFloor && engine->asked[0].Unscaled);
  for (auto& s : got) {
    ASSERT_THAT(s, IsOk());
    // The earned rate 3 / 500 on the reserve of 1,000.
    EXPECT_DOUBLE_EQ(s->InvestmentIncome[0], 1000 * 3 / 500.0);
    EXPECT_EQ(s->Portfolio, nullptr);
  }
  // A zero earned-rate base earns nothing.
  auto empty = std::make_shared<Config>(portfolioConfig(holdings({}), std::make_shared<fakeAssetEngine>()));
  auto s = build("term", *line, monthStarts(12), *empty, 0, 0.5, std::nullopt);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->InvestmentIncome[0], 0);
}

TEST(PortfolioIncome, TaxPaidAtMonthEnd) {
  auto engine = std::make_shared<fakeAssetEngine>();
  Config cfg = portfolioConfig(holdings({{1000, 0}}), engine);
  auto agg = reserves(1000, 2);
  agg->Premiums[0] = 10;
  auto none = build(engine::TotalKey, *agg, monthStarts(2), cfg, 0, 0.5, std::nullopt);
  ASSERT_THAT(none, IsOk());
  EXPECT_FALSE(engine->asked.back().MonthEndCashFlow);
  cfg.TaxRate = 0.2;
  auto taxed = build(engine::TotalKey, *agg, monthStarts(2), cfg, 0, 0.5, std::nullopt);
  ASSERT_THAT(taxed, IsOk());
  ASSERT_TRUE(engine->asked.back().MonthEndCashFlow);
  assets::Result soFar;
  soFar.NetInvestmentIncome = {3, 3};
  soFar.RecognisedGains = {1, 0};
  EXPECT_DOUBLE_EQ(engine->asked.back().MonthEndCashFlow(0, soFar), -0.2 * (10 + 3 + 1));
}

TEST(PortfolioIncome, Amounts) {
  EXPECT_EQ(Amount(2'345'678), "2.3m");
  EXPECT_EQ(Amount(-1'500'000), "-1.5m");
  EXPECT_EQ(Amount(999'999.994), "999999.99");
  EXPECT_EQ(Amount(0.006), "0.01");
}

}  // namespace
}  // namespace quorvelin::financials
