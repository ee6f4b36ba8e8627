#include "projection/modelpoint.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

base::Date isoDay(const char* text) { return *base::ParseISODate(text); }

TEST(ModelPoint, CoverageAndMaturityMonths) {
  struct Case {
    int64_t years, toAge, want;
  };
  const Case cases[] = {{10, 65, 60}, {10, 80, 120}, {0, 65, 60}, {10, 0, 120}, {0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.years << " years, to age " << c.toAge);
    ModelPoint mp;
    mp.IssueAge = 60;
    mp.Traditional.CoverageYears = c.years;
    mp.Traditional.CoverageToAge = c.toAge;
    EXPECT_EQ(mp.CoverageMonths(), c.want);
    EXPECT_EQ(mp.WholeLife(), c.want < 0);
    EXPECT_EQ(mp.Policy().LevelMonths, c.want < 0 ? 0 : c.want);
  }
  ModelPoint mp;
  mp.IssueAge = 60;
  EXPECT_EQ(mp.MaturityMonths(), -1);
  mp.Traditional.MaturityAge = 100;
  EXPECT_EQ(mp.MaturityMonths(), 480);
}

TEST(ModelPoint, PolicyCarriesTheRecordAndItsClock) {
  ModelPoint mp;
  mp.Sex = assumptions::Sex::Female;
  mp.IssueAge = 45;
  mp.PlanCode = "T20";
  mp.UWClass = "preferred";
  mp.Smoker = "nonsmoker";
  mp.Cohort = "2019";
  mp.Attrs = assumptions::MakeAttrs({{"band", "3"}});
  mp.DurationMonths = -7;  // issued after the valuation date
  const assumptions::Policy p = mp.Policy();
  EXPECT_EQ(p.Sex, assumptions::Sex::Female);
  EXPECT_EQ(p.IssueAge, 45);
  EXPECT_EQ(p.PlanCode, "T20");
  EXPECT_EQ(p.Attr("band"), "3");
  EXPECT_EQ(p.Clock.Start, 0);
  EXPECT_EQ(p.Clock.Duration, -7);
  const assumptions::TableKey k = mp.TableKey();
  EXPECT_EQ(k, (assumptions::TableKey{assumptions::Sex::Female, "nonsmoker", "preferred"}));
}

TEST(ModelPoint, SecondaryGuaranteeFields) {
  UniversalLifeTerms ul;
  EXPECT_FALSE(ul.HasSecondaryGuaranteeFields());
  ul.PremiumPattern = "minimum";
  EXPECT_TRUE(ul.HasSecondaryGuaranteeFields());
  UniversalLifeTerms deficit;
  deficit.SGDeficit = 0.0;  // given as 0 is still given
  EXPECT_TRUE(deficit.HasSecondaryGuaranteeFields());
}

TEST(Durations, FromTheValuationDate) {
  struct Case {
    const char* issue;
    const char* valuation;
    const char* effective;
    int64_t duration, paid;
  };
  const Case cases[] = {
      {"2020-03-15", "2024-12-31", "2020-03-01", 58, 58},
      {"2024-12-31", "2024-12-31", "2024-12-01", 1, 1},
      {"2024-12-01", "2024-12-31", "2024-12-01", 1, 1},
      {"2020-03-15", "2024-12-15", "2020-03-01", 57, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.issue << " valued " << c.valuation);
    EXPECT_EQ(EffectiveIssueDate(isoDay(c.issue), isoDay(c.valuation)), isoDay(c.effective));
    EXPECT_EQ(ValuationDuration(isoDay(c.issue), isoDay(c.valuation)), c.duration);
    EXPECT_EQ(ValuationPaidMonths(isoDay(c.issue), isoDay(c.valuation)), c.paid);
  }
  // Issued after the valuation date: unchanged, nothing paid.
  EXPECT_EQ(EffectiveIssueDate(isoDay("2025-02-10"), isoDay("2024-12-31")), isoDay("2025-02-10"));
  EXPECT_EQ(ValuationPaidMonths(isoDay("2025-02-10"), isoDay("2024-12-31")), 0);
  EXPECT_EQ(EffectiveIssueDate(std::nullopt, isoDay("2024-12-31")), std::nullopt);
}

TEST(Durations, CompletedMonths) {
  struct Case {
    const char* from;
    const char* to;
    int64_t want;
  };
  const Case cases[] = {{"2020-01-31", "2020-02-29", 0},
                        {"2020-01-15", "2020-02-15", 1},
                        {"2020-03-01", "2020-01-01", -2},
                        {"2019-12-31", "2020-01-01", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(CompletedMonths(isoDay(c.from), isoDay(c.to)), c.want) << c.from << " to " << c.to;
  }
}

TEST(Durations, RecordFormCountsFromTheIssueDateUntilAPremiumIsPaid) {
  ModelPoint mp;
  EXPECT_EQ(mp.EffectiveIssueDate(), std::nullopt);  // undated
  mp.IssueDate = isoDay("2020-03-15");
  mp.PaidMonths = 58;
  EXPECT_EQ(mp.EffectiveIssueDate(), isoDay("2020-03-01"));
  mp.NewIssue = true;
  EXPECT_EQ(mp.EffectiveIssueDate(), isoDay("2020-03-15"));
  mp.NewIssue = false;
  mp.PaidMonths = 0;
  EXPECT_EQ(mp.EffectiveIssueDate(), isoDay("2020-03-15"));
}

}  // namespace
}  // namespace quorvelin::projection
