#include "modelpoint/rolled_av.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modelpoint/cashflows.h"
#include "scenarios/index_levels.h"
#include "testkit/temp_dir.h"

namespace quorvelin::projection {
namespace {

// Six months of an account-value run: 100 policies falling by 10 a month,
// a fixed account with declared rates and an indexed one without.
CashValueResult avRun() {
  CashValueResult av;
  av.InForce = {100, 90, 80, 70, 60, 50};
  av.Face = {1000, 1000, 1000, 1100, 1100, 1100};
  av.LoanBalanceBOM = {0, 0, 0, 1400, 0, 0};
  av.Accounts = {
      AVAccountFlows{.Name = "fixed", .Kind = "fixed", .CreditedRate = std::vector<double>(6, 0.03),
                     .DeclaredRates = {0.04, 0.04, 0.04, 0.045, 0.045, 0.045}, .AVStart = {0, 0, 0, 7000, 0, 0}},
      AVAccountFlows{.Name = "s1", .Kind = "indexed", .CreditedRate = {0, 0, 0, 0.06, 0, 0}, .DeclaredRates = {},
                     .AVStart = {0, 0, 0, 14000, 0, 0}},
  };
  return av;
}

TEST(RolledState, AccountsFaceAndLoan) {
  CashFlows cf;
  // What an earlier record left behind is cleared.
  cf.RolledAV = RolledAccountValue{.Month = 9, .Minimum = 5, .Strategies = {RolledStrategy{}}, .Split = GLWBSplit{}};
  CashValueResult av = avRun();
  av.RolledGrace = GraceTerms{.MonthsInDefault = 1, .ArrearsFees = 0, .ArrearsCOI = 0};
  writeRolledAV(cf, av, 3);
  ASSERT_TRUE(cf.RolledAV);
  const RolledAccountValue& r = *cf.RolledAV;
  EXPECT_EQ(r.Month, 3);
  EXPECT_EQ(r.Face, 1100);
  EXPECT_EQ(r.Lives, 70);
  EXPECT_DOUBLE_EQ(r.LoanBalance, 20);
  ASSERT_EQ(r.Accounts.size(), 2u);
  EXPECT_DOUBLE_EQ(r.Accounts[0].Value, 100);
  EXPECT_EQ(r.Accounts[0].Rate, 0.045);  // declared, not credited
  EXPECT_DOUBLE_EQ(r.Accounts[1].Value, 200);
  EXPECT_EQ(r.Accounts[1].Rate, 0.06);
  EXPECT_EQ(r.Grace, av.RolledGrace);
  EXPECT_FALSE(r.Minimum);
  EXPECT_TRUE(r.Strategies.empty());
  EXPECT_FALSE(r.Split);
}

TEST(RolledState, NothingWithoutARollMonth) {
  CashFlows cf;
  writeRolledAV(cf, avRun(), 0);
  EXPECT_FALSE(cf.RolledAV);
}

TEST(RolledState, NobodyInForce) {
  CashValueResult av = avRun();
  av.InForce[3] = 0;
  CashFlows cf;
  writeRolledAV(cf, av, 3);
  for (const RolledAccount& a : cf.RolledAV->Accounts) EXPECT_EQ(a.Value, 0) << a.Name;
  EXPECT_EQ(cf.RolledAV->LoanBalance, 0);
}

TEST(RolledState, MinimumCashValue) {
  CashFlows cf;
  EXPECT_TRUE(writeRolledMinimum(cf, 0.875, {1, 2, 3}).ok());  // nothing rolled: nothing to do
  writeRolledAV(cf, avRun(), 3);
  EXPECT_TRUE(writeRolledMinimum(cf, 0, {1, 2, 3}).ok());
  EXPECT_FALSE(cf.RolledAV->Minimum);
  EXPECT_TRUE(writeRolledMinimum(cf, 0.875, {1, 2, 3}).ok());
  EXPECT_EQ(cf.RolledAV->Minimum, 3);
  EXPECT_EQ(writeRolledMinimum(cf, 0.875, {1, 2}).Message(),
            "rolled snapshot: minimum cash value month 3 is outside month-end values 1 to 2");
}

// A renewal solver answering from fixed values.
class stubSolver : public RenewalSolver {
 public:
  std::string solve;
  std::optional<double> rate;
  std::string refusal;
  base::Result<double> credit = 0.0;
  mutable int64_t creditStart = 0, creditYear = 0;
  std::string Solve() const override { return solve; }
  std::pair<std::optional<double>, std::string> snapshotRate(const std::string&, const std::string&,
                                                             const std::string&) const override {
    return {rate, refusal};
  }
  base::Result<double> creditOf(int64_t start, int64_t year, const CreditingContext&) const override {
    creditStart = start;
    creditYear = year;
    return credit;
  }
};

struct rolledStrategyCase {
  const char* name;
  int64_t t;
  int64_t D;  // months in force at the valuation date
  IndexTerms terms;
  IndexSource source;
  std::optional<double> given;
  std::shared_ptr<const RenewalSolver> solver;
  std::optional<double> current;
  std::optional<double> toDate;
  std::string refusal;
};

TEST(RolledState, StrategyTermInProgress) {
  const double g12 = 0.12;
  const double monthly = std::pow(1 + g12, 1.0 / 12) - 1;
  auto solverWith = [](auto set) {
    auto s = std::make_shared<stubSolver>();
    set(*s);
    return std::shared_ptr<const RenewalSolver>(s);
  };
  const rolledStrategyCase cases[] = {
      {"a term starting at t", 12, 0, {12, 0}, FixedGrowthReturns{.Growth = g12, .Method = "", .ToDate = 0.05, .Average = {}},
       0.08, nullptr, std::nullopt, std::nullopt, ""},
      {"begun before the valuation date, returns chain", 3, 6, {12, 0},
       FixedGrowthReturns{.Growth = g12, .Method = "", .ToDate = 0.05, .Average = {}}, 0.08, nullptr, 0.08,
       std::pow(1 + g12, 0.25) * 1.05 - 1, ""},
      {"begun before the valuation date, monthly sums add", 3, 6, {12, 0},
       FixedGrowthMonthlySum{.Growth = g12, .MonthlyCap = {}, .Current = {}, .ToDate = 0.02}, 0.5, nullptr, 0.5,
       0.02 + 3 * monthly, ""},
      // t + D - Start = -3: the floor modulo puts the term's start 7 months
      // before the valuation date, so the record's own return continues.
      {"term start after the valuation month", 2, 0, {12, 5},
       FixedGrowthMonthlySum{.Growth = g12, .MonthlyCap = {}, .Current = {}, .ToDate = 0.01}, 0.5, nullptr, 0.5,
       0.01 + 2 * monthly, ""},
      {"begun inside the projection, capped by the policy year's cap", 5, 0, {12, 1},
       FixedGrowthMonthlySum{.Growth = g12, .MonthlyCap = {0.001}, .Current = {}, .ToDate = 0.02}, std::nullopt, nullptr,
       std::nullopt, 4 * 0.001, ""},
      {"begun inside the projection, the solver's rate", 5, 0, {12, 1}, IndexSource{}, std::nullopt,
       solverWith([](stubSolver& s) { s.rate = 0.07; }), 0.07, std::nullopt, ""},
      {"the solver cannot say", 5, 0, {12, 1}, IndexSource{}, std::nullopt,
       solverWith([](stubSolver& s) { s.refusal = "strategy s1 renewal.solve cap has no committed result"; }),
       std::nullopt, std::nullopt, "strategy s1 renewal.solve cap has no committed result"},
      {"option budget credit of a term before the valuation date", 3, 6, {12, 0}, IndexSource{}, std::nullopt,
       solverWith([](stubSolver& s) { s.credit = 0.045; }), 0.045, std::nullopt, ""},
      {"option budget credit fails", 3, 6, {12, 0}, IndexSource{}, std::nullopt,
       solverWith([](stubSolver& s) { s.credit = base::New("no option budget for policy year 1"); }), std::nullopt,
       std::nullopt, "strategy s1: no option budget for policy year 1"},
  };
  for (const rolledStrategyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp;
    mp.DurationMonths = c.D;
    mp.FIA.CurrentRates = {c.given};
    CashValueResult av = avRun();
    av.InForce = std::vector<double>(13, 10);
    av.Face = std::vector<double>(13, 1000);
    av.LoanBalanceBOM.clear();
    av.Accounts = {AVAccountFlows{.Name = "s1", .Kind = "indexed", .CreditedRate = std::vector<double>(13, 0),
                                  .DeclaredRates = {}, .AVStart = std::vector<double>(13, 100)}};
    CashFlows cf;
    writeRolledAV(cf, av, c.t);
    strategySet set{.strats = {{"s1", "point_to_point"}}, .terms = {c.terms}, .indexes = {c.source}, .alloc = {1},
                    .renewals = {c.solver}};
    writeRolledStrategies(cf, mp, set, av.Accounts, c.t, CreditingContext{});
    ASSERT_EQ(cf.RolledAV->Strategies.size(), 1u);
    const RolledStrategy& s = cf.RolledAV->Strategies[0];
    EXPECT_EQ(s.Current, c.current);
    ASSERT_EQ(s.ToDate.has_value(), c.toDate.has_value());
    if (c.toDate) {
      EXPECT_NEAR(*s.ToDate, *c.toDate, 1e-15);
    }
    EXPECT_FALSE(s.Average);
    EXPECT_EQ(s.Refusal, c.refusal);
    EXPECT_EQ(cf.RolledAV->StrategyNames, std::vector<std::string>{"s1"});
    EXPECT_EQ(cf.RolledAV->Allocation, std::vector<double>{1});
  }
}

TEST(RolledState, OptionBudgetCreditAsksForTheTermsStart) {
  auto solver = std::make_shared<stubSolver>();
  solver->credit = 0.05;
  ModelPoint mp;
  mp.DurationMonths = 30;
  CashFlows cf;
  CashValueResult av = avRun();
  writeRolledAV(cf, av, 3);
  strategySet set{.strats = {{"s1", "point_to_point"}}, .terms = {{12, 0}}, .indexes = {IndexSource{}}, .alloc = {},
                  .renewals = {solver}};
  writeRolledStrategies(cf, mp, set, av.Accounts, 3, CreditingContext{});
  // h = (3 + 30) mod 12 = 9: the term began at projection month -6, policy
  // month 24, in policy year 3.
  EXPECT_EQ(solver->creditStart, -6);
  EXPECT_EQ(solver->creditYear, 3);
}

TEST(RolledState, FixedStrategyTakesItsCreditedRate) {
  CashFlows cf;
  CashValueResult av = avRun();
  writeRolledAV(cf, av, 3);
  strategySet set{.strats = {{"fixed", "fixed"}, {"s1", "point_to_point"}}, .terms = {{12, 0}, {12, 3}},
                  .indexes = {IndexSource{}, IndexSource{}}, .alloc = {0.5, 0.5}, .renewals = {}};
  writeRolledStrategies(cf, ModelPoint{}, set, av.Accounts, 3, CreditingContext{});
  ASSERT_EQ(cf.RolledAV->Strategies.size(), 2u);
  EXPECT_EQ(cf.RolledAV->Strategies[0].Current, 0.03);
  EXPECT_FALSE(cf.RolledAV->Strategies[1].Current);  // its term starts at t

  // A record kept for another month is left alone.
  cf.RolledAV->Month = 4;
  cf.RolledAV->Strategies.clear();
  writeRolledStrategies(cf, ModelPoint{}, set, av.Accounts, 3, CreditingContext{});
  EXPECT_TRUE(cf.RolledAV->Strategies.empty());
}

TEST(RolledState, RunningAverages) {
  // Fixed growth of 12% a year on an averaging strategy, three months in,
  // carried from a term already 2 months old at the valuation date.
  FixedGrowthReturns src{.Growth = 0.12, .Method = "monthly_average", .ToDate = 0,
                         .Average = AverageToDate{.Sum = 2.5, .Start = 0.9, .Months = 2}};
  ToDateResult r = rolledToDate(src, 0, 3, 0, std::nullopt, "", CreditingContext{});
  ASSERT_TRUE(r.Average);
  EXPECT_FALSE(r.ToDate);
  const double g = std::pow(1.12, 0.25);
  double sum = 2.5;
  for (int k = 1; k <= 3; ++k) sum += std::pow(1.12, k / 12.0);
  EXPECT_EQ(r.Average->Months, 5);
  EXPECT_DOUBLE_EQ(r.Average->Sum, sum / g);
  EXPECT_DOUBLE_EQ(r.Average->Start, 0.9 / g);

  // A term begun inside the projection starts its own average.
  r = rolledToDate(src, 1, 3, 0, std::nullopt, "", CreditingContext{});
  ASSERT_TRUE(r.Average);
  EXPECT_EQ(r.Average->Months, 2);
  EXPECT_DOUBLE_EQ(r.Average->Start, 1 / std::pow(1.12, 2.0 / 12));

  // No source: nothing but the refusal passed in.
  r = rolledToDate(IndexSource{}, 0, 3, 0, std::nullopt, "why", CreditingContext{});
  EXPECT_FALSE(r.ToDate);
  EXPECT_FALSE(r.Average);
  EXPECT_EQ(r.Refusal, "why");
}

TEST(RolledState, CellSplitAndPools) {
  CashFlows cf;
  writeRolledAV(cf, avRun(), 3);
  cf.RolledAV->GLWB = GLWBRolled{.Month = 3, .Written = true, .UMoved = 0.25};
  const double lives = cf.RolledAV->Lives;

  EXPECT_EQ(rolledSplitOf(cf, {.moved = {0, 1, 0, 2}}, 4), nullptr);  // of another month
  EXPECT_EQ(rolledSplitOf(cf, {.moved = {0, 1, 0}}, 3), nullptr);     // moves not reaching t

  // Policies moving in month t itself are still at its start with those not
  // withdrawing, and they are more to start.
  GLWBSplit* split = rolledSplitOf(cf, {.moved = {0, 5, 0, 4, 0, 0}}, 3);
  ASSERT_NE(split, nullptr);
  EXPECT_FALSE(split->NoMore);
  EXPECT_EQ(split->Utilised, 0.25);
  EXPECT_EQ(cf.RolledAV->Lives, lives + 4);
  EXPECT_EQ(&*cf.RolledAV->Split, split);

  const struct {
    std::vector<double> moved;
    bool noMore;
  } cases[] = {{{0, 5, 0, 0, 0, 0}, true}, {{0, 0, 0, 0, 0, 3}, false}};
  for (const auto& c : cases) {
    CashFlows other;
    writeRolledAV(other, avRun(), 3);
    GLWBSplit* s = rolledSplitOf(other, {.moved = c.moved}, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NoMore, c.noMore);
  }

  // A pool that received policies in month t is written as before the move;
  // shadow and collateral accounts keep their values.
  RolledAccountValue pool;
  pool.Lives = 12;
  pool.Accounts = {RolledAccount{.Name = "gf", .Kind = "shadow", .Value = 9, .Rate = 0},
                   RolledAccount{.Name = "fixed", .Kind = "fixed", .Value = 100, .Rate = 0},
                   RolledAccount{.Name = "s1", .Kind = "indexed", .Value = 200, .Rate = 0}};
  split->add(pool, glwbPool{.withdrawing = true, .preSet = true, .preLives = 8, .preAV = {90}});
  split->add(pool, glwbPool{});
  ASSERT_EQ(split->Pools.size(), 2u);
  EXPECT_EQ(split->Pools[0].Lives, 8);
  EXPECT_EQ(split->Pools[0].Accounts[0].Value, 9);
  EXPECT_EQ(split->Pools[0].Accounts[1].Value, 90);
  EXPECT_EQ(split->Pools[0].Accounts[2].Value, 200);
  EXPECT_EQ(split->Pools[1], pool);
}

TEST(RolledState, GLWBStartAge) {
  const assumptions::PolicyGLWB design{
      .GLWB = std::make_shared<const assumptions::GLWB>(
          assumptions::GLWB{.RollUp = {.Rate = 0.05, .Type = "simple", .From = "valuation"}}),
      .WithdrawalPct = {{0, 0.04}, {65, 0.05}}};
  const struct {
    const char* name;
    double amount;
    bool ok;
    int64_t age;
  } cases[] = {
      {"its own start age", 4000, true, 60},
      {"the first age from issue", 5000, true, 65},
      {"none reproduces it", 4500, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GLWB g{.Design = &design, .u = 1, .s = 100000, .a = c.amount, .anniversaries = 4, .startAge = 60, .issueAge = 55};
    g.snapshot(3, 12 * 15);
    ASSERT_TRUE(g.rolled);
    EXPECT_TRUE(g.rolled->Written);
    EXPECT_EQ(g.rolled->Month, 3);
    EXPECT_EQ(g.rolled->RollUpYears, 4);
    EXPECT_TRUE(g.rolled->Simple);
    EXPECT_TRUE(g.rolled->FromValuation);
    EXPECT_EQ(g.rolled->StartAgeOK, c.ok);
    EXPECT_EQ(g.rolled->StartAge, c.age);
  }
}

TEST(RolledState, GuaranteeOpenings) {
  auto cum = std::make_shared<CumulativePremiumGuarantee>();
  cum->OpeningPaid = 100;
  cum->OpeningDue = 90;
  cum->InterestRate = 0.04;
  cum->Timing = 12;
  MultiGuarantee mg{.Members = {SGMember{.Name = "nlg", .lost = false, .passedLast = true, .Premium = cum},
                                SGMember{.Name = "shadow", .lost = true, .passedLast = false, .Premium = nullptr}},
                    .Annual = true, .rollMonth = 27};
  mg.snapshot();
  ASSERT_TRUE(mg.rolled);
  EXPECT_EQ(mg.rolled->Names, (std::vector<std::string>{"nlg", "shadow"}));
  EXPECT_EQ(mg.rolled->Dead, (std::vector<bool>{false, true}));
  EXPECT_EQ(mg.rolled->Premium, (std::vector<bool>{true, false}));
  EXPECT_EQ(mg.rolled->Paid[0], 100);  // not started: the openings it was given
  EXPECT_EQ(mg.rolled->PolicyMonth, 27);

  cum->started = true;
  cum->paid = 208;
  cum->due = 104;
  cum->growth = 1.04;
  auto [paid, due] = cum->openings();
  EXPECT_DOUBLE_EQ(paid, 208);
  EXPECT_DOUBLE_EQ(due, 104);

  mg.Lost = true;  // all lost: every guarantee dead
  mg.snapshot();
  EXPECT_EQ(mg.rolled->Dead, (std::vector<bool>{true, true}));
}

TEST(RolledState, ToDateFromScenarioLevels) {
  testkit::TempDir dir;
  dir.write("levels.csv", "scenario,time,spx\n1,0,100\n1,1,102\n1,2,101\n1,3,105\n1,4,108\n");
  auto levels = scenarios::LoadIndexLevels(dir.write(
      "levels.yaml",
      "file: {path: levels.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
      "indices:\n  - {index: SPX, column: spx}\n"));
  ASSERT_TRUE(levels.has_value()) << levels.error().Message();
  const CreditingContext ctx{.Scenario = 1};

  // A monthly sum capped at 3% a month, for a term begun at month 1.
  MonthlySumReturns sum{.Levels = *levels, .Column = 0, .MonthlyCap = {}, .Current = {}, .ToDate = 0.5,
                        .DividendYield = 0};
  ToDateResult r = rolledToDate(sum, 1, 3, 13, 0.03, "", ctx);
  ASSERT_TRUE(r.ToDate);
  EXPECT_DOUBLE_EQ(*r.ToDate, (101.0 / 102 - 1) + 0.03);

  // A point-to-point return less the dividend yield, continuing the
  // record's own return of 10%.
  ScenarioIndexReturns p2p{.Levels = *levels, .Column = 0, .Method = "point_to_point", .ToDate = 0.1,
                           .DividendYield = 0.02, .Average = {}};
  r = rolledToDate(p2p, 0, 3, 0, std::nullopt, "", ctx);
  ASSERT_TRUE(r.ToDate);
  EXPECT_DOUBLE_EQ(*r.ToDate, (std::pow(0.98, 0.25) * 1.05) * 1.1 - 1);

  // An averaging strategy: the levels so far over the level at t.
  ScenarioIndexReturns avg = p2p;
  avg.Method = "monthly_average";
  avg.DividendYield = 0;
  r = rolledToDate(avg, 1, 3, 13, std::nullopt, "", ctx);
  ASSERT_TRUE(r.Average);
  EXPECT_EQ(r.Average->Months, 2);
  EXPECT_DOUBLE_EQ(r.Average->Start, 102.0 / 105);
  EXPECT_DOUBLE_EQ(r.Average->Sum, (101.0 + 105) / 105);

  // A scenario the set does not hold: nothing, with the reason.
  r = rolledToDate(p2p, 0, 3, 0, std::nullopt, "", CreditingContext{.Scenario = 5});
  EXPECT_FALSE(r.ToDate);
  EXPECT_EQ(r.Refusal, "scenario 5 is not in " + dir.path("levels.yaml") + " (it has 1)");
}

}  // namespace
}  // namespace quorvelin::projection
