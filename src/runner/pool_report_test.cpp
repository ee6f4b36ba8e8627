#include "runner/pool_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::IsOk;
using ::testing::ElementsAre;

using PoolReportTest = testkit::TempDirTest;

std::shared_ptr<financials::AssetConfig> pooled() {
  auto pool = std::make_shared<assets::PoolInfo>();
  assets::PortfolioInfo plain;
  plain.Name = "core";
  plain.Bonds = 10;
  plain.External = 2;
  plain.Assumptions = {.SourceFile = "a.yaml", .SourceFiles = {"a.yaml", "base.yaml"},
                       .SourceSHA256 = std::string(64, 'a'), .Operators = {"spread +10bp"}};
  plain.Classes = {{"corp", {.SourceFile = "", .SourceFiles = {}, .SourceSHA256 = "", .Operators = {"spread +10bp"}}},
                   {"muni", {.SourceFile = "", .SourceFiles = {}, .SourceSHA256 = "", .Operators = {"spread +10bp", "default x2"}}}};
  assets::FileInfo f{.Portfolio = "core", .Class = "corp", .Role = "holdings", .File = "h.csv", .Layout = "std",
                     .Record = "bond", .SHA256 = std::string(64, 'b'), .Stats = {.Read = 12, .Accepted = 11,
                                                                                   .Rejected = 1},
                     .Orphans = {"X1", "X2"}, .Unread = {"notes"}};
  plain.Files = {f};
  assets::PortfolioInfo structured;
  structured.Name = "abs";
  structured.Tags = {"trust", "fw"};
  structured.Bonds = 3;
  structured.Mortgages = 1;
  structured.StructuredBy = {{"clo", 2}, {"cmbs", 1}, {"other", 5}};
  structured.YellowLine = {{"S1", ""}, {"S2", "BB"}};
  structured.SaleTiers = "treasury, corp";
  pool->Portfolios = {plain, structured};
  auto a = std::make_shared<financials::AssetConfig>();
  a->Pool = pool;
  return a;
}

TEST_F(PoolReportTest, RunLogLines) {
  std::ostringstream log;
  auto a = pooled();
  printPool(log, a.get(), {"portfolios core, abs"});
  EXPECT_EQ(log.str(),
            "portfolio   portfolios core, abs\n"
            "portfolio   core: 10 bonds, 2 external; assumptions a.yaml extends base.yaml (sha256 aaaaaaaaaaaa)\n"
            "operators   core  spread +10bp; default x2\n"
            "            holdings h.csv (layout std, bond; sha256 bbbbbbbbbbbb)\n"
            "portfolio   abs  [trust, fw]: 3 bonds, 1 mortgages, 3 structured (cmbs 1, clo 2), 0 external; "
            "assumptions  (sha256 )\n"
            "warning     abs: 2 structured holdings rated below A: this approximation can misstate cash flows under "
            "severe credit stress; externally projected cash flows are recommended (asset_load_report.csv lists them)\n"
            "strategy    none: holds every bond to maturity\n"
            "assets      pooled holdings: 13 bonds, 1 mortgages, 3 structured (cmbs 1, clo 2), 2 external "
            "(2 portfolios)\n");

  std::ostringstream legacy;
  financials::AssetConfig file;
  printPool(legacy, &file, {"one", "two"});
  EXPECT_EQ(legacy.str(), "portfolio   one\nportfolio   two\n");
  EXPECT_EQ(structuredCount({}), "");
}

TEST_F(PoolReportTest, LoadReportFiles) {
  financials::Config cfg;
  auto a = pooled();
  cfg.Assets = a;
  ASSERT_THAT(writeAssetLoadReport(dir(), &cfg), IsOk());
  EXPECT_EQ(read("asset_load_report.csv"),
            "portfolio,role,file,layout,record,sha256,rows_read,rows_accepted,rows_rejected,asset_id\n"
            "abs,sale_priority,,,,,,,,\"treasury, corp\"\n"
            "core,holdings,h.csv,std,bond," + std::string(64, 'b') + ",12,11,1,\n"
            "core,orphan_cashflows,h.csv,std,bond,,,,,X1\n"
            "core,orphan_cashflows,h.csv,std,bond,,,,,X2\n"
            "core,unread_column,h.csv,std,bond,,,,,notes\n"
            "abs,yellow_line,blank,,,,,,,S1\n"
            "abs,yellow_line,BB,,,,,,,S2\n"
            "abs,yellow_line,2 structured,,,,,,,rated below A: this approximation can misstate cash flows under "
            "severe credit stress; externally projected cash flows are recommended\n");
  EXPECT_THAT(names(), ElementsAre("asset_load_report.csv"));

  auto pool = std::make_shared<assets::PoolInfo>(*a->Pool);
  pool->Rejected.push_back({.File = "h.csv", .Rejection = {.Line = 7, .Raw = {"B9", "x"}, .Reason = "bad par",
                                                            .Fields = {}, .Values = std::nullopt}});
  a->Pool = pool;
  ASSERT_THAT(writeAssetLoadReport(dir(), &cfg), IsOk());
  EXPECT_EQ(read("asset_rejected_records.csv"), "file,line,reason,row\nh.csv,7,bad par,\"B9,x\"\n");
}

}  // namespace
}  // namespace quorvelin::runner
