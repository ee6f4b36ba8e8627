#include "runner/earned_rate.h"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/line_prep.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using engine::TotalKey;
using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The asset side as the solve sees it: a 4% book yield, and a result's
// monthly crediting rate kept in its InterestIncome list.
class fakeEarnedAssets : public earnedAssets {
 public:
  std::optional<std::vector<double>> rate5y;
  double BookYield(const assets::Config&) const override { return 0.04; }
  std::optional<double> CreditingRate(const assets::Result& r, size_t t, bool gross) const override {
    if (t >= r.InterestIncome.size() || std::isnan(r.InterestIncome[t])) return std::nullopt;
    return r.InterestIncome[t] + (gross ? 0.001 : 0);
  }
  std::optional<std::vector<double>> ScenarioRate5y(const assets::Config&) const override { return rate5y; }
};

// A pool result of n months with plenty of base, crediting c every month.
std::shared_ptr<assets::Result> earnedPoolResult(size_t n, double c) {
  auto r = std::make_shared<assets::Result>();
  r->Par.assign(n, 100);
  r->BookValue.assign(n, 100);
  r->AccruedInterest.assign(n, 0);
  r->Cash.assign(n, 0);
  r->InterestIncome.assign(n, c);
  r->OpeningBookValue = 100;
  return r;
}

struct earnedFixture {
  runInputs inputs = runInputs::New();
  shared sh;
  std::shared_ptr<financials::Config> fin = std::make_shared<financials::Config>();
  fakeEarnedAssets assets;
  std::ostringstream log;

  earnedFixture() {
    auto settings = std::make_shared<projection::Settings>();
    settings->HorizonYears = 1;
    sh.settings = settings;
    sh.inputs = inputs;
    fin->InvestmentIncome = "asset_portfolio";
    fin->Assets = std::make_shared<financials::AssetConfig>();
  }

  // One pass: the line "ul" reads the pool, whose result credits `credit(pass)`.
  earnedOutcome solve(int64_t sc, const std::function<double(int64_t pass)>& credit, bool reading = true) {
    return solveEarned(sh, sc, fin, &log, assets, [&](earnedPass& ep) {
      earnedProjection pr;
      if (reading) {
        if (!ep.paths.contains("")) {
          std::vector<double> g = earnedGuess(assets, *fin->Assets, ep.months);
          ep.paths[""] = {g, g};
          ep.order.push_back("");
        }
        ep.reads.insert("ul");
      }
      pr.company.Groups[TotalKey] = engine::Aggregate::New(12);
      financials::Statement total;
      total.Group = TotalKey;
      total.Portfolio = earnedPoolResult(12, credit(ep.pass));
      pr.statements.push_back(total);
      return pr;
    });
  }
};

TEST(SolveEarned, NoReadingLineIsOnePassWithNothingRecorded) {
  earnedFixture f;
  int passes = 0;
  earnedOutcome o = f.solve(0, [&](int64_t) { return ++passes, 0.0; }, false);
  EXPECT_THAT(o.err, IsOk());
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(f.log.str(), "");
  EXPECT_TRUE(f.inputs.solves().empty());
  EXPECT_EQ(o.ep.status, "");
}

TEST(SolveEarned, AGuessEqualToThePoolsOwnPathSettlesInPassTwo) {
  earnedFixture f;
  // The pool credits 4% a year on the net basis: its own path is the guess.
  const double c = std::pow(1.04, 1.0 / 12) - 1;
  earnedOutcome o = f.solve(0, [&](int64_t) { return c; });
  ASSERT_THAT(o.err, IsOk());
  EXPECT_EQ(o.ep.pass, 2);
  EXPECT_EQ(o.ep.status, "settled");
  std::vector<std::string> lines = base::Split(f.log.str(), "\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[0], testing::StartsWith(
                            "earned rate pass 1 on the starting guess (the pool's book yield 4.0000%, moving with the "
                            "scenario's 5y rate where the pool reads one); the pool's earned rate moved up to "));
  EXPECT_THAT(lines[1], testing::StartsWith("earned rate pass 2: largest move "));
  EXPECT_THAT(lines[2], testing::MatchesRegex(
                            "earned rate settled in 2 passes; largest move in the last [0-9.]+% a year \\(month [0-9]+\\)"));
  ASSERT_EQ(f.inputs.solves().size(), 1u);
  EXPECT_EQ(f.inputs.solves()[0].status, "settled");
  EXPECT_EQ(f.inputs.solves()[0].passes, 2);
  EXPECT_EQ(f.inputs.solves()[0].segment, "");
}

TEST(SolveEarned, AMoveThatNeverFallsStopsAfterTwentyPasses) {
  earnedFixture f;
  f.sh.sensitivity = "up";
  // The pool's own rate flips between about 1.2% and 2.4% a year by pass.
  earnedOutcome o = f.solve(3, [](int64_t pass) { return pass % 2 == 0 ? 0.001 : 0.002; });
  ASSERT_THAT(o.err, IsOk());
  EXPECT_EQ(o.ep.pass, 20);
  EXPECT_EQ(o.ep.status, "not_settled");
  const std::string log = f.log.str();
  EXPECT_THAT(log, HasSubstr("earned rate scenario 3: pass 20: largest move "));
  EXPECT_THAT(log, HasSubstr("earned rate scenario 3: did not settle in 20 passes; largest move "));
  EXPECT_THAT(log, HasSubstr("; results are the last pass's\n"));
  ASSERT_EQ(f.inputs.solves().size(), 1u);
  const earnedSolve rec = f.inputs.solves()[0];
  EXPECT_EQ(rec.sensitivity, "up");
  EXPECT_EQ(rec.scenario, 3);
  EXPECT_EQ(rec.status, "not_settled");
  EXPECT_EQ(rec.month, 2) << "the first month of the largest difference (month 1 is the book yield)";
}

TEST(SolveEarned, APassErrorEndsTheSolve) {
  earnedFixture f;
  earnedOutcome o = solveEarned(f.sh, 0, f.fin, &f.log, f.assets, [](earnedPass&) {
    earnedProjection pr;
    pr.err = base::Errorf("line ul: boom");
    return pr;
  });
  EXPECT_THAT(o.err, HasMessage("line ul: boom"));
  f.fin->Assets.reset();
  earnedPass ep;
  ep.fin = f.fin;
  EXPECT_TRUE(base::Is(ep.pool("").error(), errPortfolioNoPool()));
}

TEST(EarnedPass, ApplyLeavesANonReadingLineAloneAndFlushWritesInLineOrder) {
  earnedFixture f;
  earnedPass ep;
  ep.fin = f.fin;
  ep.assets = &f.assets;
  ep.months = 12;
  preparedLine pl;
  pl.basis = std::make_shared<assumptions::Basis>();
  base::Result<bool> reads = ep.apply("term", pl);
  ASSERT_THAT(reads, IsOk());
  EXPECT_FALSE(*reads);
  EXPECT_TRUE(ep.reads.empty());
  EXPECT_TRUE(ep.paths.empty()) << "no path is made for a line that does not read the pool";

  for (const char* line : {"b", "a"}) {
    ep.logs[line] = std::make_shared<std::ostringstream>();
    *ep.logs[line] << "== line " << line << "\n";
  }
  std::ostringstream w;
  ep.flush(&w, {"a", "c", "b"});
  EXPECT_EQ(w.str(), "== line a\n== line b\n");
  ep.flush(&w, {"a", "b"});
  EXPECT_EQ(w.str(), "== line a\n== line b\n") << "a buffer is written once";
}

TEST(EarnedPath, GuessAndOwnPath) {
  fakeEarnedAssets ea;
  assets::Config a;
  EXPECT_THAT(earnedGuess(ea, a, 3), ElementsAre(0.04, 0.04, 0.04));
  ea.rate5y = std::vector<double>{0.03, 0.035};
  std::vector<double> g = earnedGuess(ea, a, 3);
  EXPECT_DOUBLE_EQ(g[1], 0.045);
  EXPECT_DOUBLE_EQ(g[2], 0.045) << "past the scenario's end: its last month";

  auto r = earnedPoolResult(3, 0.01);
  r->InterestIncome[1] = std::nan("");  // no positive base: a rate of 0
  earnedRates p = earnedPathOf(ea, *r, 0.04, 3);
  EXPECT_EQ(p.net[0], 0.04);
  EXPECT_DOUBLE_EQ(p.net[1], std::pow(1.01, 12) - 1);
  EXPECT_DOUBLE_EQ(p.gross[1], std::pow(1.011, 12) - 1);
  EXPECT_EQ(p.net[2], 0);
  EXPECT_TRUE(base::Is(earnedPath(ea, a, nullptr, 3).error(), errPortfolioNoPool()));
  EXPECT_TRUE(base::Is(earnedPath(ea, a, earnedPoolResult(1, 0).get(), 3).error(), errPortfolioNoPool()));
  EXPECT_THAT(earnedPath(ea, a, earnedPoolResult(2, 0).get(), 3), IsOk());
}

TEST(CheckBase, OnlyWhileAReadingLineIsInForce) {
  auto r = earnedPoolResult(12, 0);
  for (size_t e = 5; e < 12; ++e) r->BookValue[e] = 0;  // from the start of month 7
  engine::RunResult company;
  company.Groups["ul"] = engine::Aggregate::New(12);
  company.Groups["ul"].InForce = {5, 5, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0};  // ran off by the end of month 7
  EXPECT_THAT(checkBase(*r, company, {"ul"}, 0, 12, ""), IsOk());

  company.Groups["ul"].InForce[7] = 1;
  base::Error err = checkBase(*r, company, {"other", "ul"}, 2, 12, "");
  EXPECT_THAT(err, HasMessage("line ul reads the asset pool's earned rate, and in scenario 2 the pool's base (book "
                              "value, accrued interest and positive cash) is 0.00 at the start of projection month 7, "
                              "with the line's policies in force after it: the earned rate has no base, and there is "
                              "no fallback rate. Give the pool assets for the horizon (a reinvestment strategy, or a "
                              "shorter horizon)"));
  ASSERT_NE(base::As<poolRanOut>(err), nullptr);
}

TEST(CheckPoolCash, FirstNegativeMonth) {
  earnedFixture f;
  auto r = earnedPoolResult(12, 0);
  r->Cash[4] = -12.345;
  r->Cash[8] = -1;
  assets::Config a;
  ASSERT_THAT(checkPoolCash(f.sh, r.get(), &a, false, 0, "", &f.log), IsOk());
  EXPECT_EQ(f.log.str(),
            "warning     the asset pool's cash is negative (-12.35) at the end of projection month 5, and the "
            "strategy gives no cash.borrowing_rate, so it borrows at no cost: give cash.borrowing_rate\n");
  EXPECT_THAT(checkPoolCash(f.sh, r.get(), &a, true, 4, "", &f.log),
              HasMessage("scenario 4: the asset pool's cash is negative (-12.35) at the end of projection month 5, "
                         "and the strategy gives no cash.borrowing_rate, so it borrows at no cost, and a line reads "
                         "the pool's earned rate: give cash.borrowing_rate"));
  a.HasBorrowingRate = true;
  EXPECT_THAT(checkPoolCash(f.sh, r.get(), &a, true, 0, "", &f.log), IsOk());
}

TEST(EarnedSolves, FileAndWarning) {
  testkit::TempDir d;
  runInputs rec = runInputs::New();
  EXPECT_EQ(rec.warnSolves(d.dir()), "");
  ASSERT_THAT(rec.writeSolves(d.dir()), IsOk());
  EXPECT_TRUE(d.names().empty()) << "no records: no file";

  rec.solve({"", 0, "", 2, 0.00001234, 3, "settled"});
  rec.solve({"", 1, "", 20, 0.5, 7, "not_settled"});
  rec.solve({"up", 2, "", 4, 0, 0, "failed"});
  rec.solve({"up", 3, "", 4, 0, 0, "failed"});
  ASSERT_THAT(rec.writeSolves(d.dir()), IsOk());
  EXPECT_EQ(d.read("earned_rate_solve.csv"),
            "sensitivity,scenario,passes,largest_move,month,status\n"
            ",,2,0.0000123400,3,settled\n"
            ",1,20,0.5000000000,7,not_settled\n"
            "up,2,4,,,failed\n"
            "up,3,4,,,failed\n");
  EXPECT_EQ(rec.warnSolves(d.dir()), "\nwarning     earned rate: 1 scenario did not settle, 2 scenarios failed (the "
                                     "asset pool ran out); see " +
                                         d.path("earned_rate_solve.csv") + " and the run log\n");

  runInputs segs = runInputs::New();
  segs.solve({"", 2, "S1", 20, 0.5, 7, "not_settled"});
  segs.solve({"", 2, "S2", 20, 0.25, 1, "not_settled"});
  ASSERT_THAT(segs.writeSolves(d.dir()), IsOk());
  EXPECT_EQ(d.read("earned_rate_solve.csv"),
            "sensitivity,scenario,segment,passes,largest_move,month,status\n"
            ",2,S1,20,0.5000000000,7,not_settled\n"
            ",2,S2,20,0.2500000000,1,not_settled\n");
  EXPECT_EQ(segs.warnSolves(""), "\nwarning     earned rate: 1 scenario did not settle; see earned_rate_solve.csv "
                                 "(written with -out) and the run log\n");
}

TEST(EarnedRecovery, ParseIdentityAndReadback) {
  EXPECT_EQ(ParseEarnedRecovery("").value(), EarnedRecovery::none);
  EXPECT_EQ(ParseEarnedRecovery("none").value(), EarnedRecovery::none);
  EXPECT_EQ(ParseEarnedRecovery("midpoint_after_limit").value(), EarnedRecovery::midpoint_after_limit);
  EXPECT_THAT(ParseEarnedRecovery("Midpoint_after_limit"),
              HasMessage("earned_recovery \"Midpoint_after_limit\": want none or midpoint_after_limit"));
  EXPECT_EQ(RecoveryIdentity(EarnedRecovery::none), "none");
  EXPECT_EQ(RecoveryIdentity(EarnedRecovery::midpoint_after_limit),
            "midpoint_after_limit:first=20,total=32,next=used/2+raw/2:fresh:accept=max_abs(raw-used)<=0.0001:"
            "all_scenarios,net,gross,months:inner_roots_settled");
  EXPECT_EQ(RecoveryIdentity(static_cast<EarnedRecovery>(2)), "invalid earned recovery 2");

  EarnedRecoveryReadback rb = recoveryReadback(25, EarnedResidualReadback{0.0002, 4});
  EXPECT_TRUE(rb.Used);
  EXPECT_EQ(rb.InitialPasses, 20);
  EXPECT_EQ(rb.RecoveryPasses, 5);
  rb = recoveryReadback(7, std::nullopt);
  EXPECT_FALSE(rb.Used);
  EXPECT_EQ(rb.RecoveryPasses, 0);
  EXPECT_FALSE(rb.RawResidual);
}

}  // namespace
}  // namespace quorvelin::runner
