#include "modelpoint/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

TEST(Timing, AtTimingSumsEachTimingOnceInOrderOfFirstAppearance) {
  std::vector<double> asked;
  const double total = atTiming({{100, 0.5}, {50, 0}, {20, 0.5}}, [&](double tau) {
    asked.push_back(tau);
    return tau == 0 ? 1.0 : 0.75;
  });
  EXPECT_EQ(asked, (std::vector<double>{0.5, 0}));
  EXPECT_EQ(total, 120 * 0.75 + 50 * 1.0);
}

TEST(Timing, ValidateAllowsTheDeathBenefitPointTheStartAndTheEnd) {
  struct check {
    const char* name;
    double surrenders;
    std::string err;  // empty: valid
  };
  const std::vector<check> cases = {
      {"end of month", 1, ""},
      {"start of month", 0, ""},
      {"with death benefits", 0.5, ""},
      {"a quarter", 0.25, "timing 0.25 is not that of death benefits, the start of the month or its end"},
      {"beyond the month", 1.5, "timing = 1.5 is outside [0, 1]"},
      {"not a number", std::nan(""), "timing = NaN is outside [0, 1]"},
  };
  for (const check& c : cases) {
    SCOPED_TRACE(c.name);
    Timing t = Timing::All(0.5);
    t.Premiums = 0;
    t.Surrenders = c.surrenders;
    if (c.err.empty())
      EXPECT_THAT(t.Validate(), testkit::IsOk());
    else
      EXPECT_THAT(t.Validate(), testkit::HasMessage(c.err));
  }
}

}  // namespace
}  // namespace quorvelin::projection
