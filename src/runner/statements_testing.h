// Small statements for the tests of the statements, their files and the
// workbook: flat aggregates over month starts from a given first month,
// built at a fixed rate.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "base/date.h"
#include "engine/aggregate.h"
#include "financials/financials.h"
#include "financials/statement.h"
#include "settings/settings.h"

namespace quorvelin::runner::stmttest {

inline std::shared_ptr<financials::Config> nierConfig(double nier) {
  auto c = std::make_shared<financials::Config>();
  c->InvestmentIncome = "nier";
  c->NIER = nier;
  c->PolicyLoans = "liability_offset";
  c->SourceFile = "financials.yaml";
  return c;
}

// n month starts from `first` (the day after the valuation date).
inline std::vector<base::Date> monthStarts(const char* first, size_t n) {
  const base::Date d = *base::ParseISODate(first);
  std::vector<base::Date> out;
  for (size_t t = 0; t < n; ++t) out.push_back(base::AddMonthsClamped(d, static_cast<int64_t>(t)));
  return out;
}

// A block whose reserve stays at `reserve` and that takes `premium` a month
// and pays `deaths` a month.
inline engine::Aggregate flatAggregate(size_t n, double reserve, double premium, double deaths = 0) {
  engine::Aggregate a = engine::Aggregate::New(static_cast<int64_t>(n));
  a.OpeningReserve = reserve;
  for (size_t t = 0; t < n; ++t) {
    a.Reserves[t] = reserve;
    a.Premiums[t] = premium;
    a.DeathBenefits[t] = deaths;
  }
  return a;
}

inline financials::Statement statementOf(const std::string& group, size_t n, const char* first = "2025-01-01",
                                         double premium = 10, double nier = 0.04) {
  auto s = financials::build(group, flatAggregate(n, 1000, premium, premium / 2), monthStarts(first, n),
                             *nierConfig(nier), group == engine::TotalKey ? 500 : 0, 0.5, std::nullopt);
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Message());
  return s ? std::move(*s) : financials::Statement{};
}

// An asset projection over n months with `trades` trades; its month-end
// cash is -1 (a borrowing) and its book value 100 + t.
inline std::shared_ptr<assets::Result> portfolioOf(size_t n, size_t trades) {
  auto r = std::make_shared<assets::Result>();
  r->OpeningBookValue = 90;
  r->OpeningCash = 5;
  r->Cash.assign(n, -1);
  r->AccruedInterest.assign(n, 2);
  r->MarketValue.assign(n, 99);
  for (size_t t = 0; t < n; ++t) r->BookValue.push_back(100 + static_cast<double>(t));
  r->Trades.resize(trades);
  return r;
}

inline projection::Settings settingsAt(const char* valuation) {
  projection::Settings set;
  set.ValuationDate = *base::ParseISODate(valuation);
  set.HorizonYears = 2;
  set.TimeStep = "monthly";
  return set;
}

}  // namespace quorvelin::runner::stmttest
