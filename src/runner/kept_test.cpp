#include "runner/kept.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using engine::Aggregate;
using engine::TotalKey;
using testkit::HasMessage;
using testkit::IsOk;

Aggregate keptLine(double inForce, double reserve) {
  Aggregate a = Aggregate::New(2);
  a.Records = 3;
  a.Policies = inForce;
  a.InForce = {inForce, inForce / 2};
  a.OpeningReserve = reserve;
  a.PV.Premiums = 7;
  a.EndInForce = inForce / 2;
  return a;
}

TEST(AddAggregate, StoresACopyAndAddsItIntoTheTotal) {
  engine::RunResult company;
  company.Groups[TotalKey] = Aggregate::New(2);
  Aggregate term = keptLine(10, 100);
  addAggregate(company, "term", term);
  addAggregate(company, "wl", keptLine(4, 50));
  term.InForce[0] = 999;  // the company holds its own copy
  EXPECT_EQ(company.Groups.at("term").InForce[0], 10);
  const Aggregate& total = company.Groups.at(TotalKey);
  EXPECT_EQ(total.InForce[0], 14);
  EXPECT_EQ(total.OpeningReserve, 150);
  EXPECT_EQ(total.Records, 6);
}

TEST(KeyGuaranteesByLine, KeysEachGuaranteeOnce) {
  Aggregate a = Aggregate::New(1);
  a.KeyGuaranteesByLine("ul");  // no guarantee part: nothing to do
  EXPECT_FALSE(a.SG);
  a.SG.emplace();
  a.SG->Kinds = {{"nlg", "shadow_account"}};
  a.SG->Passing = {{"nlg", {1}}};
  a.SG->Shadow = {{"nlg", {2}}};
  a.KeyGuaranteesByLine("ul");
  a.KeyGuaranteesByLine("ul");
  EXPECT_EQ(a.SG->Names(), std::vector<std::string>{"ul_nlg"});
  EXPECT_TRUE(a.SG->Passing.contains("ul_nlg"));
  EXPECT_TRUE(a.SG->Shadow.contains("ul_nlg"));
}

TEST(SummaryOnly, KeepsTheFiguresAndNoMonth) {
  Aggregate a = keptLine(10, 100);
  a.OpeningCededReserve = 5;
  a.Chargebacks = true;
  Aggregate s = summaryOnly(a);
  EXPECT_EQ(s.Len(), 0u);
  EXPECT_TRUE(s.Reserves.empty());
  EXPECT_EQ(s.Records, 3);
  EXPECT_EQ(s.PV, a.PV);
  EXPECT_EQ(s.OpeningCededReserve, 5);
  EXPECT_TRUE(s.Chargebacks);
  EXPECT_FALSE(s.SG);
  EXPECT_FALSE(s.FIA);

  a.SG.emplace();
  a.SG->PVGuaranteeCost = 2;
  a.SG->GuaranteeCost = {1, 1};
  EXPECT_EQ(summaryOnly(a).SG->GuaranteedZeroAV, (projection::MonthVector{0})) << "an empty list gives one 0";
  a.SG->GuaranteedZeroAV = {4, 6};
  s = summaryOnly(a);
  EXPECT_EQ(s.SG->GuaranteedZeroAV, (projection::MonthVector{6}));
  EXPECT_EQ(s.SG->PVGuaranteeCost, 2);
  EXPECT_TRUE(s.SG->GuaranteeCost.empty());
}

TEST(Kept, LinesWholeOrSummariesTheTotalAlwaysASummary) {
  engine::RunResult company;
  company.Groups[TotalKey] = Aggregate::New(2);
  addAggregate(company, "a", keptLine(10, 1));
  addAggregate(company, "b", keptLine(4, 2));

  engine::RunResult whole = kept(company, true);
  EXPECT_EQ(whole.Groups.at("a").Len(), 2u);
  EXPECT_EQ(whole.Groups.at(TotalKey).Len(), 0u);
  EXPECT_EQ(whole.Groups.at(TotalKey).Policies, 14);
  EXPECT_EQ(kept(company, false).Groups.at("a").Len(), 0u);

  engine::RunResult stored = keptStored(company, {{"a", "k1"}, {"b", ""}});
  EXPECT_EQ(stored.Groups.at("a").Len(), 0u) << "read back from the store when needed";
  EXPECT_EQ(stored.Groups.at("b").Len(), 2u) << "no key: kept whole";
  EXPECT_EQ(stored.Groups.at(TotalKey).Len(), 0u);
}

TEST(CheckKept, Limits) {
  const std::vector<int64_t> three(3, 200'000);
  base::Outcome<int64_t> k = checkKept(100, three, false);
  EXPECT_THAT(k, IsOk());
  EXPECT_EQ(k.value(), 60'000'000);
  k = checkKept(10'000, three, false);
  EXPECT_EQ(k.value(), 6'000'000'000);
  EXPECT_THAT(k, HasMessage("the sensitivities reuse every scenario's line results: 10000 scenarios × 3 lines need "
                            "about 5722 MB, over the limit of 4096 MB: run the sensitivities on fewer scenarios "
                            "(scenarios, or -scenarios)"));
  k = checkKept(10'000, three, true);
  EXPECT_THAT(k, IsOk());
  EXPECT_EQ(k.value(), 0);
  EXPECT_THAT(checkKept(int64_t{1} << 40, std::vector<int64_t>{int64_t{1} << 40}, false),
              HasMessage(testing::HasSubstr("over the limit")))
      << "an overflowing product is over the limit";

  base::Outcome<int64_t> r = CheckKeptScenarios(1'000'000, 0, 8);
  EXPECT_THAT(r, IsOk());
  EXPECT_EQ(r.value(), 640'000'000);
  r = CheckKeptScenarios(10'000'000, 0, 8);
  EXPECT_EQ(r.value(), 6'400'000'000);
  EXPECT_THAT(r, HasMessage("keeping every scenario's reserve: 10000000 scenarios × 1 blocks × 8 values need about "
                            "6103 MB, over the limit of 4096 MB: keep fewer scenarios (leave keep blank) or run on "
                            "fewer scenarios"));
}

}  // namespace
}  // namespace quorvelin::runner
