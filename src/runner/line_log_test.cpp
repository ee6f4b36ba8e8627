#include "runner/line_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "runner/load.h"
#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using engine::Aggregate;
using engine::RunResult;
using engine::TotalKey;
using testkit::IsOk;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(LineLog, ThousandsGroupDigitsByThree) {
  struct Case {
    int64_t n;
    std::string want;
  } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {-1234567, "-1,234,567"},
               {INT64_MIN, "-9,223,372,036,854,775,808"}};
  for (const Case& c : cases) EXPECT_EQ(thousands(c.n), c.want) << c.n;
}

TEST(LineLog, GroupsWarningWhenGroupsAndBatchesInFlightPassHalfTheLimit) {
  Options o;
  o.Workers = 1;
  o.Batch = 1000;
  EXPECT_EQ(groupsWarning(3000, 10000, o), "");
  EXPECT_EQ(groupsWarning(3001, 10000, o),
            "3001 groups (plan_code has 3001 values): with the batches in flight, over half the 10000 group "
            "aggregates the run's memory allows: is the policy number mapped to plan_code?");
}

TEST(LineLog, HeaderFirstWritesTheHeaderBeforeTheFirstLineOrAtTheEnd) {
  std::ostringstream log;
  {
    headerFirst hf(&log, [](std::ostream& w) { w << "head\n"; });
    EXPECT_EQ(log.str(), "");
    hf.stream() << "body\n";
    hf.finish();
    EXPECT_EQ(log.str(), "head\nbody\n");
  }
  headerFirst quiet(&log, [](std::ostream& w) { w << "only\n"; });
  quiet.finish();
  quiet.finish();
  EXPECT_EQ(log.str(), "head\nbody\nonly\n");
}

// A result whose groups carry the given present values.
RunResult resultOf(std::vector<std::pair<std::string, projection::FlowPVs>> groups) {
  RunResult r;
  for (auto& [key, pv] : groups) {
    Aggregate a;
    a.Records = 1;
    a.Policies = 1;
    static_cast<projection::FlowPVs&>(a.PV) = pv;
    r.Groups.emplace(key, std::move(a));
  }
  return r;
}

TEST(LineLog, GroupTableHasEightColumnsUntilAGroupNeedsMore) {
  projection::FlowPVs plain{.Premiums = 100, .DeathBenefits = 40, .Commissions = 10, .CommissionChargebacks = 3,
                            .LoanNetting = 0};
  projection::FlowPVs divs = plain;
  divs.CashDividends = 5;
  divs.LoanNetting = 2;
  shared sh;
  struct Case {
    std::string name;
    RunResult res;
    std::vector<std::string> extra;
  } cases[] = {
      {"no group has more", resultOf({{"A", plain}, {TotalKey, plain}}), {}},
      {"one group has dividends and netting",
       resultOf({{"A", plain}, {"B", divs}, {TotalKey, plain}}),
       {"PV dividends", "PV netting"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream log;
    printGroups(log, c.res, sh);
    std::string head = log.str().substr(0, log.str().find('\n'));
    std::string want = "group          records  policies        PV prem       PV death   PV surrender     PV annuity"
                       "   PV annuitize     PV expense  PV commission  PV chargeback";
    for (const std::string& e : c.extra) want += base::Sprintf(" %14s", e);
    want += "     outgo-prem        reserve     cash value";
    EXPECT_EQ(head, want);
    EXPECT_THAT(log.str(), HasSubstr("\nALL                  1         1 "));
  }
  // The chargeback and netting columns print negated; outgo-prem subtracts them.
  std::ostringstream row;
  printSummaryRow(row, summaryPVColumns({&divs}), divs, 7, 0);
  EXPECT_EQ(row.str(), base::Sprintf(" %14s %14s %14s %14s %14s %14s %14s %14s %14s %14s %14s %14s %14s\n", "100.00",
                                     "40.00", "0.00", "0.00", "0.00", "0.00", "10.00", "-3.00", "5.00", "-2.00",
                                     "-50.00", "7.00", "0.00"));
}

TEST(LineLog, TheValuationDateNoteFollowsTablesOnlyWithAReserveOrNonforfeitureBasis) {
  auto settings = std::make_shared<projection::Settings>();
  settings->ValuationDate = *base::Date::FromYMD(2024, 12, 31);
  shared sh;
  sh.settings = settings;
  sh.resBasis = std::make_shared<const std::map<std::string, ReserveBasisPtr>>(
      std::map<std::string, ReserveBasisPtr>{{"term", nullptr}});
  const RunResult res = resultOf({{TotalKey, {}}});
  std::ostringstream none;
  printGroups(none, res, sh);
  EXPECT_THAT(none.str(), Not(HasSubstr("valuation date")));
  sh.nfBasis = std::make_shared<const std::map<std::string, NonforfeitureBasisPtr>>(
      std::map<std::string, NonforfeitureBasisPtr>{{"term", std::make_shared<NonforfeitureBasis>()}});
  std::ostringstream with;
  printGroups(with, res, sh);
  EXPECT_THAT(with.str(), HasSubstr("\n(reserves and cash values are at the valuation date, 2024-12-31)\n"));
}

TEST(LineLog, APlanCodedAllIsWarnedOncePerPreparedLine) {
  base::Result<RunFile> rf = LoadRunFile("testdata/model/config/run.yaml");
  ASSERT_THAT(rf, IsOk());
  Options o = rf->Options("testdata/model/config/run.yaml");
  base::Result<loadedRun> run = load(o);
  ASSERT_THAT(run, IsOk());
  base::Result<std::unique_ptr<preparedLine>> pl = prepareLine(run->lines.at(0), run->s);
  ASSERT_THAT(pl, IsOk());
  RunResult res = resultOf({{"ALL", {}}, {TotalKey, {}}});
  std::ostringstream log;
  printResultWarnings(**pl, log, res);
  printResultWarnings(**pl, log, res);
  const std::string text = log.str();
  const std::string want = "warning     Line \"term20\": plan code \"ALL\" is also the label";
  ASSERT_THAT(text, HasSubstr(want));
  EXPECT_EQ(text.find(want), text.rfind(want)) << text;
  // The line has a ledger: the warning says which row the ledger's ALL is.
  EXPECT_THAT(text, HasSubstr("The ledger's row \"ALL\" is the total, not the plan."));
}

}  // namespace
}  // namespace quorvelin::runner
