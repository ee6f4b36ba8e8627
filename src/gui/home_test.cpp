#include "gui/home.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "gui/server.h"
#include "platform/json.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

lineForm line(std::string name, std::string inforce, std::string newBusiness = "", std::string salesOf = "") {
  lineForm l;
  l.Name = std::move(name);
  l.Product = "term";
  l.Inforce = std::move(inforce);
  l.NewBusiness = std::move(newBusiness);
  l.NewSalesOf = std::move(salesOf);
  return l;
}

TEST(Home, ProductModeTable) {
  const lineForm parent = line("term", "term.csv");
  const lineForm sales = line("term_nb", "", "nb.yaml", "term");
  const lineForm newOnly = line("nb", "", "nb.yaml");
  const lineForm both = line("mixed", "mixed.csv", "nb.yaml");
  struct modeCase {
    const lineForm* line{};
    std::vector<const lineForm*> linked{};
    std::vector<std::string> running{};
    std::string want{};
  };
  const std::vector<modeCase> cases = {
      {&parent, {&sales}, {"term"}, "inforce"},
      {&parent, {&sales}, {"term", "term_nb"}, "both"},
      {&parent, {&sales}, {"term_nb"}, "sales"},
      {&parent, {&sales}, {"other"}, ""},
      {&newOnly, {}, {"nb"}, "sales"},
      {&both, {}, {"mixed"}, "inforce"},
      {&parent, {}, {"term"}, "inforce"},
      {&parent, {}, {"other"}, ""},
  };
  for (const modeCase& c : cases) {
    SCOPED_TRACE(c.line->Name + " " + c.want);
    auto runs = [&](const std::string& n) { return std::ranges::find(c.running, n) != c.running.end(); };
    EXPECT_EQ(productMode(c.linked, runs, *c.line), c.want);
  }
}

TEST(Home, NewSalesLineShowsUnderItsParent) {
  const std::vector<lineForm> lines = {line("term", "term.csv"), line("term_nb", "", "nb.yaml", "term"),
                                       line("wl", "wl.csv")};
  const std::vector<homeProduct> got = homeProducts(lines, {"term_nb"});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, "term");
  EXPECT_EQ(got[0].mode, "sales");
  EXPECT_EQ(got[0].sales_lines, std::vector<std::string>{"term_nb"});
  EXPECT_EQ(homeProducts(lines, {}).size(), 2u);  // every line: term (both) and wl
}

TEST(Home, SharingFollowsCardOrder) {
  homeProjection a{.name = "base", .run_file = "/m/run.yaml"};
  a.products = {{.line = "term"}, {.line = "wl"}};
  a.assets.sharing = "portfolios core,gov strategy hold";
  homeProjection b{.name = "stress", .run_file = "/m/projections/stress.yaml"};
  b.products = {{.line = "term"}};
  b.assets.sharing = "portfolios core,gov strategy hold";
  homeProjection c{.name = "solo", .run_file = "/m/projections/solo.yaml"};
  c.products = {{.line = "term"}};
  std::vector<homeProjection> cards = {a, b, c};
  shareCards(cards);
  EXPECT_EQ(cards[0].products[0].also_in, (std::vector<std::string>{"stress", "solo"}));
  EXPECT_TRUE(cards[0].products[1].also_in.empty());
  EXPECT_EQ(cards[1].products[0].also_in, (std::vector<std::string>{"base", "solo"}));
  EXPECT_EQ(cards[0].assets.also_in, std::vector<std::string>{"stress"});
  EXPECT_EQ(cards[1].assets.also_in, std::vector<std::string>{"base"});
  EXPECT_TRUE(cards[2].assets.also_in.empty());  // no key: shares nothing
}

TEST(Home, AssetsSharedWithPortfoliosInAnotherOrder) {
  testkit::TempDir d;
  d.write("m/financials.yaml", "investment_income: asset_portfolio\n");
  const std::vector<std::vector<std::string>> lists = {{"gov", "core"}, {"core", "gov"}, {"core"}};
  std::vector<homeProjection> cards{};
  for (size_t i = 0; i < lists.size(); ++i) {
    projectionRow row;
    row.name = base::Sprintf("p%d", static_cast<int64_t>(i));
    row.run_file = d.path(row.name + ".yaml");
    row.runFile.Financials = "m/financials.yaml";
    row.runFile.Portfolios = lists[i];
    row.runFile.Strategy = " hold ";
    homeProjection c{.name = row.name, .run_file = row.run_file};
    c.assets = homeAssetsOf({}, row);
    EXPECT_EQ(c.assets.income, "asset_portfolio");
    EXPECT_EQ(c.assets.portfolios, lists[i]);
    EXPECT_EQ(c.assets.strategy, "hold");
    cards.push_back(c);
  }
  shareCards(cards);
  EXPECT_EQ(cards[0].assets.also_in, std::vector<std::string>{"p1"});
  EXPECT_EQ(cards[1].assets.also_in, std::vector<std::string>{"p0"});
  EXPECT_TRUE(cards[2].assets.also_in.empty());

  projectionRow every;
  every.run_file = d.path("e.yaml");
  every.runFile.Financials = "m/financials.yaml";
  every.runFile.Strategy = "none";
  const homeAssets e = homeAssetsOf({"core", "gov"}, every);
  EXPECT_TRUE(e.every_portfolio);
  EXPECT_EQ(e.portfolios, (std::vector<std::string>{"core", "gov"}));
  EXPECT_EQ(e.strategy, "");

  projectionRow broken;
  broken.run_file = d.path("b.yaml");
  broken.runFile.Financials = "gone.yaml";
  const homeAssets b = homeAssetsOf({}, broken);
  EXPECT_THAT(b.error, testing::HasSubstr("gone.yaml"));
  EXPECT_EQ(b.income, "");
}

TEST(Home, IncomeOf) {
  testkit::TempDir d;
  d.write("m/nier.yaml", "nier: 0.045\n");
  d.write("m/word.yaml", "investment_income: nier\nnier: high\n");
  struct incomeCase {
    std::string financials{};
    std::string income{};
    std::optional<double> rate{};
  };
  const std::vector<incomeCase> cases = {
      {"", "none", std::nullopt}, {"none", "none", std::nullopt}, {"nier.yaml", "nier", 0.045},
      {"word.yaml", "nier", std::nullopt}};
  for (const incomeCase& c : cases) {
    SCOPED_TRACE(c.financials);
    runner::RunFile rf;
    rf.Financials = c.financials;
    auto info = incomeOf(d.path("m/run.yaml"), rf);
    ASSERT_THAT(info, IsOk());
    EXPECT_EQ(info->income, c.income);
    EXPECT_EQ(info->rate, c.rate);
  }
  runner::RunFile missing;
  missing.Financials = "gone.yaml";
  EXPECT_THAT(incomeOf(d.path("m/run.yaml"), missing), HasMessage(testing::HasSubstr("gone.yaml")));
}

TEST(Home, HorizonAndScenarioCount) {
  EXPECT_EQ(horizonYears("50"), 50);
  EXPECT_EQ(horizonYears("50.5"), 0);
  EXPECT_EQ(horizonYears("fifty"), 0);
  EXPECT_EQ(horizonYears(""), 0);
  EXPECT_THAT(scenarioCount("1-10", 5), testing::Optional(5));
  EXPECT_THAT(scenarioCount("all", 7), testing::Optional(7));
  EXPECT_THAT(scenarioCount("2,4,9", 5), testing::Optional(2));
  EXPECT_FALSE(scenarioCount("1-x", 5).has_value());
}

TEST(Home, CardsOfAModel) {
  testkit::TempDir d;
  d.write("m/projection.yaml",
          "lines_of_business:\n  - name: term\n    product: term\n    inforce: term.csv\n"
          "  - name: wl\n    product: whole_life\n    inforce: wl.csv\n");
  d.write("m/run.yaml", "projection: projection.yaml\n");
  d.write("m/projections/stress.projection.yaml",
          "extends: ../projection.yaml\nhorizon_years: 50\nscenarios:\n  interest: ../s/base_interest.yaml\n  run: 1-10\n");
  d.write("m/s/base_interest.yaml",
          "file: {path: rates.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
          "tenors:\n  - {tenor: 1y, column: r1y}\n  - {tenor: 10y, column: r10y}\n");
  std::string rates = "scenario,time,r1y,r10y\n";
  for (int n = 1; n <= 5; ++n) rates += base::Sprintf("%d,0,0.02,0.03\n%d,12,0.02,0.03\n", n, n);
  d.write("m/s/rates.csv", rates);
  d.write("m/projections/stress.yaml",
          "projection: stress.projection.yaml\nlines: [term]\nout: ../out\nsensitivities: s.yaml\n");
  d.write("m/out/aggregate_summary.csv", "x\n");
  Options o;
  o.ConfigDir = d.path("cfg");
  auto s = Server::New(d.path("m/run.yaml"), o);
  ASSERT_THAT(s, IsOk());
  const homeResp h = (*s)->home();
  EXPECT_FALSE(h.no_model);
  EXPECT_EQ(h.model, "m");
  EXPECT_EQ(h.error, "");
  ASSERT_EQ(h.projections.size(), 2u);
  const homeProjection& run = h.projections[0];
  const homeProjection& stress = h.projections[1];
  EXPECT_EQ(run.name, "run");
  EXPECT_TRUE(run.current);
  EXPECT_TRUE(run.every_line);
  ASSERT_EQ(run.products.size(), 2u);
  EXPECT_EQ(run.products[0].also_in, std::vector<std::string>{"stress"});
  EXPECT_TRUE(run.products[1].also_in.empty());
  EXPECT_EQ(run.products[1].mode, "inforce");
  EXPECT_EQ(run.assets.income, "none");
  EXPECT_EQ(run.fresh.state, "not_run");
  EXPECT_EQ(stress.name, "stress");
  EXPECT_FALSE(stress.every_line);
  ASSERT_EQ(stress.products.size(), 1u);
  EXPECT_EQ(stress.products[0].line, "term");
  EXPECT_EQ(stress.products[0].also_in, std::vector<std::string>{"run"});
  EXPECT_EQ(stress.horizon_years, 50);
  EXPECT_EQ(stress.out, d.path("m/out"));
  EXPECT_EQ(stress.fresh.state, "untracked");
  EXPECT_TRUE(stress.sensitivities.empty());
  EXPECT_THAT(stress.sensitivities_error, testing::HasSubstr("sensitivities files"));
  EXPECT_EQ(stress.scenarios.interest_set, "base");
  EXPECT_EQ(stress.scenarios.run, "1-10");
  EXPECT_EQ(stress.scenarios.error, "");
  EXPECT_EQ(stress.scenarios.total, 5);
  EXPECT_EQ(stress.scenarios.count, 5);
  EXPECT_EQ(run.scenarios.total, 0);  // no scenario file
  EXPECT_EQ(h.summary, "2 projections · 1 out of date · 1 not run yet");
}

TEST(Home, NoModel) {
  testkit::TempDir d;
  Options o;
  o.ConfigDir = d.path("cfg");
  auto s = Server::New(d.path("m/run.yaml"), o);
  ASSERT_THAT(s, IsOk());
  const homeResp h = (*s)->home();
  EXPECT_TRUE(h.no_model);
  EXPECT_EQ(h.model, "");
  EXPECT_TRUE(h.projections.empty());
  EXPECT_EQ(h.summary, "0 projections");
  EXPECT_TRUE(h.valuations.empty());
  EXPECT_THAT(platform::EncodeJSON(h),
              testing::Optional(std::string(
                  R"({"model":"","no_model":true,"projections":[],"summary":"0 projections","new_valuation":true})"
                  "\n")));
}

}  // namespace
}  // namespace quorvelin::gui
