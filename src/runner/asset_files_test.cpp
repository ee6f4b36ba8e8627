#include "runner/asset_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/format.h"
#include "base/strings.h"
#include "runner/outputs.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using AssetFilesTest = testkit::TempDirTest;

std::vector<base::Date> twoMonths() {
  return {*base::ParseISODate("2024-07-01"), *base::ParseISODate("2024-08-01")};
}

std::shared_ptr<assets::Result> projection(const char* segment = "") {
  auto r = std::make_shared<assets::Result>();
  r->OpeningPar = 1000;
  r->OpeningBookValue = 990;
  r->OpeningMarketValue = 995;
  for (std::vector<double>* l : {&r->Par, &r->BookValue, &r->AccruedInterest, &r->MarketValue, &r->Cash, &r->Coupons,
                                 &r->Principal, &r->NetInvestmentIncome})
    l->assign(2, 0);
  r->BookValue = {1000, 1000};
  r->NetInvestmentIncome = {5, 5};
  assets::Snapshot snap;
  snap.Month = 0;
  assets::HoldingRow h;
  h.ID = "b1";
  h.Portfolio = "core";
  h.Segment = segment;
  h.Maturity = *base::ParseISODate("2030-06-30");
  snap.Holdings.push_back(h);
  snap.ALM.Assets.PV = 100;
  snap.ALM.Assets.Duration = 4;
  snap.ALM.Assets.DollarDuration = 400;
  snap.ALM.Liabilities.DollarDuration = 300;
  r->Snapshots.push_back(snap);
  return r;
}

financials::Statement company(std::shared_ptr<const assets::Result> r) {
  financials::Statement s;
  s.Group = engine::TotalKey;
  s.PeriodStart = twoMonths();
  s.Portfolio = std::move(r);
  return s;
}

std::vector<std::string> headerOf(const std::string& csv) {
  return base::Split(std::string(base::SplitLines(csv).at(0)), ",");
}

TEST_F(AssetFilesTest, NothingWithoutAProjectionOrDates) {
  financials::Config cfg;
  std::ostringstream log;
  financials::Statement plain = company(nullptr);
  financials::Statement undated = company(projection());
  undated.PeriodStart.clear();
  for (const financials::Statement& s : {plain, undated}) {
    EXPECT_THAT(writeAssetOutputs(dir(), std::span(&s, 1), cfg, log), IsOk());
    EXPECT_TRUE(names().empty());
  }
  EXPECT_THAT(writeAssetFiles(dir(), {}, *projection(), {}, log), HasMessage(HasSubstr("no period start")));
}

TEST_F(AssetFilesTest, SinglePool) {
  financials::Config cfg;
  auto a = std::make_shared<financials::AssetConfig>();
  a->ScaleTo = "liabilities";
  cfg.Assets = a;
  financials::Statement s = company(projection());
  s.OpeningAssetScale = 1.25;
  std::ostringstream log;
  ASSERT_THAT(writeAssetOutputs(dir(), std::span(&s, 1), cfg, log), IsOk());
  EXPECT_EQ(read("load_report.csv"),
            "section,key,value\nassets,scale_to,liabilities\nassets,opening_asset_scale,1.2500000000\n");
  EXPECT_THAT(names(), ElementsAre("alm_metrics.csv", "asset_cashflows.csv", "asset_holdings_eoy.csv",
                                   "asset_trades.csv", "load_report.csv"));
  const std::string holdings = read("asset_holdings_eoy.csv");
  EXPECT_EQ(headerOf(holdings).size(), 11u);
  EXPECT_THAT(holdings, HasSubstr("\n0,2024-06-30,b1,,,0.000000,0.000000,0.000000,0.000000,2030-06-30,core\n"));

  const std::vector<std::string> lines = base::Split(read("asset_cashflows.csv"), "\n");
  const std::vector<std::string> head = base::Split(lines[0], ",");
  const std::vector<std::string> opening = base::Split(lines[1], ",");
  const std::vector<std::string> first = base::Split(lines[2], ",");
  const size_t rate = static_cast<size_t>(std::find(head.begin(), head.end(), "earned_rate") - head.begin());
  ASSERT_LT(rate, head.size());
  EXPECT_EQ(opening[rate], "0.000000");
  EXPECT_EQ(opening[1], "2024-06-30");
  EXPECT_EQ(opening.back(), "5.000000");  // unrealised gains at the opening
  // 5 on an opening base of 990, a year of months.
  EXPECT_EQ(first[rate], fixed(std::pow(1 + 5 / 990.0, 12) - 1, 10));
  EXPECT_EQ(first[1], "2024-07-31");
  EXPECT_EQ(base::Split(lines[3], ",")[1], "2024-08-31");

  const std::vector<std::string> metrics = base::Split(read("alm_metrics.csv"), "\n");
  EXPECT_THAT(base::Split(metrics[0], ","),
              ::testing::IsSupersetOf({"cf_gap_0_1y", "cf_gap_20_30y", "cf_gap_over_30y"}));
  // A liability PV of 0: no liability duration, convexity or gap; dollar durations still.
  EXPECT_EQ(metrics[1],
            "0,2024-06-30,100.000000,0.000000,4.0000000000,,,0.0000000000,,400.000000,300.000000,100.000000,"
            "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000");
}

TEST_F(AssetFilesTest, CashFlowColumnsAndRates) {
  struct Case {
    const char* what;
    std::function<void(assets::Result&)> change;
    bool scheduled, prepayment;
  } cases[] = {
      {"plain", [](assets::Result&) {}, false, false},
      {"prepayment only", [](assets::Result& r) { r.Prepayment = {1, 0}; }, false, true},
      {"called", [](assets::Result& r) { r.CalledPrincipal = {2, 0}; r.CallGains = {0, 0}; }, true, false},
      {"loan prepayment", [](assets::Result& r) { r.LoanPrepayment = true; }, true, false},
      {"extended", [](assets::Result& r) {
         r.ExtendedBalance = {0, 0};
         r.ExtendedPrincipal = {0, 0};
         r.OpeningExtendedBalance = 7;
       }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = projection();
    r->Principal = {10, 0};
    r->OpeningBookValue = 100;
    r->NetInvestmentIncome = {0.5, 0.5};
    r->BookValue = {0, 0};  // the second month has no base
    c.change(*r);
    std::ostringstream log;
    ASSERT_THAT(writeAssetFiles(dir(), twoMonths(), *r, {}, log), IsOk());
    const std::vector<std::string> lines = base::Split(read("asset_cashflows.csv"), "\n");
    const std::vector<std::string> head = base::Split(lines[0], ",");
    auto col = [&](const char* name) {
      return static_cast<size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    EXPECT_EQ(col("scheduled_principal") < head.size(), c.scheduled);
    EXPECT_EQ(col("prepayment") < head.size(), c.prepayment);
    const std::vector<std::string> opening = base::Split(lines[1], ",");
    ASSERT_EQ(opening.size(), head.size());
    for (size_t k = col("coupons"); k <= col("earned_rate"); ++k)
      EXPECT_EQ(opening[k], head[k] == "extended_balance_eom" ? "7.000000" : "0.000000") << head[k];
    EXPECT_EQ(base::Split(lines[2], ",")[col("earned_rate")], fixed(std::pow(1 + 0.5 / 100, 12) - 1, 10));
    EXPECT_EQ(base::Split(lines[3], ",")[col("earned_rate")], "0.0000000000");
    if (c.scheduled) {
      EXPECT_EQ(base::Split(lines[2], ",")[col("scheduled_principal")],
                c.what == std::string("called") ? "8.000000" : "10.000000");
    }
  }
}

TEST_F(AssetFilesTest, Reconciliation) {
  auto r = projection();
  assets::ReconciliationRow row;
  row.AssetID = "ext1";
  row.Month = 1;
  row.File[1] = 0;
  row.Engine[1] = 5;
  row.Given[1] = true;
  row.OpeningPar = 100;
  r->Reconciliation.push_back(row);
  row.OpeningPar = 0;
  row.Given[1] = false;
  row.Given[0] = true;  // a par of 0 in the file and no opening par
  r->Reconciliation.push_back(row);
  r->ReconciliationNotes.push_back("external asset ext1: the engine's balances differ");
  std::ostringstream log;
  ASSERT_THAT(writeAssetFiles(dir(), twoMonths(), *r, {}, log), IsOk());
  EXPECT_EQ(base::Split(read("external_reconciliation.csv"), "\n")[1],
            "ext1,0,1,2024-07-31,,,,,0.000000,5.000000,5.000000,0.0500000000,,,,");
  EXPECT_EQ(base::Split(read("external_reconciliation.csv"), "\n")[2],
            "ext1,0,1,2024-07-31,0.000000,0.000000,0.000000,0.0000000000,,,,,,,,");
  EXPECT_EQ(log.str(), "warning     assets: external asset ext1: the engine's balances differ\n");
}

TEST_F(AssetFilesTest, Segments) {
  financials::Config cfg;
  cfg.Assets = std::make_shared<financials::AssetConfig>();
  financials::Statement s = company(projection("pool"));
  auto segAssets = std::make_shared<financials::AssetConfig>();
  segAssets->ScaleTo = "liabilities";
  s.Segments = {{.Name = "pool", .Standalone = false, .Assets = segAssets, .Result = projection(),
                 .OpeningLiabilities = 0, .OpeningScale = 1.5, .Short = 0},
                {.Name = "fw", .Standalone = true, .Assets = std::make_shared<financials::AssetConfig>(),
                 .Result = projection(), .OpeningLiabilities = 0, .OpeningScale = 0, .Short = 0}};
  std::ostringstream log;
  ASSERT_THAT(writeAssetOutputs(dir(), std::span(&s, 1), cfg, log), IsOk());
  EXPECT_EQ(headerOf(read("asset_holdings_eoy.csv")).back(), "segment");
  EXPECT_THAT(read("asset_holdings_eoy.csv"), HasSubstr(",core,pool\n"));
  EXPECT_EQ(headerOf(read("assets/pool/asset_holdings_eoy.csv")).back(), "portfolio");
  EXPECT_THAT(read("assets/pool/load_report.csv"), HasSubstr("opening_asset_scale,1.5000000000"));
  EXPECT_THAT(names("assets/fw"), ElementsAre("alm_metrics.csv", "asset_cashflows.csv", "asset_holdings_eoy.csv",
                                              "asset_trades.csv"));

  for (const char* bad : {"..", "a/b", "", "."}) {
    SCOPED_TRACE(bad);
    s.Segments[1].Name = bad;
    EXPECT_THAT(writeAssetOutputs(path("again"), std::span(&s, 1), cfg, log),
                HasMessage(HasSubstr(base::Sprintf("segment %q: the name cannot be a folder name", bad))));
  }
}

TEST_F(AssetFilesTest, ScheduledTraceColumns) {
  assets::HoldingRow h;
  h.Structure = "amortising";
  h.LTV = 0.65;
  h.Callable = true;
  h.Trace = assets::HoldingTrace{.Record = "r1", .Shape = "level", .RatingScale = "sp",
                                 .FinalPrincipal = base::ParseISODate("2031-01-31").value(), .WAL = 3.5,
                                 .HasWAL = true, .Extended = false};
  EXPECT_THAT(traceColumns(h, 10), ElementsAre("r1", "level", "sp", "amortising", "", "", "0.6500000000", "",
                                               "2031-01-31", "3.5000000000", "0", "1"));
  EXPECT_THAT(traceColumns(assets::HoldingRow{}, 10), ElementsAre("", "", "", "", "", "", "", "", "", "", "0", "0"));
}

}  // namespace
}  // namespace quorvelin::runner
