#include "engine/project.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/synthetic_loop_test.h"
#include "layout/field_errors.h"
#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using synthetic::record;
using testkit::HasMessage;
using testkit::IsOk;

// Each record's durations from its issue date on a 24-month line valued at
// 2024-12-31 (projection start 2025-01-01).
TEST(SetDurations, FromDates) {
  struct Case {
    std::string name;
    bool future;
    std::optional<base::Date> issue;
    int64_t duration, paid;
    bool newIssue;
    std::string err;
  };
  const Case cases[] = {
      {"on the valuation date", false, synthetic::date(2024, 12, 31), 1, 1, false, ""},
      {"on the projection start", true, synthetic::date(2025, 1, 1), 0, 0, true, ""},
      {"first day of month 5", true, synthetic::date(2025, 6, 1), -5, -5, true, ""},
      {"mid-month", true, synthetic::date(2025, 6, 15), 0, 0, false,
       "P1: issue date 2025-06-15 is not the first day of a projection month (new issues are issued on the first day "
       "of a projection month)"},
      {"last month, not its first day", true, synthetic::date(2026, 12, 2), 0, 0, false,
       "P1: issue date 2026-12-02 is not the first day of a projection month (new issues are issued on the first day "
       "of a projection month)"},
      {"first day after the horizon", true, synthetic::date(2027, 1, 1), 0, 0, false,
       "P1: issue date 2027-01-01 is past the projection horizon"},
      {"later still", true, synthetic::date(2028, 3, 9), 0, 0, false, "P1: issue date 2028-03-09 is past the projection horizon"},
      {"a day late without future issue", false, synthetic::date(2025, 1, 1), 0, 0, false,
       "P1: issue date 2025-01-01 is after the valuation date 2024-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Engine e = synthetic::termEngine(24, c.future);
    projection::ModelPoint mp = record("P1");
    mp.DurationMonths = 0;
    mp.IssueDate = c.issue;
    base::Error err = e.setDurations(mp);
    if (!c.err.empty()) {
      EXPECT_THAT(err, HasMessage(c.err));
      continue;
    }
    ASSERT_THAT(err, IsOk());
    EXPECT_EQ(mp.DurationMonths, c.duration);
    EXPECT_EQ(mp.PaidMonths, c.paid);
    EXPECT_EQ(mp.NewIssue, c.newIssue);
  }
}

TEST(SetDurations, UndatedLine) {
  const Engine built = synthetic::undatedEngine(12, "term");
  const Engine* e = &built;
  projection::ModelPoint mp = record("P1");
  mp.DurationMonths = 7;
  ASSERT_THAT(e->setDurations(mp), IsOk());
  EXPECT_EQ(mp.PaidMonths, 7);
  mp.IssueDate = synthetic::date(2020, 1, 1);
  EXPECT_THAT(e->setDurations(mp), HasMessage("P1: model point has an issue date but no valuation date is set"));
}

TEST(Prepare, PremiumsPaidOnNewSale) {
  const Engine e = synthetic::termEngine(12);
  projection::ModelPoint mp = record("P9");
  mp.DurationMonths = 0;
  mp.PremiumsPaid = 250;
  base::Error err = e.prepare(mp);
  EXPECT_THAT(err, HasMessage("P9: premiums_paid is given, but the record is a new sale (issued after the valuation "
                              "date, or undated at duration 0), which has paid nothing before the projection start: "
                              "leave it blank"));
  const layout::FieldError* fe = base::As<layout::FieldError>(err);
  ASSERT_NE(fe, nullptr);
  EXPECT_THAT(fe->Fields, testing::ElementsAre("premiums_paid", "issue_date"));
  mp.DurationMonths = 3;
  EXPECT_THAT(e.prepare(mp), IsOk());
}

// A reserve basis that reserves 500 a record and counts its credits.
class countingReserves final : public ReserveCreditBasis {
 public:
  std::string Name() const override { return "counting"; }
  base::Result<double> PolicyReserves(const Summary&, CashFlows&) const override { return 500.0; }
  base::Error ReserveCredit(const Summary&, CashFlows&) const override {
    ++credits;
    return {};
  }
  mutable int credits = 0;
};

TEST(ProjectInto, NewIssueOnProjectionStart) {
  Engine e = synthetic::termEngine(12, true);
  auto reserves = std::make_shared<countingReserves>();
  e.SetReserveBasis(reserves);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();

  projection::ModelPoint inForce = record("P1");
  inForce.IssueDate = synthetic::date(2020, 1, 1);
  base::Result<Summary> s = e.ProjectInto(*cf, inForce);
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(s->OpeningReserve, 500);
  EXPECT_EQ(s->ReserveMethod, "counting");
  EXPECT_EQ(reserves->credits, 1);
  EXPECT_NE(cf->written & projection::grpReserves, 0);

  projection::ModelPoint sale = record("P2");
  sale.IssueDate = synthetic::date(2025, 1, 1);
  s = e.ProjectInto(*cf, sale);
  ASSERT_THAT(s, IsOk());
  EXPECT_TRUE(s->ModelPoint.NewIssue);
  EXPECT_EQ(s->ModelPoint.DurationMonths, 0);
  EXPECT_EQ(s->OpeningReserve, 0);
  EXPECT_EQ(s->OpeningCashValue, 0);
  EXPECT_EQ(reserves->credits, 1);  // no credit for a new issue
}

TEST(ProjectInto, ProductWithoutLoop) {
  Engine e = synthetic::termEngine(12);
  e.SetProductLoop(nullptr);  // as for a product whose loop is not built
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  EXPECT_THAT(e.ProjectInto(*cf, record("P1")),
              HasMessage("P1: product \"term\" has no projection loop in this version"));
}

// A whole-life line without dividends never passes the previous record's
// participating flows on to the next.
TEST(ProjectInto, DropsParticipatingWithoutDividends) {
  Engine e = synthetic::undatedEngine(12, "whole_life");
  e.SetProductLoop(synthetic::termLoop);
  std::unique_ptr<CashFlows> cf = e.NewCashFlows();
  cf->Par.emplace();
  projection::ModelPoint mp = record("P1");
  mp.Traditional.CoverageYears = 0;
  ASSERT_THAT(e.ProjectInto(*cf, mp), IsOk());
  EXPECT_FALSE(cf->Par.has_value());
}

TEST(PolicyKey, AttributesFlattened) {
  EXPECT_EQ(flattenAttrs({{"b", "22"}, {"a", "x"}}), "1:a1:x1:b2:22");
  EXPECT_EQ(flattenAttrs({}), "");
  // Lengths keep values apart that a joined text would run together.
  EXPECT_NE(flattenAttrs({{"a", "x;b=y"}, {"b", ""}}), flattenAttrs({{"a", "x"}, {"b", "y;b="}}));

  auto numbers = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"n"});
  assumptions::Policy p{.IssueAge = 40, .Attrs = assumptions::MakeAttrs({{"a", "x"}}), .Numbers = numbers};
  assumptions::Policy q = p;
  q.Attrs = assumptions::MakeAttrs({{"a", "x"}});  // equal values, other storage
  EXPECT_EQ(policyKeyOf(p), policyKeyOf(q));
  EXPECT_EQ(policyKeyHash{}(policyKeyOf(p)), policyKeyHash{}(policyKeyOf(q)));
  q.Numbers = std::make_shared<const std::vector<std::string>>(*numbers);  // same names, another list
  EXPECT_FALSE(policyKeyOf(p) == policyKeyOf(q));
}

TEST(TableGapError, Endings) {
  const base::Error gap = synthetic::noRates({assumptions::Sex::Female, "smoker", "standard"}, {true, true, true});
  const std::string head = gap.Message() + " Policy P7";
  struct Case {
    int64_t more;
    std::string tail;
  };
  const Case cases[] = {
      {0, "."},
      {1, ", and 1 more policy with the same combination."},
      {3, ", and 3 more policies with the same combination."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.more);
    const base::Error err = base::MakeError<TableGapError>(gap, "P7", "", c.more);
    EXPECT_EQ(err.Message(), head + c.tail);
    const base::Error named = WithProduct(base::Errorf("line wl: %w", err), "term");
    EXPECT_EQ(named.Message(), head + ", product term" + c.tail);
  }
  EXPECT_FALSE(WithProduct(base::New("other"), "term"));
  const base::Error already = base::MakeError<TableGapError>(gap, "P7", "ul");
  EXPECT_EQ(base::As<TableGapError>(WithProduct(already, "term"))->Product, "ul");
  EXPECT_EQ(base::As<TableGapError>(tableGap(base::Errorf("P7: %w", gap), "P7"))->Policy, "P7");
}

}  // namespace
}  // namespace quorvelin::engine
