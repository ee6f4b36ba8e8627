#include "financials/statement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "testkit/matchers.h"

namespace quorvelin::financials {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

Config nierConfig(double nier) {
  Config c;
  c.InvestmentIncome = "nier";
  c.NIER = nier;
  c.PolicyLoans = "liability_offset";
  c.SourceFile = "financials.yaml";
  return c;
}

// Month starts from the first day after the valuation date.
std::vector<base::Date> starts(const char* first, size_t n) {
  base::Date d = *base::ParseISODate(first);
  std::vector<base::Date> out;
  for (size_t t = 0; t < n; ++t) out.push_back(base::AddMonthsClamped(d, static_cast<int64_t>(t)));
  return out;
}

engine::Aggregate flatAggregate(size_t n, double reserve, double premium) {
  engine::Aggregate a = engine::Aggregate::New(static_cast<int64_t>(n));
  a.OpeningReserve = reserve;
  for (size_t t = 0; t < n; ++t) {
    a.Reserves[t] = reserve;
    a.Premiums[t] = premium;
  }
  return a;
}

Statement mustBuild(const engine::Aggregate& a, const Config& cfg, double surplus = 0, double tau = 0.5,
                    const char* first = "2024-01-01") {
  auto s = build("term", a, starts(first, a.Len()), cfg, surplus, tau, std::nullopt);
  EXPECT_THAT(s, IsOk());
  return s ? std::move(*s) : Statement{};
}

TEST(StatementBuild, IncomeByTimingAndRate) {
  const double im = std::pow(1.06, 1.0 / 12) - 1;
  struct Case {
    const char* group;
    double nier, tau;
    double want;        // first month's income
    const char* error;  // "": builds
  } cases[] = {
      {"term", 0.06, 0.5, 1'000'000 * im + 10'000 * (std::pow(1.06, 1.0 / 24) - 1), ""},
      {"term", 0.06, 0, 1'000'000 * im + 10'000 * im, ""},
      {"term", 0.06, 1, 1'000'000 * im, ""},
      {"term", 0, 0.5, 0, ""},
      {"", 0.06, 1.5, 0, "group ALL: cash_flow_timing 1.5 is outside [0, 1]"},
      {"term", 0.06, std::nan(""), 0, "group term: cash_flow_timing NaN is outside [0, 1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tau);
    const std::string group = *c.group == 0 ? engine::TotalKey : c.group;
    engine::Aggregate a = flatAggregate(3, 1'000'000, 10'000);
    auto got = build(group, a, starts("2024-01-01", 3), nierConfig(c.nier), 0, c.tau, std::nullopt);
    if (*c.error != 0) {
      EXPECT_THAT(got, HasMessage(c.error));
      continue;
    }
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(got->InvestmentIncome[0], c.want);
    if (c.nier == 0) {
      EXPECT_THAT(got->InvestmentIncome, ::testing::Each(0.0));
    }
    // A level reserve: income is all that moves surplus after premiums.
    EXPECT_DOUBLE_EQ(got->PreTaxIncome[0], 10'000 + c.want);
    EXPECT_DOUBLE_EQ(got->Surplus[0], got->Assets[0] - got->Reserves[0]);
  }
}

TEST(StatementBuild, TaxListsOnlyWhenTaxed) {
  engine::Aggregate a = flatAggregate(4, 100, 10);
  a.Reserves[0] = 120;
  Statement plain = mustBuild(a, nierConfig(0));
  EXPECT_FALSE(plain.Taxed);
  EXPECT_TRUE(plain.TaxableIncome.empty() && plain.IncomeTax.empty() && plain.NetIncome.empty() &&
              plain.TaxReserves.empty());
  EXPECT_TRUE(plain.HedgePayoffs.empty() && plain.PolicyLoans.empty());

  Config taxed = nierConfig(0);
  taxed.TaxRate = 0.21;
  taxed.TaxReserveFactor = 0.9;
  Statement s = mustBuild(a, taxed);
  ASSERT_TRUE(s.Taxed);
  ASSERT_EQ(s.TaxableIncome.size(), 4u);
  EXPECT_DOUBLE_EQ(s.OpeningTaxReserves, 90);
  // Premium 10, reserve up 20: pre-tax −10; taxable adds back a tenth of 20.
  EXPECT_DOUBLE_EQ(s.PreTaxIncome[0], -10);
  EXPECT_DOUBLE_EQ(s.TaxableIncome[0], -8);
  EXPECT_DOUBLE_EQ(s.IncomeTax[0], 0.21 * -8);
  EXPECT_DOUBLE_EQ(s.NetIncome[0], -10 - 0.21 * -8);
  EXPECT_DOUBLE_EQ(s.TaxReserves[0], 108);
  EXPECT_DOUBLE_EQ(s.Assets[0], 100 + 10 - 0.21 * -8);
}

engine::Aggregate loanAggregate(double writeOff) {
  engine::Aggregate a = flatAggregate(2, 1000, 0);
  engine::LoanAggregate l;
  for (projection::MonthVector* m : {&l.BalanceBOM, &l.NewLoans, &l.InterestAccrued, &l.Netting, &l.WriteOff,
                                     &l.OverloanLapses, &l.CollateralValue, &l.CollateralInterest, &l.BalanceEOM,
                                     &l.PaidUpConversion, &l.BalanceInReserve, &l.WriteOffInReserve})
    *m = projection::MonthVector::Zeros(2);
  l.OpeningBalance = 200;
  l.OpeningInReserve = 50;
  l.BalanceEOM[0] = 210;
  l.BalanceInReserve[0] = 50;
  l.InterestAccrued[0] = 10;
  l.WriteOff[0] = writeOff;
  a.Loans = l;
  return a;
}

TEST(StatementBuild, PolicyLoansByTreatment) {
  Config offset = nierConfig(0);
  Statement without = mustBuild(loanAggregate(0), offset);
  Statement with = mustBuild(loanAggregate(30), offset);
  EXPECT_DOUBLE_EQ(without.OpeningReserves, 1000 - 150);
  EXPECT_DOUBLE_EQ(with.LoanWriteOffs[0], 30);
  EXPECT_DOUBLE_EQ(with.IncreaseInReserves[0], without.IncreaseInReserves[0] - 30);
  EXPECT_DOUBLE_EQ(with.PreTaxIncome[0], without.PreTaxIncome[0]);
  EXPECT_DOUBLE_EQ(with.LoanOffset[0], 160);
  EXPECT_TRUE(with.PolicyLoans.empty() == false && with.PolicyLoans[0] == 0);

  Config asset = nierConfig(0.05);
  asset.PolicyLoans = "asset";
  Statement s = mustBuild(loanAggregate(0), asset, 0, 0);
  EXPECT_DOUBLE_EQ(s.OpeningReserves, 1050);
  EXPECT_DOUBLE_EQ(s.OpeningPolicyLoans, 200);
  EXPECT_DOUBLE_EQ(s.PolicyLoans[0], 210);
  EXPECT_DOUBLE_EQ(s.PolicyLoanInterest[0], 10);
  // The first month earns on the reserve less the opening loan asset.
  const double im = std::pow(1.05, 1.0 / 12) - 1;
  EXPECT_DOUBLE_EQ(s.InvestmentIncome[0], (1050 - 200) * im);
  EXPECT_DOUBLE_EQ(s.Assets[0], (1050 - 200) + s.InvestmentIncome[0] + 210);
  // The second month's base is the reserve less the month-end loan balance.
  EXPECT_DOUBLE_EQ(s.InvestmentIncome[1], (s.Reserves[0] - 210) * im);
}

TEST(StatementBuild, ParticipatingNetsAccumulations) {
  engine::Aggregate a = flatAggregate(2, 1000, 0);
  engine::ParAggregate p;
  p.Participating = true;
  for (projection::MonthVector* m :
       {&p.Dividends, &p.DividendsCash, &p.DividendsToPUA, &p.DividendsToAccumulation, &p.PremiumReductions,
        &p.PUAFace, &p.PUAPurchased, &p.PUADeathBenefits, &p.PUASurrenders, &p.Accumulations,
        &p.AccumulationInterest, &p.AccumulationPayouts, &p.TerminalDividends, &p.PostMortemDividends,
        &p.AccumulationDeathPayouts, &p.InterimBonuses, &p.InterestAdjustment, &p.ReservedAccumulations})
    *m = projection::MonthVector::Zeros(2);
  p.OpeningAccumulations = 100;
  p.OpeningReservedAccumulations = 40;
  p.Accumulations[0] = 110;
  p.ReservedAccumulations[0] = 44;
  p.DividendsToAccumulation[0] = 10;
  a.Par = p;
  Statement s = mustBuild(a, nierConfig(0), 5);
  EXPECT_TRUE(s.Par);
  EXPECT_DOUBLE_EQ(s.OpeningReserves, 960);
  EXPECT_DOUBLE_EQ(s.OpeningAssets, 100 - 40 + 5 + 1000);
  EXPECT_DOUBLE_EQ(s.GrossReserves[0], 1000 - 44);
  EXPECT_DOUBLE_EQ(s.Reserves[0], 956);
  EXPECT_DOUBLE_EQ(s.Surplus[0], s.Assets[0] - 956 - 110);
  EXPECT_DOUBLE_EQ(s.PolicyholderDividends[0], 10);
  EXPECT_DOUBLE_EQ(s.OpeningYear().Liabilities, 960 + 100);
  EXPECT_DOUBLE_EQ(s.Month(0).Liabilities, 956 + 110);

  a.Par->Participating = false;
  EXPECT_FALSE(mustBuild(a, nierConfig(0)).Par);
}

TEST(StatementBuild, ReinsuranceSettlementAndLiabilityFlows) {
  engine::Aggregate a = flatAggregate(2, 1000, 100);
  a.ByTreaty.push_back(engine::NewTreatyAggregate("yrt", "yrt", 2));
  a.OpeningReserveCredit = 300;
  a.ReserveCredit[0] = a.ReserveCredit[1] = 300;
  a.CededPremiums[0] = 20;
  a.YRTPremiums[0] = 5;
  a.Allowances[0] = 4;
  a.ModcoAdjustment[0] = 7;
  a.RecapturePayments[0] = 11;
  a.InitialPremiums[0] = 13;
  a.CedingCommissions[0] = 17;
  Statement s = mustBuild(a, nierConfig(0));
  EXPECT_TRUE(s.Reinsured);
  EXPECT_DOUBLE_EQ(s.OpeningReserves, 700);
  EXPECT_DOUBLE_EQ(s.NetPremiums[0], 75);
  EXPECT_DOUBLE_EQ(s.PreTaxIncome[0], 100 + (4 - 20 - 5 + 7) + (11 + 17 - 13));

  std::vector<double> flows = LiabilityNetCashFlows(a);
  EXPECT_DOUBLE_EQ(flows[0], 100 + (4 - 20 - 5 + 7) + (11 + 17 - 13));
  // The statement's income flow leaves the modco and settlement items out.
  EXPECT_DOUBLE_EQ(s.netFlow(a, 0).flow, 100 + 4 - 20 - 5);
  EXPECT_DOUBLE_EQ(s.netFlow(a, 0).start, 17 - 13);
}

TEST(StatementBuild, LastMonthEarnsOnHorizonPayments) {
  engine::Aggregate a = flatAggregate(2, 1000, 0);
  a.Horizon.Paid = 600;
  Statement s = mustBuild(a, nierConfig(0.06));
  const MonthlyRates r = monthlyRates(0.06, 0.5);
  EXPECT_EQ(s.InvestmentIncome[0], 1000 * r.whole);
  EXPECT_EQ(s.InvestmentIncome[1], 1000 * r.whole + 600 * r.afterFlows);

  auto short_ = build("term", a, starts("2024-01-01", 1), nierConfig(0), 0, 0.5, std::nullopt);
  EXPECT_THAT(short_, HasMessage("group term: 1 period starts for a 2-month projection"));
}

TEST(StatementBuild, SummedIncomeReplacesTheRate) {
  engine::Aggregate a = flatAggregate(3, 1000, 0);
  Statement x = mustBuild(a, nierConfig(0.04));
  Statement y = mustBuild(a, nierConfig(0.02));
  const Statement* others[] = {&x, &y};
  auto sum = BuildSummed(engine::TotalKey, a, starts("2024-01-01", 3), nierConfig(0.5), 0, 0.5, others);
  ASSERT_THAT(sum, IsOk());
  for (size_t t = 0; t < 3; ++t) EXPECT_EQ(sum->InvestmentIncome[t], x.InvestmentIncome[t] + y.InvestmentIncome[t]);
}

TEST(StatementBuild, AssetPortfolioWithoutPoolIsRefused) {
  Config c = nierConfig(0);
  c.InvestmentIncome = "asset_portfolio";
  auto got = build(engine::TotalKey, flatAggregate(2, 1, 0), starts("2024-01-01", 2), c, 0, 0.5, std::nullopt);
  EXPECT_THAT(got, HasMessage("financials.yaml: group ALL: asset portfolio: investment income is asset_portfolio "
                              "and no asset pool was loaded with the statements (load them for a run)"));
}

TEST(StatementYears, CalendarColumns) {
  struct Case {
    const char* first;
    size_t n;
    int64_t openingYear;
    const char* asOf;
    std::vector<int64_t> months;  // per Annual column
    std::vector<int64_t> yearEnds;
  } cases[] = {
      {"2024-01-01", 30, 2024, "2023-12-31", {12, 12, 6}, {0, 12, 24, 30}},
      {"2024-07-01", 31, 2024, "2024-06-30", {6, 12, 12, 1}, {0, 6, 18, 30, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    engine::Aggregate a = flatAggregate(c.n, 1000, 10);
    for (size_t t = 0; t < c.n; ++t) a.Reserves[t] = 1000 + static_cast<double>(t);
    Statement s = mustBuild(a, nierConfig(0.03), 50, 0.5, c.first);
    struct Year o = s.OpeningYear();
    EXPECT_EQ(o.Year, c.openingYear);
    EXPECT_EQ(o.AsOf.String(), c.asOf);
    EXPECT_EQ(o.Months, 0);
    EXPECT_EQ(s.YearEndMonths(), c.yearEnds);
    std::vector<struct Year> years = s.Annual();
    ASSERT_EQ(years.size(), c.months.size());
    for (size_t i = 0; i < years.size(); ++i) EXPECT_EQ(years[i].Months, c.months[i]);
    EXPECT_DOUBLE_EQ(years[0].OpeningSurplus, 50);
    EXPECT_DOUBLE_EQ(years[1].OpeningSurplus, s.Surplus[static_cast<size_t>(c.yearEnds[1] - 1)]);
    // The last column keeps the last month's balances, part year or not.
    EXPECT_DOUBLE_EQ(years.back().Reserves, s.Reserves.back());
    EXPECT_DOUBLE_EQ(years.back().Assets, s.Assets.back());
    EXPECT_EQ(years.back().AsOf, s.Month(c.n - 1).AsOf);
    double premiums = 0;
    for (const struct Year& y : years) premiums += y.Premiums;
    EXPECT_DOUBLE_EQ(premiums, 10.0 * static_cast<double>(c.n));
  }
  engine::Aggregate a = flatAggregate(2, 10, 0);
  Statement s = mustBuild(a, nierConfig(0), 0, 0.5, "2024-01-31");
  EXPECT_EQ(s.Month(1).AsOf.String(), "2024-03-30");  // end-of-month clamp of 31 Jan + 2 months
}

TEST(StatementYears, NegativeCashIsBorrowing) {
  engine::Aggregate a = flatAggregate(2, 10, 0);
  Statement s = mustBuild(a, nierConfig(0));
  auto p = std::make_shared<assets::Result>();
  p->OpeningCash = 5;
  p->OpeningBookValue = 7;
  p->Cash = {-12, 3};
  p->BookValue = {1, 2};
  p->AccruedInterest = {0, 0};
  p->MarketValue = {1, 2};
  s.Portfolio = p;
  EXPECT_EQ(s.OpeningYear().Cash, 5);
  EXPECT_EQ(s.OpeningYear().BondsBook, 7);
  EXPECT_EQ(s.Month(0).Cash, 0);
  EXPECT_EQ(s.Month(0).Borrowings, 12);
  EXPECT_EQ(s.Month(1).Cash, 3);
  EXPECT_EQ(s.Month(1).Borrowings, 0);
  EXPECT_EQ(s.Annual()[0].Borrowings, 0);
}

}  // namespace
}  // namespace quorvelin::financials
