#include "modelpoint/riders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "assumptions/varying/basis_test_inputs.h"
#include "layout/field_errors.h"
#include "modelpoint/modelpoint.h"
#include "testkit/matchers.h"

namespace quorvelin::projection {
namespace {

using assumptions::Rider;
using assumptions::RiderRate;
using assumptions::SelectUltimateTable;
using testkit::HasMessage;
using testkit::IsOk;

// Rates of 0.01 for issue ages 18 to 120.
std::shared_ptr<const SelectUltimateTable> adults() {
  return std::make_shared<const SelectUltimateTable>(
      SelectUltimateTable::fromRates("adults.csv", 18, 0, {}, std::vector<double>(103, 0.01), false));
}

TEST(CheckSecondaryLife, ReadsTheSecondLifesTable) {
  Rider own{.Name = "OWN", .Kind = "term", .Life = "secondary"};
  own.Mortality = assumptions::basistest::fixedRules<RiderRate>("m", {RiderRate{.Table = adults()}});
  assumptions::Basis b;
  b.MortalityTable =
      assumptions::basistest::fixedRules<std::shared_ptr<const SelectUltimateTable>>("mortality.table", {adults()});
  b.Riders = {std::make_shared<const Rider>(std::move(own)),
              std::make_shared<const Rider>(Rider{.Name = "BASIS", .Kind = "term", .Life = "secondary"}),
              std::make_shared<const Rider>(Rider{.Name = "INSURED", .Kind = "term"})};
  struct Case {
    const char* name;
    std::string rider;
    int64_t age;
    std::string want;  // empty: passes
  };
  const std::vector<Case> cases = {
      {"own table, age 30", "OWN", 30, ""},
      {"own table, age 5", "OWN", 5,
       "P1: riders OWN: rider_life_issue_age: the secondary life's mortality, adults.csv: issue age 5 is outside the "
       "table (issue ages 18 to 120)"},
      {"the basis's table, age 5", "BASIS", 5,
       "P1: riders BASIS: rider_life_issue_age: the secondary life's mortality, adults.csv: issue age 5 is outside "
       "the table (issue ages 18 to 120)"},
      {"a rider on the insured is not the second life's", "INSURED", 5, ""},
      {"a rider the line lacks is the projection's to refuse", "NONE", 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelPoint mp;
    mp.ID = "P1";
    mp.IssueAge = 40;
    mp.Riders.Attached = {{.Name = c.rider, .Amount = 1000}};
    mp.Riders.Life = std::make_shared<const SecondaryLife>(SecondaryLife{.Sex = assumptions::Sex::Female, .IssueAge = c.age});
    base::Error err = mp.checkSecondaryLife(b);
    if (c.want.empty()) {
      EXPECT_THAT(err, IsOk());
      continue;
    }
    EXPECT_THAT(err, HasMessage(c.want));
    const layout::FieldError* fe = base::As<layout::FieldError>(err);
    ASSERT_NE(fe, nullptr);
    EXPECT_EQ(fe->Fields, std::vector<std::string>{"rider_life_issue_age"});
  }
}

}  // namespace
}  // namespace quorvelin::projection
