#include "assumptions/blocks/crediting.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using scenarios::RateSource;
using yamlx::testutil::msg;

std::string rateText(const RateSource& s) {
  if (s.Portfolio) return base::Sprintf("pool%s*%v,%v", s.Gross ? " gross" : "", s.Scalar, s.Spread);
  if (!s.Tenor.empty()) return base::Sprintf("%s*%v,%v", s.Tenor, s.Scalar, s.Spread);
  return base::Sprintf("%v*%v,%v", s.Rate, s.Scalar, s.Spread);
}

// "months stub issue renewal floor ceiling flags", or the error.
std::string creditingText(const AVCrediting& c) {
  return base::Sprintf("%d %s %s %s %v %s%s%s", c.GuaranteeMonths, rateText(c.Stub), rateText(c.Issue),
                       rateText(c.Renewal), c.Floor, c.Ceiling ? base::Sprintf("%v", *c.Ceiling) : std::string("-"),
                       c.HoldStub ? " hold" : "", c.NoIssue ? " noissue" : "");
}

TEST(Crediting, BuildsEachBlockOrEveryProblemInOrder) {
  struct Case {
    std::string yaml, want;
    bool earned = false;  // ReadsEarnedRate of a block that builds
  } cases[] = {
      {"{}", "1 0*1,0 0*1,0 0*1,0 0 -"},
      {"{guarantee_months: 12, stub: {rate: 0.035}, renewal: {tenor: ' 5y ', spread: 0.01}, floor: 0.01, "
       "ceiling: 0.06}",
       "12 0.035*1,0 5y*1,0.01 5y*1,0.01 0.01 0.06"},
      {"{hold_stub: true, stub: {rate: 0.03}}", "1 0.03*1,0 0*0,0 0*0,0 0 - hold noissue"},
      {"{hold_stub: yes, renewal: {rate: 0.02}}", "1 0*1,0 0.02*1,0 0.02*1,0 0 - hold"},
      {"{renewal: {earned_rate: portfolio, spread: -0.01}}", "1 0*1,0 pool*1,-0.01 pool*1,-0.01 0 -", true},
      {"{issue: {rate: 0.05}, renewal: {earned_rate: {income: Gross}, scalar: 0}}",
       "1 0*1,0 0.05*1,0 pool gross*0,0 0 -", true},
      {"{hold_stub: true, issue: {earned_rate: portfolio}}", "1 0*1,0 pool*1,0 0*0,0 0 - hold", true},
      {"{stub: {rate: 0.03, earned_rate: portfolio}, method: blended, earned: true}",
       "c.crediting.method is gone: give each rate its own source (rate, tenor, or earned_rate: portfolio); for "
       "example renewal: {earned_rate: portfolio, spread: -0.01}\n"
       "c.crediting.stub: earned_rate: the current (stub) rate is a declared rate or a scenario rate; give each "
       "policy's own rate in the in-force file (credited_rate) to start it from the company's records"},
      {"{hold_stub: true, renewal: {earned_rate: portfolio}, issue: {earned_rate: 0.04, rate: 0.01}}",
       "c.crediting.renewal: hold_stub holds the current rate for the whole projection, so the renewal rate is not "
       "read; remove renewal's earned_rate, or hold_stub\n"
       "c.crediting.issue: give earned_rate, a rate or a tenor, not more than one\n"
       "c.crediting.issue.earned_rate: give portfolio, or {portfolio: ALL, income: net | gross}"},
      {"{renewal: {earned_rate: {portfolio: core, spread: 0.01}, scalar: -1}}",
       "c.crediting.renewal.scalar = -1 must not be negative (1 for the earned rate as is)\n"
       "c.crediting.renewal.earned_rate: the asset pool's earned rate takes portfolio and income, not spread (the "
       "target spread is target_spread)\n"
       "c.crediting.renewal.earned_rate.portfolio: earned rate portfolio core: only ALL in this release; tagged "
       "portfolios come later"},
      {"{renewal: {earned_rate: portfolio, spread: .nan}}", "c.crediting.renewal.spread = NaN is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    auto [built, err] = ReadCrediting(c.yaml, "c.crediting");
    if (err) {
      EXPECT_EQ(msg(err), c.want);
      continue;
    }
    EXPECT_EQ(creditingText(built), c.want);
    EXPECT_EQ(built.ReadsEarnedRate(), c.earned);
  }
}

TEST(Crediting, TheBlockKeyNamesTheRatesAndTheReaderItsDecodingFailure) {
  creditingFile f;
  f.Stub = creditingSourceFile{.EarnedRate = rateOrSourceFile{.portfolio = true}};
  EXPECT_EQ(msg(f.build("account_value").second).substr(0, 32), "account_value.crediting.stub: ea");

  auto [none, err] = ReadCrediting("{stub: {rate: 0.03}, cap: 0.05}", "universal_life.crediting");
  EXPECT_EQ(msg(err).rfind("universal_life.crediting: ", 0), 0u) << msg(err);
  EXPECT_NE(msg(err).find("cap"), std::string::npos);
  EXPECT_EQ(none.GuaranteeMonths, 0);
}

TEST(Crediting, ARateNeverUsedDoesNotReadTheEarnedRate) {
  const RateSource pool{.Scalar = 1, .Portfolio = true};
  EXPECT_TRUE((AVCrediting{.Stub = pool}).ReadsEarnedRate());
  EXPECT_FALSE((AVCrediting{.Issue = pool, .NoIssue = true}).ReadsEarnedRate());
  EXPECT_FALSE((AVCrediting{.Renewal = pool, .HoldStub = true}).ReadsEarnedRate());
  EXPECT_TRUE((AVCrediting{.Issue = pool, .Renewal = pool, .HoldStub = true}).ReadsEarnedRate());
}

}  // namespace
}  // namespace quorvelin::assumptions
