#include "runner/horizon.h"

#include <gtest/gtest.h>

namespace quorvelin::runner {
namespace {

std::vector<base::Date> monthStarts(base::Date first, int n) {
  std::vector<base::Date> out;
  for (int i = 0; i < n; ++i) out.push_back(base::AddMonthsClamped(first, i));
  return out;
}

TEST(HorizonNotes, Cases) {
  struct Case {
    const char* name;
    const char* product;
    double policies, inForce, value, cededPaid;
    bool lapse;
    int64_t scenario;
    std::vector<std::string> want;
  } cases[] = {
      {"one percent left warns", "term", 1000, 10, 0, 0, false, 0,
       {"warning     T: 10.00 policies (1.0% of the 1000.00 in force at the start and issued) are still in force at "
        "the horizon 2024-12-31; lapse_at_horizon is off: they stay in force, and what they would be paid after the "
        "horizon is not in the projection"}},
      {"just under one percent is quiet", "term", 1000, 9.99, 0, 0, false, 0, {}},
      {"no policies still give the lapse note", "term", 0, 0, 0, 0, true, 0,
       {"horizon     T: 3.00 policies lapsed at the horizon 2024-12-31 (lapse_at_horizon), paid 4.00, of which 1.00 "
        "netted from loans (0.50 of loan balance written off)"}},
      {"a scenario labels its lines, ceded amounts join the note", "whole_life", 100, 50, 7, 2, true, 3,
       {"horizon     T, scenario 3: 3.00 policies lapsed at the horizon 2024-12-31 (lapse_at_horizon), paid 4.00, of "
        "which 1.00 netted from loans (0.50 of loan balance written off) and 2.00 recovered from the reinsurers",
        "warning     T, scenario 3: 50.00 policies (50.0% of the 100.00 in force at the start and issued) are still in "
        "force at the horizon 2024-12-31 with a cash value of 7.00; lapse_at_horizon lapsed them at the end of the "
        "last month, paying their account or cash value"}},
      {"an account-value product names its value even at 0", "ul", 100, 50, 0, 0, false, 0,
       {"warning     T: 50.00 policies (50.0% of the 100.00 in force at the start and issued) are still in force at "
        "the horizon 2024-12-31 with an account value of 0.00; lapse_at_horizon is off: they stay in force, and "
        "what they would be paid after the horizon is not in the projection"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    projection::Line line;
    line.Name = "T";
    line.Product = c.product;
    engine::Aggregate total;
    total.Policies = c.policies;
    total.Horizon = {.InForce = c.inForce, .Value = c.value, .Lapsed = 3, .Paid = 4, .LoanNetting = 1,
                     .LoanWriteOff = 0.5, .CededPaid = c.cededPaid};
    // Twelve months from the first of January end on the last day of December.
    std::vector<base::Date> starts = monthStarts(*base::Date::FromYMD(2024, 1, 1), 12);
    EXPECT_EQ(horizonNotes(line, &total, starts, c.lapse, c.scenario), c.want);
  }
}

TEST(HorizonNotes, NothingKnownWithoutTotalOrMonths) {
  projection::Line line;
  engine::Aggregate total;
  total.Policies = 10;
  total.Horizon.InForce = 10;
  EXPECT_FALSE(horizonFacts(line, nullptr, monthStarts(*base::Date::FromYMD(2024, 1, 1), 3), true, 0).ok);
  EXPECT_TRUE(horizonNotes(line, &total, {}, true, 0).empty());
}

}  // namespace
}  // namespace quorvelin::runner
