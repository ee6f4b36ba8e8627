#include "engine/expenses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testkit/matchers.h"

namespace quorvelin::engine {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// Upfront 50% and trails of 10% then 5% on premiums; 1% and 0.5% a year on
// account value.
expenseBasis rated() {
  return expenseBasis{.upfrontPctPremium = 0.5,
                      .trailPctPremium = {0.1, 0.05},
                      .upfrontPctAV = 0.012,
                      .trailPctAV = {0.006},
                      .acqPerPolicy = 150,
                      .acqPer1000Face = 2,
                      .acqPctFirstYear = 0.2,
                      .maintMonthly = 5,
                      .maintPctPremium = 0.03,
                      .maintPctAV = 0.0024,
                      .premiumTax = 0.02};
}

TEST(Expenses, MonthByPolicyYear) {
  struct Case {
    const char* name;
    expenseBase in;
    expenseMonth want;
  };
  const std::vector<Case> cases = {
      {"year 1: upfront and first-year acquisition",
       {.policyMonth = 5, .policyYear = 1, .inForce = 10, .maintained = 10, .premiums = 1000, .inflation = 1},
       {.maintenance = 50, .premium = 30, .premiumTax = 20, .acquisition = 200, .upfront = 500}},
      {"year 2 reads the first trail",
       {.policyMonth = 13, .policyYear = 2, .inForce = 10, .maintained = 10, .premiums = 1000, .inflation = 1},
       {.maintenance = 50, .premium = 30, .premiumTax = 20, .trail = 100}},
      {"a year past the trails reads the last",
       {.policyMonth = 240, .policyYear = 21, .inForce = 10, .maintained = 10, .premiums = 1000, .inflation = 1},
       {.maintenance = 50, .premium = 30, .premiumTax = 20, .trail = 50}},
      {"maintenance scales with its own count and the index; account value by twelfths",
       {.policyMonth = 30, .policyYear = 3, .inForce = 10, .maintained = 12, .av = 120000, .inflation = 1.5},
       {.maintenance = 5 * 12 * 1.5 + 0.0024 * 120000 / 12, .trail = 0.006 * 120000 / 12}},
      {"policy month 0 of a new sale: acquisition per policy and per 1,000",
       {.policyMonth = 0, .newSale = true, .policyYear = 1, .inForce = 10, .premiums = 1000, .face = 50000,
        .av = 1200, .inflation = 1.1},
       {.maintenance = 0.0024 * 1200 / 12, .premium = 30, .premiumTax = 20,
        .acquisition = 200 + (2 * 50000.0 / 1000 + 1.1 * 150) * 10,
        .upfront = 0.012 * 1200 / 12 + 500}},
      {"policy month 0 of a record in force before",
       {.policyMonth = 0, .policyYear = 1, .inForce = 10, .premiums = 1000, .face = 50000, .inflation = 1.1},
       {.premium = 30, .premiumTax = 20, .acquisition = 200, .upfront = 500}},
      {"a later month of a new sale",
       {.policyMonth = 1, .newSale = true, .policyYear = 1, .inForce = 10, .premiums = 1000, .face = 50000,
        .inflation = 1.1},
       {.premium = 30, .premiumTax = 20, .acquisition = 200, .upfront = 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expenseBasis eb = rated();
    const expenseMonth got = eb.month(c.in);
    EXPECT_EQ(got.maintenance, c.want.maintenance);
    EXPECT_EQ(got.premium, c.want.premium);
    EXPECT_EQ(got.premiumTax, c.want.premiumTax);
    EXPECT_EQ(got.acquisition, c.want.acquisition);
    EXPECT_EQ(got.upfront, c.want.upfront);
    EXPECT_EQ(got.trail, c.want.trail);
    EXPECT_EQ(got.chargeback, 0);
    EXPECT_EQ(eb.year, c.in.policyYear);
  }
}

TEST(Expenses, TargetSplit) {
  targetSplit split{.tc = {.Target = 1000, .UpToTarget = {0.5}, .Excess = {0.02}}};
  EXPECT_EQ(split.commission(1, 600, 1), 300);
  EXPECT_EQ(split.upTo(1, 600), 400);
  EXPECT_EQ(split.commission(1, 600, 1), 0.5 * 400 + 0.02 * 200);
  EXPECT_EQ(split.commission(1, 600, 1), 0.02 * 600);  // past the target
  EXPECT_EQ(split.commission(2, 600, 1), 300);         // a new year counts from 0

  // In the monthly items: per policy, then times the policies in force.
  expenseBasis eb{.target = targetSplit{.tc = split.tc}};
  const expenseBase in{.policyYear = 1, .inForce = 2, .premiums = 1200, .planned = 1200, .share = 1};
  EXPECT_EQ(eb.month(in).upfront, 600);
  EXPECT_EQ(eb.month(in).upfront, 2 * 204.0);
  expenseBase later = in;
  later.policyYear = 2;
  EXPECT_EQ(eb.month(later).trail, 600);
  EXPECT_EQ(eb.month(later).upfront, 0);
  later.inForce = 0;
  EXPECT_EQ(eb.month(later).trail, 0);  // nobody in force: no commission

  // Equal rates need no division; nothing paid gives the up-to-target rate.
  targetSplit same{.tc = {.Target = 1000, .UpToTarget = {0.3}, .Excess = {0.3}}};
  EXPECT_EQ(same.rate(1, 5000, 1), 0.3);
  targetSplit unpaid{.tc = {.Target = 1000, .UpToTarget = {0.5}, .Excess = {0.02}}};
  EXPECT_EQ(unpaid.rate(1, 600, 0), 0.5);
  EXPECT_EQ(unpaid.rate(1, 600, 1), (0.5 * 400 + 0.02 * 200) / 600);
}

TEST(Expenses, TargetCommissionsValidate) {
  EXPECT_THAT((projection::TargetCommissions{.Target = 1000, .UpToTarget = {0, 2}, .Excess = {0.02}}).Validate(),
              IsOk());
  EXPECT_THAT((projection::TargetCommissions{.Target = -1, .UpToTarget = {0.5}, .Excess = {0.02, 3}}).Validate(),
              HasMessage("target premium = -1 must not be negative\n"
                         "commission excess in policy year 2 = 3 is outside [0, 2]"));
}

// Chargebacks of the whole base on a lapse in year 1, half on a death.
chargebackState chargebackTerms(std::string base, double perPolicy) {
  return {.terms = {.Base = {base}, .Death = {0.5}, .Lapse = {1}}, .perPolicy = perPolicy};
}

TEST(Expenses, ChargebacksOnTwoBases) {
  expenseBasis eb{.upfrontPctPremium = 0.5, .chargeback = chargebackTerms("upfront", 100)};
  const expenseMonth m = eb.month(
      {.policyYear = 1, .inForce = 10, .premiums = 1000, .deaths = 1, .lapses = 3, .beforePremium = 2});
  const double base = 500.0 / 8 + 100;  // this month's commission over the 8 paying policies
  EXPECT_EQ(m.basePerPolicy, base);
  EXPECT_EQ(m.onBase, 1 * 1 + 0.5 * 1);
  EXPECT_EQ(m.onLast, 2);
  // The two lapses before the premium on last month's base, the rest on the new one.
  EXPECT_EQ(m.chargeback, 2 * 100 + base * 1.5);
  EXPECT_EQ(m.rateDeath, 0.5);
  EXPECT_EQ(m.rateLapse, 1);

  // Year 2: no shares left, and trails join the base only when it is "all".
  const expenseBase year2{.policyYear = 2, .inForce = 10, .premiums = 1000, .deaths = 1};
  expenseBasis upfront{.trailPctPremium = {0.1}, .chargeback = chargebackTerms("upfront", 100)};
  const expenseMonth u = upfront.month(year2);
  EXPECT_EQ(u.basePerPolicy, 100);
  EXPECT_EQ(u.chargeback, 0);
  expenseBasis all{.trailPctPremium = {0.1}, .chargeback = chargebackTerms("all", 100)};
  EXPECT_EQ(all.month(year2).basePerPolicy, 110);

  // Nobody paying leaves the base as it was.
  expenseBasis gone{.upfrontPctPremium = 0.5, .chargeback = chargebackTerms("upfront", 100)};
  EXPECT_EQ(gone.month({.policyYear = 1, .inForce = 2, .premiums = 0, .lapses = 2, .beforePremium = 2}).basePerPolicy,
            100);
}

// A monthly payer of 100, 18 months paid.
projection::ModelPoint monthlyPayer() {
  projection::ModelPoint mp;
  mp.ID = "P1";
  mp.IssueAge = 40;
  mp.Face = 100000;
  mp.PremiumMode = "monthly";
  mp.PayYears = 20;
  mp.ModalPremium = 100;
  mp.DurationMonths = 18;
  mp.PaidMonths = 18;
  return mp;
}

TEST(Expenses, ChargebackSetUp) {
  const assumptions::PolicyChargebacks terms{.Base = {"upfront"}, .Death = {0.5}, .Lapse = {1}};
  assumptions::PolicyBasis withCB;
  withCB.Chargebacks = terms;
  const assumptions::PolicyBasis without;

  struct Case {
    const char* name;
    std::optional<double> commissionPaid;
    const assumptions::PolicyBasis* pb;
    std::string err;
    double perPolicy = 0;
  };
  for (const Case& c : std::vector<Case>{
           {"commission_paid 0", 0.0, &withCB, "", 0},
           {"commission_paid given", 250.0, &withCB, "", 250},
           {"commission_paid negative", -1.0, &withCB, "P1: commission_paid = -1 must not be negative"},
           {"estimated from the first year's premiums", std::nullopt, &withCB, "", 0.5 * 100 * 12},
           {"commission_paid without chargebacks", 0.0, &without,
            "P1: commission_paid needs a line whose basis has commissions.chargebacks"},
           {"neither", std::nullopt, &without, ""},
       }) {
    SCOPED_TRACE(c.name);
    projection::ModelPoint mp = monthlyPayer();
    mp.CommissionPaid = c.commissionPaid;
    expenseBasis eb{.upfrontPctPremium = 0.5, .trailPctPremium = {0.1}};
    projection::ExpenseFlows out;
    base::Error err = eb.chargebacks(mp, *c.pb, out);
    EXPECT_EQ(out.Chargebacks, c.pb->Chargebacks.has_value());
    if (!c.err.empty()) {
      EXPECT_THAT(err, HasMessage(c.err));
      continue;
    }
    ASSERT_THAT(err, IsOk());
    EXPECT_EQ(eb.chargeback.has_value(), c.pb->Chargebacks.has_value());
    if (eb.chargeback) {
      EXPECT_EQ(eb.chargeback->perPolicy, c.perPolicy);
    }
  }

  // The "all" base also counts the trails of the months paid in year 2.
  expenseBasis eb{.upfrontPctPremium = 0.5, .trailPctPremium = {0.1}};
  EXPECT_EQ(eb.commissionPaidBefore(monthlyPayer(), {"all"}), 0.5 * 100 * 12 + 0.1 * 100 * 6);
  // With a target split it works on a copy of the split.
  eb.target = targetSplit{.tc = {.Target = 600, .UpToTarget = {0.5}, .Excess = {0.1}}, .year = 2, .paid = 50};
  EXPECT_EQ(eb.commissionPaidBefore(monthlyPayer(), {"all"}), 0.5 * 600 + 0.1 * 600 + 0.5 * 600);
  EXPECT_EQ(eb.target->paid, 50);
}

// An account-value record's split counts the premiums already paid in its
// current policy year against the target.
TEST(Expenses, SplitAtTarget) {
  projection::ModelPoint mp = monthlyPayer();  // 18 months in force and paid: 6 paid in year 2
  const projection::TargetCommissions tc{.Target = 1000, .UpToTarget = {0.5}, .Excess = {0.02}};
  expenseBasis eb;
  eb.splitAtTarget(nullptr, mp);
  EXPECT_FALSE(eb.target.has_value());
  eb.splitAtTarget(&tc, mp);
  ASSERT_TRUE(eb.target.has_value());
  EXPECT_EQ(eb.target->year, 2);
  EXPECT_EQ(eb.target->paid, 600);
  EXPECT_EQ(eb.target->upTo(2, 600), 400);
}

}  // namespace
}  // namespace quorvelin::engine
