#include "engine/presentvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/buffer.h"

namespace quorvelin::engine {
namespace {

// Three months with discount factors that are exact in binary, so that the
// expected values below are exact: the start of each month, its middle (the
// death-benefit timing 0.5) and its end; the horizon ends at 0.625.
CashFlows threeMonths() {
  CashFlows cf = newCashFlows(3);
  reset(cf, 3, 0x0077);
  cf.Timing = projection::Timing::All(0.5);
  cf.DiscountBOM = {1, 0.875, 0.75};
  cf.Discount = {0.9375, 0.8125, 0.6875};
  cf.DiscountEOM = {0.875, 0.75, 0.625};
  cf.horizon.v = 0.625;
  cf.InForce = {10, 9, 8};
  return cf;
}

TEST(PresentValues, EachFlowKindUsesTheDiscountOfItsTiming) {
  CashFlows cf = threeMonths();
  cf.Premiums = {100, 100, 100};
  cf.DeathBenefits = {8, 8, 8};
  cf.Timing.Premiums = 0;
  PresentValues pv = presentValues(cf);
  EXPECT_EQ(pv.Premiums, 100 * (1 + 0.875 + 0.75));
  EXPECT_EQ(pv.DeathBenefits, 8 * (0.9375 + 0.8125 + 0.6875));
  cf.Timing.Premiums = 1;
  EXPECT_EQ(presentValues(cf).Premiums, 100 * (0.875 + 0.75 + 0.625));
  cf.Timing.Premiums = std::nan("");
  EXPECT_EQ(presentValues(cf).Premiums, 100 * (0.875 + 0.75 + 0.625)) << "not a number: the month's end";
}

TEST(PresentValues, ExpensesOfOneTimingAreSummedBeforeTheyAreDiscounted) {
  CashFlows cf = threeMonths();
  projection::ExpenseFlows& e = cf.ExpenseFlows;
  e.MaintenanceExpenses = {1, 2, 3};
  e.AcquisitionExpenses = {4, 0, 0};
  e.PremiumExpenses = {0.5, 0.5, 0.5};
  e.PremiumTax = {0.25, 0.25, 0.25};
  cf.Timing.PremiumExpenses = 0;
  cf.Timing.PremiumTax = 1;
  double want = 0;
  for (size_t t = 0; t < 3; ++t)
    want = want + (((e.MaintenanceExpenses[t] + e.AcquisitionExpenses[t]) * cf.Discount[t] +
                    e.PremiumExpenses[t] * cf.DiscountBOM[t]) +
                   e.PremiumTax[t] * cf.DiscountEOM[t]);
  EXPECT_EQ(presentValues(cf).Expenses, want);
}

TEST(PresentValues, TheHorizonPaymentIsValuedAtTheEndOfTheHorizon) {
  const double P = 100;
  CashFlows cf = threeMonths();
  cf.fullSurrenders = {0, 0, P};
  cf.Surrenders = {0, 0, P};
  cf.horizon.paid = P;
  cf.Maturities = {0, 4, 0};
  cf.PartialWithdrawals = {2, 0, 0};
  const PresentValues pv = presentValues(cf);
  EXPECT_EQ(pv.Surrenders, 4 * 0.8125 + (P * 0.625 + 2 * 0.9375));

  struct treaty {
    const char* form;
    double ceded;  // booked in the last month
    double want;
  };
  for (const treaty& c : std::vector<treaty>{{"coinsurance", 0.5 * P, 0.5 * P * 0.625}, {"yrt", 0, 0}}) {
    SCOPED_TRACE(c.form);
    CededFlows f;
    cededCols().alloc(f, 3);
    f.Form = c.form;
    f.Share = {0.5, 0.5, 0.5};
    f.fullSurrenders[2] = c.ceded;
    cf.Ceded = {f};
    const cededPVs total = cededPresentValues(cf);
    EXPECT_EQ(cf.Ceded[0].PV.Ceded.Surrenders, c.want);
    EXPECT_EQ(total.ceded.Surrenders, c.want);
  }
}

TEST(PresentValues, SettlementsAndRecaptures) {
  CashFlows cf = threeMonths();
  CededFlows f;
  cededCols().alloc(f, 3);
  f.Form = "coinsurance";
  f.RecapturePayment = {10, 0, 4};
  f.CedingCommission = {6, 2, 0};
  f.InitialPremium = {2, 2, 0};
  f.ModcoAdjustment = {0, 8, 0};
  f.YRTPremiums = {0, 0, 16};
  cf.Ceded = {f, f};
  cf.Ceded[0].recapturedAtStart = true;
  const cededPVs total = cededPresentValues(cf);
  EXPECT_EQ(cf.Ceded[0].PV.ReinsuranceSettlements, 4 * 1.0 + 10 * 1.0 + 4 * 0.625);
  EXPECT_EQ(cf.Ceded[1].PV.ReinsuranceSettlements, 4 * 1.0 + 10 * 0.875 + 4 * 0.625);
  EXPECT_EQ(total.settlements, cf.Ceded[0].PV.ReinsuranceSettlements + cf.Ceded[1].PV.ReinsuranceSettlements);
  EXPECT_EQ(total.modco, 2 * 8 * 0.75);
  EXPECT_EQ(total.yrt, 2 * 16 * 0.6875);
}

TEST(PresentValues, OptionalRecordsAddTheirFlows) {
  CashFlows cf = threeMonths();
  cf.Par = ParFlows{};
  parFlowCols().alloc(*cf.Par, 3);
  cf.Par->DividendsCash = {0, 8, 0};
  cf.horizon.cash = 16;
  cf.Riders = RiderFlows{};
  riderFlowCols().alloc(*cf.Riders, 3);
  cf.Riders->Claims = {2, 0, 0};
  cf.Loans = LoanFlows{.PVNewLoans = 1, .PVNetting = 2, .PVWriteOff = 3};
  cf.FIA = FIAFlows{.Hedge = HedgeFlows{}, .PVHedgeCost = 5, .PVHedgePayoff = 4};
  const PresentValues pv = presentValues(cf);
  EXPECT_EQ(pv.CashDividends, 16 * (0.625 - 0.6875) + 8 * 0.8125);
  EXPECT_EQ(pv.RiderClaims, 2 * 0.9375);
  EXPECT_EQ(pv.NewLoans, 1);
  EXPECT_EQ(pv.LoanNetting, 2);
  EXPECT_EQ(pv.LoanWriteOff, 3);
  EXPECT_EQ(pv.Hedge, 1);
}

TEST(PresentValues, PVNetMovesHorizonAmountsToTheEndOfTheHorizon) {
  CashFlows cf = threeMonths();
  cf.Timing.Premiums = 0;
  cf.Premiums = {100, 100, 100};
  cf.DeathBenefits = {8, 8, 8};
  cf.ExpenseFlows.Commissions = {10, 0, 0};
  cf.ExpenseFlows.CommissionChargebacks = {2, 0, 0};
  cf.Surrenders = {0, 0, 50};
  EXPECT_EQ(PVNet(cf, 0), (-8 * 0.9375) + (100 * 1.0 - 8 * 0.9375));
  cf.horizon.paid = 50;
  cf.horizon.netting = 10;
  EXPECT_EQ(PVNet(cf, 2), (-8 * 0.6875) + 100 * 0.75 - 0.6875 * 50 + 40 * (0.6875 - 0.625));
  EXPECT_EQ(PVNet(cf, 1), (-8 * 0.8125) + 100 * 0.875) << "the horizon belongs to the last month";
}

TEST(PresentValues, ValueNetOutgoTakesOnePowerWhenAllTimingsAgree) {
  CashFlows cf = threeMonths();
  cf.Premiums = {100, 100, 100};
  cf.DeathBenefits = {8, 8, 8};
  const double v = 0.99;
  EXPECT_EQ(ValueNetOutgo(cf, 1, v), std::pow(v, 0.5) * -Net(cf, 1));
  cf.Timing.Premiums = 0;
  EXPECT_EQ(ValueNetOutgo(cf, 1, v), -(100 * 1.0 + -8 * std::pow(v, 0.5)));
  cf.Surrenders = {0, 0, 40};
  cf.horizon.paid = 40;
  EXPECT_EQ(ValueNetOutgo(cf, 2, v), valueNetOutgo(cf, 2, v) + 40 * (v - std::pow(v, 0.5)));
}

TEST(PresentValues, AColumnShorterThanTheProjectionIsAFault) {
  CashFlows cf = threeMonths();
  cf.Premiums = {1, 2};
  try {
    (void)presentValues(cf);
    ADD_FAILURE() << "no fault";
  } catch (const base::InternalError& e) {
    EXPECT_STREQ(e.what(), "projection: present values: Premiums has 2 months, 3 valued");
  }
  cf = threeMonths();
  cf.horizon.paid = 1;
  cf.Discount = MonthVector{};
  EXPECT_THROW((void)presentValues(cf), base::InternalError);
}

TEST(PresentValues, TotalsAndNetOfReinsurance) {
  PresentValues pv;
  pv.Premiums = 100;
  pv.DeathBenefits = 40;
  pv.Commissions = 10;
  pv.CommissionChargebacks = 2;
  pv.CashDividends = 3;
  pv.NewLoans = 5;
  pv.LoanNetting = 1;
  pv.LoanWriteOff = 1000;
  pv.Hedge = 0.5;
  EXPECT_EQ(pv.Total(), 40 + 10 - 2 + 3 + 5 - 1 + 0.5);
  pv.Ceded.Premiums = 30;
  pv.Ceded.DeathBenefits = 20;
  pv.Ceded.CashDividends = 99;  // never ceded
  pv.YRTPremiums = 7;
  pv.ModcoAdjustment = 2;
  pv.ReinsuranceSettlements = 1;
  const FlowPVs net = pv.Net();
  EXPECT_EQ(net.Premiums, 70);
  EXPECT_EQ(net.DeathBenefits, 20);
  EXPECT_EQ(net.CashDividends, 3);
  EXPECT_EQ(net.CommissionChargebacks, 2);
  EXPECT_EQ(net.LoanWriteOff, 1000);
  EXPECT_EQ(pv.ReinsurancePremiums(), 4);
  EXPECT_EQ(pv.NetOutgoLessPremiums(), (pv.Total() - 100) - (pv.Ceded.Total() - 30) + 4);
  PresentValues sum;
  sum.add(pv);
  sum.add(pv);
  EXPECT_EQ(sum.Ceded.Premiums, 60);
  EXPECT_EQ(sum.YRTPremiums, 14);
  EXPECT_EQ(sum.LoanWriteOff, 2000);
}

}  // namespace
}  // namespace quorvelin::engine
