#include "inforce/pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/field_errors.h"

namespace quorvelin::projection {
namespace {

std::vector<std::string> pairedFieldsOf(const base::Error& err) {
  const layout::FieldError* fe = base::As<layout::FieldError>(err);
  return fe == nullptr ? std::vector<std::string>{} : fe->Fields;
}

struct riderCase {
  std::string riders, amounts;
  bool perItem;
  std::string wantRiders, wantAmounts, wantErr;
  std::vector<std::string> wantFields = {};
};

TEST(HeldRiderNames, NamesTheHeldRidersOrNone) {
  struct Case {
    std::string riders, amounts;
    bool perItem;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"A=500|B", "", false, {"A", "B"}},
      {"A|B", "N|Y", false, {"B"}},
      {"A|B|C|D", "|0|Y|250", true, {"C", "D"}},  // one column per rider
      {"A", "", true, {}},                       // a blank column: not held
      {"A", "1|2", false, {}},                   // the count fails: no names
      {"|B", "100|", false, {}},                 // an amount with no rider
      {"", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.riders + " / " + c.amounts);
    EXPECT_EQ(HeldRiderNames(c.riders, c.amounts, c.perItem), c.want);
  }
}

TEST(PairRiders, LinesUpRidersAndAmounts) {
  const std::vector<riderCase> cases = {
      {"ADB||WP", "500||", false, "ADB|WP", "500|", ""},
      {"ADB|WP", "", false, "ADB|WP", "", ""},                // no amounts given: none written
      {" ", "500", false, " ", "500", ""},                    // blank riders: untouched
      {"ADB|WP", "500", false, "ADB|WP", "500", ""},          // counts differ: left for the reading step
      {"ADB|WP|CI", "Y||0", true, "ADB|WP|CI", "Y|N|N", ""},  // one column per rider: no amount is not held
      {"ADB|WP", "", true, "ADB|WP", "N|N", ""},
      {"ADB||", "500|N|0", false, "ADB", "500", ""},  // blank pairs without an amount dropped
      {"ADB||", "500|250|", false, "", "", "P1: pair 2 holds 250 with no rider", {"riders", "rider_amounts"}},
  };
  for (const riderCase& c : cases) {
    SCOPED_TRACE(c.riders + " / " + c.amounts);
    record row;
    row[f::id] = "P1";
    row[f::riders] = c.riders;
    row[f::rider_amounts] = c.amounts;
    base::Error err = pairRiders(row, c.perItem);
    if (!c.wantErr.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Message(), c.wantErr);
      EXPECT_EQ(pairedFieldsOf(err), c.wantFields);
      continue;
    }
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(row[f::riders], c.wantRiders);
    EXPECT_EQ(row[f::rider_amounts], c.wantAmounts);
  }
}

struct strategyCase {
  std::string name;
  std::string strategies, values, rates, returns, alloc;
  std::string wantStrategies, wantValues, wantRates, wantReturns, wantAlloc;
  std::string wantErr = "";
  std::vector<std::string> wantFields = {};
};

TEST(PairStrategies, MergesRepeatsAndDropsBlankPairs) {
  const std::vector<strategyCase> cases = {
      {"repeat summed, rates agree", " A |B|A", "100|50|25", "0.05||0.050", "", "0.5|0.5|0.25",  //
       "A|B", "125|50", "0.05|", "", "0.75|0.5"},
      {"blank value becomes 0; a blank rate takes the repeat's", "A|A", "|30", "|0.04", "", "",  //
       "A", "30", "0.04", "", ""},
      {"sum in shortest form", "A|A", "999999|1", "", "", "",  //
       "A", "1e+06", "", "", ""},
      {"trailing blank pair with 0 dropped", "A|B|", "100|50|0", "", "", "",  //
       "A|B", "100|50", "", "", ""},
      {"trailing blank pair with a value", "A|B|", "100|50|7", "", "", "",  //
       "", "", "", "", "", "P1: pair 3 holds 7 with no strategy", {"strategies", "strategy_values"}},
      {"an unreadable value on a blank name counts as not 0", "A|", "1|x", "", "", "",  //
       "", "", "", "", "", "P1: pair 2 holds x with no strategy", {"strategies", "strategy_values"}},
      {"repeat with different rates", "A|A", "1|2", "0.05|0.06", "", "",  //
       "", "", "", "", "", "P1: A appears twice with different current rates",
       {"strategies", "strategy_current_rates"}},
      {"repeat with different returns", "A|A", "1|2", "", "0.1|0.2", "",  //
       "", "", "", "", "", "P1: A appears twice with different returns to date",
       {"strategies", "strategy_term_returns_to_date"}},
      {"an unreadable repeat", "A|A", "1|inf", "", "", "",  //
       "", "", "", "", "", "P1: strategy_values entry 2 \"inf\" is not a finite number", {"strategy_values"}},
      {"counts differ: untouched", "A|A", "1", "", "", "",  //
       "A|A", "1", "", "", ""},
  };
  for (const strategyCase& c : cases) {
    SCOPED_TRACE(c.name);
    record row;
    row[f::id] = "P1";
    row[f::strategies] = c.strategies;
    row[f::strategy_values] = c.values;
    row[f::strategy_current_rates] = c.rates;
    row[f::strategy_term_returns_to_date] = c.returns;
    row[f::strategy_premium_allocation] = c.alloc;
    base::Error err = pairStrategies(row);
    if (!c.wantErr.empty()) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err.Message(), c.wantErr);
      EXPECT_EQ(pairedFieldsOf(err), c.wantFields);
      continue;
    }
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(row[f::strategies], c.wantStrategies);
    EXPECT_EQ(row[f::strategy_values], c.wantValues);
    EXPECT_EQ(row[f::strategy_current_rates], c.wantRates);
    EXPECT_EQ(row[f::strategy_term_returns_to_date], c.wantReturns);
    EXPECT_EQ(row[f::strategy_premium_allocation], c.wantAlloc);
  }
}

}  // namespace
}  // namespace quorvelin::projection
