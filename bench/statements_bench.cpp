// The statements on one core: build and Annual of 1,000 groups over 1,800
// months (a reinsured, taxed, level-reserve group each), the four statement
// CSV files of those groups, the workbook of one 150-year statement, and
// asset_holdings_eoy.csv of 10,000 holdings at 150 snapshots. Reports
// groups and rows per second (the temporary folders are removed afterwards).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "financials/statement.h"
#include "platform/files.h"
#include "runner/asset_files.h"
#include "runner/statement_files.h"
#include "runner/workbook.h"

namespace {

using namespace quorvelin;

constexpr int64_t kGroups = 1000;
constexpr size_t kMonths = 1800;
constexpr int64_t kHoldings = 10'000;
constexpr int64_t kSnapshots = 150;

engine::Aggregate groupOf(int64_t g) {
  engine::Aggregate a = engine::Aggregate::New(static_cast<int64_t>(kMonths));
  a.OpeningReserve = 1e6 + static_cast<double>(g);
  a.OpeningReserveCredit = 2e5;
  a.ByTreaty.push_back(engine::NewTreatyAggregate("yrt", "yrt", static_cast<int64_t>(kMonths)));
  for (size_t t = 0; t < kMonths; ++t) {
    a.Premiums[t] = 1000;
    a.DeathBenefits[t] = 600 + static_cast<double>(t % 7);
    a.Expenses[t] = 50;
    a.Reserves[t] = 1e6 + static_cast<double>(t);
    a.ReserveCredit[t] = 2e5;
    a.CededPremiums[t] = 100;
    a.CededDeathBenefits[t] = 60;
  }
  return a;
}

std::vector<base::Date> monthStarts() {
  std::vector<base::Date> starts;
  for (size_t t = 0; t < kMonths; ++t)
    starts.push_back(base::AddMonthsClamped(*base::ParseISODate("2025-01-01"), static_cast<int64_t>(t)));
  return starts;
}

financials::Config taxedConfig() {
  financials::Config cfg;
  cfg.InvestmentIncome = "nier";
  cfg.NIER = 0.045;
  cfg.TaxRate = 0.21;
  cfg.TaxReserveFactor = 0.9281;
  cfg.PolicyLoans = "liability_offset";
  return cfg;
}

void BM_BuildAndAnnual(benchmark::State& state) {
  std::vector<engine::Aggregate> groups;
  for (int64_t g = 0; g < kGroups; ++g) groups.push_back(groupOf(g));
  const std::vector<base::Date> starts = monthStarts();
  const financials::Config cfg = taxedConfig();
  for (auto _ : state) {
    for (int64_t g = 0; g < kGroups; ++g) {
      auto s = financials::build("g" + std::to_string(g), groups[static_cast<size_t>(g)], starts, cfg, 0, 0.5,
                                 std::nullopt);
      if (!s) state.SkipWithError(s.error().Message().c_str());
      std::vector<financials::Year> years = s->Annual();
      benchmark::DoNotOptimize(years.data());
    }
  }
  state.counters["groups/s"] =
      benchmark::Counter(static_cast<double>(kGroups), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildAndAnnual)->Unit(benchmark::kMillisecond);

projection::Settings settingsOf() {
  projection::Settings set;
  set.ValuationDate = *base::ParseISODate("2024-12-31");
  set.HorizonYears = static_cast<int64_t>(kMonths / 12);
  set.TimeStep = "monthly";
  return set;
}

void BM_StatementFiles(benchmark::State& state) {
  const std::vector<base::Date> starts = monthStarts();
  const financials::Config cfg = taxedConfig();
  std::vector<financials::Statement> stmts;
  for (int64_t g = 0; g < kGroups; ++g) {
    auto s = financials::build(g + 1 == kGroups ? engine::TotalKey : "g" + std::to_string(g), groupOf(g), starts, cfg,
                               0, 0.5, std::nullopt);
    if (!s) {
      state.SkipWithError(s.error().Message().c_str());
      return;
    }
    stmts.push_back(std::move(*s));
  }
  const size_t years = stmts.front().Annual().size();
  const auto rows = static_cast<double>(static_cast<size_t>(kGroups) * (kMonths + years + (kMonths + 1) + (years + 1)));
  const std::string dir = *platform::MkdirTemp("", "qv-statements-bench-*");
  const projection::Settings set = settingsOf();
  for (auto _ : state) {
    base::Error err = runner::writeStatements(dir, stmts, set);
    if (err) state.SkipWithError(err.Message().c_str());
  }
  (void)platform::RemoveAll(dir);
  state.counters["rows/s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StatementFiles)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Workbook150Years(benchmark::State& state) {
  const financials::Config cfg = taxedConfig();
  auto s = financials::build(engine::TotalKey, groupOf(0), monthStarts(), cfg, 1e6, 0.5, std::nullopt);
  if (!s) {
    state.SkipWithError(s.error().Message().c_str());
    return;
  }
  const std::string dir = *platform::MkdirTemp("", "qv-statements-bench-*");
  const std::vector<financials::Statement> stmts{std::move(*s)};
  const projection::Settings set = settingsOf();
  const runner::workbookLabel label{.line = "", .scenario = 0, .sensitivity = "", .version = "bench",
                                    .lines = {{.name = "term", .product = "term", .reserves = "VM-20"}}};
  for (auto _ : state) {
    base::Error err = runner::writeStatementWorkbook(dir, stmts, set, cfg, label);
    if (err) state.SkipWithError(err.Message().c_str());
  }
  (void)platform::RemoveAll(dir);
}
BENCHMARK(BM_Workbook150Years)->Unit(benchmark::kMillisecond);

void BM_HoldingsFile(benchmark::State& state) {
  assets::Result r;
  for (int64_t s = 0; s < kSnapshots; ++s) {
    assets::Snapshot snap;
    snap.Month = s * 12;
    snap.Holdings.reserve(kHoldings);
    for (int64_t h = 0; h < kHoldings; ++h) {
      assets::HoldingRow row;
      row.ID = "B" + std::to_string(h);
      row.Template = "corp_bbb";
      row.Rating = "BBB";
      row.Par = 1e6;
      row.BookValue = 985432.125 + static_cast<double>(h);
      row.AccruedInterest = 1234.5;
      row.MarketValue = 979876.25;
      row.Maturity = *base::ParseISODate("2035-06-30");
      row.Portfolio = "core";
      snap.Holdings.push_back(std::move(row));
    }
    r.Snapshots.push_back(std::move(snap));
  }
  const std::string dir = *platform::MkdirTemp("", "qv-statements-bench-*");
  std::vector<base::Date> starts = {*base::ParseISODate("2025-01-01")};
  std::ostringstream log;
  for (auto _ : state) {
    base::Error err = runner::writeAssetFiles(dir, starts, r, runner::assetShape{}, log);
    if (err) state.SkipWithError(err.Message().c_str());
  }
  (void)platform::RemoveAll(dir);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kHoldings * kSnapshots),
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HoldingsFile)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
