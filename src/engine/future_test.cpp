#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/aggregate.h"
#include "engine/project.h"
#include "engine/synthetic_loop_test.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::IsOk;

// A record issued on the first day of month 12 of a 120-month line.
TEST(FutureIssue, PlacedFromItsIssueMonth) {
  const Engine e = synthetic::termEngine(120, true);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  projection::ModelPoint sale = synthetic::record("N1", 3);
  sale.IssueDate = synthetic::date(2026, 1, 1);
  base::Result<Summary> s = e.ProjectInto(*cf, sale);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->ModelPoint.DurationMonths, -12);
  EXPECT_TRUE(s->ModelPoint.NewIssue);
  ASSERT_EQ(cf->InForce.size(), 120u);
  for (size_t t = 0; t < 12; ++t) {
    EXPECT_EQ(cf->InForce[t], 0);
    EXPECT_EQ(cf->Premiums[t], 0);
  }
  EXPECT_EQ(cf->InForce[12], 3);
  EXPECT_EQ(cf->PeriodStart.size(), 120u);
  EXPECT_EQ(cf->PeriodStart[12], synthetic::date(2026, 1, 1));
  EXPECT_EQ(cf->written, 0x3FFF);

  // The shifted projection on its own, with the line's factors.
  const Engine sub = e.from(12);
  EXPECT_EQ(sub.Months(), 108);
  EXPECT_EQ(sub.disc().data(), e.disc().data() + 12);  // views, not copies
  std::unique_ptr<CashFlows> alone = sub.NewCashFlows();
  base::Result<Summary> direct = sub.ProjectInto(*alone, sale);
  ASSERT_THAT(direct, IsOk());
  EXPECT_EQ(s->PV, direct->PV);
  EXPECT_EQ(cf->InForce[119], alone->InForce[107]);

  // The discount columns before issue carry the line's factors.
  std::unique_ptr<CashFlows> inForce = e.NewCashFlows();
  ASSERT_THAT(e.ProjectInto(*inForce, synthetic::record("P1")), IsOk());
  for (size_t t : {0, 5, 11, 12, 60}) {
    EXPECT_NEAR(cf->DiscountBOM[t], inForce->DiscountBOM[t], 1e-15);
    EXPECT_NEAR(cf->Discount[t], inForce->Discount[t], 1e-15);
  }
}

// A placed record's sub-records move whole: their typed lists and the
// records they hold as well as their month columns.
TEST(FutureIssue, PlacesEverySubRecordEntry) {
  const Engine e = synthetic::termEngine(120, true);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  projection::ModelPoint sale = synthetic::record("sg1");
  sale.IssueDate = synthetic::date(2026, 1, 1);
  ASSERT_THAT(e.ProjectInto(*cf, sale), IsOk());
  ASSERT_TRUE(cf->SG);
  const projection::SGFlows& sg = *cf->SG;
  ASSERT_EQ(sg.Holding.size(), 120u);
  ASSERT_EQ(sg.Guarantees.size(), 1u);
  ASSERT_EQ(sg.Guarantees[0].Shadow.size(), 120u);
  for (size_t t : {0, 11}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(sg.Holding[t], "");
    EXPECT_EQ(sg.Deficit[t], 0);
    EXPECT_EQ(sg.Guarantees[0].Shadow[t], 0);
  }
  for (size_t t : {12, 119}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(sg.Holding[t], "p");
    EXPECT_EQ(sg.Deficit[t], static_cast<double>(t - 11));
    EXPECT_EQ(sg.Guarantees[0].Shadow[t], static_cast<double>(t - 11));
  }
}

TEST(FutureIssue, ShiftedMonthsAndIndex) {
  const Engine e = synthetic::termEngine(120, true);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  projection::ModelPoint sale = synthetic::record("glwb1");
  sale.IssueDate = synthetic::date(2026, 1, 1);
  ASSERT_THAT(e.ProjectInto(*cf, sale), IsOk());
  ASSERT_TRUE(cf->GLWB);
  EXPECT_EQ(cf->GLWB->ExhaustedMonth, 17);

  std::vector<double> buf;
  EXPECT_NEAR(e.from(12).inflationIndex(buf, 0.03)[0], 1.03, 1e-12);
  EXPECT_EQ(e.from(12).inflationIndex(buf, 0)[0], 1);
}

TEST(NewBusiness, CountedByIssueMonth) {
  auto issue = [](Aggregate& g, int64_t month, double count) {
    Summary s;
    s.ModelPoint.NewIssue = true;
    s.ModelPoint.DurationMonths = -month;
    s.ModelPoint.PolicyCount = count;
    CashFlows cf = newCashFlows(12);
    cf.Premiums[static_cast<size_t>(month)] = 10 * count;
    g.AddPolicy(cf, s);
  };
  Aggregate g = Aggregate::New(12), other = Aggregate::New(12), none = Aggregate::New(12);
  issue(g, 3, 2);
  issue(g, 7, 5);
  ASSERT_TRUE(g.NewBusiness);
  EXPECT_EQ(g.NewBusiness->Issued[3], 2);
  EXPECT_EQ(g.NewBusiness->Issued[7], 5);
  EXPECT_EQ(g.NewBusiness->FirstPremium[7], 50);
  EXPECT_EQ(g.NewBusiness->FirstMonth, 3);
  EXPECT_EQ(g.NewBusiness->LastMonth, 7);
  issue(other, 1, 1);
  g.Merge(other);
  EXPECT_EQ(g.NewBusiness->FirstMonth, 1);
  EXPECT_EQ(g.NewBusiness->LastMonth, 7);
  EXPECT_EQ(g.NewBusiness->Issues(), 8);

  Aggregate empty = Aggregate::New(12);
  empty.Merge(none);
  EXPECT_FALSE(empty.NewBusiness);
  empty.Merge(other);
  EXPECT_TRUE(empty.NewBusiness);
}

}  // namespace
}  // namespace quorvelin::engine
