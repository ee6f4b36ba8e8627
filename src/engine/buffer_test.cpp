#include "engine/buffer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quorvelin::engine {
namespace {

using projection::grpAccountValue;
using projection::grpCashValues;
using projection::grpExits;
using projection::grpPLT;
using projection::grpROP;
using projection::grpUL;

bool plusZero(double v) { return std::bit_cast<uint64_t>(v) == 0; }

// Whether every column of group g holds +0 (false, 0 and the zero date in
// the typed columns) in every month.
bool groupIsZero(CashFlows& cf, const cashFlowGroup& g) {
  for (const col<CashFlows>& c : g.cols.entries()) {
    if (c.plain()) {
      for (double v : c.get(cf))
        if (!plusZero(v)) return false;
      continue;
    }
    std::any f = c.ops->field(cf);
    if (auto* ints = std::any_cast<std::vector<int64_t>*>(&f)) {
      for (int64_t v : **ints)
        if (v != 0) return false;
    } else if (auto* flags = std::any_cast<std::vector<bool>*>(&f)) {
      for (bool v : **flags)
        if (v) return false;
    } else if (auto* dates = std::any_cast<std::vector<base::Date>*>(&f)) {
      for (const base::Date& v : **dates)
        if (v != base::Date()) return false;
    } else if (auto* e = std::any_cast<projection::ExpenseFlows*>(&f)) {
      for (const col<projection::ExpenseFlows>& ec : expenseCols().entries())
        for (double v : ec.get(**e))
          if (!plusZero(v)) return false;
    } else {
      ADD_FAILURE() << "unexpected column kind " << c.name;
    }
  }
  return true;
}

// Writes value into every month of every column of the groups in mask, as
// a product loop that writes those groups would.
void writeGroups(CashFlows& cf, colGroup mask, double value) {
  for (const cashFlowGroup& g : cashFlowGroups()) {
    if (!(mask & g.group)) continue;
    for (const col<CashFlows>& c : g.cols.entries()) {
      if (c.plain()) {
        for (double& v : c.get(cf)) v = value;
        continue;
      }
      std::any f = c.ops->field(cf);
      if (auto* ints = std::any_cast<std::vector<int64_t>*>(&f)) std::fill((*ints)->begin(), (*ints)->end(), 7);
      if (auto* flags = std::any_cast<std::vector<bool>*>(&f)) std::fill((*flags)->begin(), (*flags)->end(), true);
      if (auto* e = std::any_cast<projection::ExpenseFlows*>(&f))
        for (const col<projection::ExpenseFlows>& ec : expenseCols().entries())
          for (double& v : ec.get(**e)) v = value;
    }
  }
}

struct record {
  const char* name;
  int64_t months;
  colGroup full;
  colGroup marked;  // groups written in some months only
  double value;
};

TEST(Buffer, ResetZeroesWhatTheNextRecordDoesNotOverwrite) {
  const std::vector<record> run = {
      {"traditional", 24, 0x0077, grpExits | grpPLT, 1.5},
      {"account value", 24, 0x0503, grpCashValues | grpUL, -2.5},
      {"payout", 24, 0x0201, grpROP | grpExits, 3},
      {"traditional again", 24, 0x0077, grpExits, 4},
      {"account value, new month count", 30, 0x0503, 0, 5},
      {"traditional, new month count", 18, 0x0077, 0, 6},
  };
  CashFlows cf = newCashFlows(24);
  CededFlows treaty;
  treaty.Name = "T1";
  cededCols().alloc(treaty, 24);
  cf.Ceded.push_back(treaty);
  for (const record& r : run) {
    SCOPED_TRACE(r.name);
    reset(cf, r.months, r.full);
    EXPECT_EQ(cf.written, r.full);
    EXPECT_EQ(cf.full, r.full);
    EXPECT_EQ(Len(cf), static_cast<size_t>(r.months));
    ASSERT_EQ(cf.Ceded.size(), 1u);
    EXPECT_EQ(cf.Ceded[0].Name, "T1");
    EXPECT_EQ(cf.Ceded[0].Premiums.size(), static_cast<size_t>(r.months));
    for (double v : cf.Ceded[0].Premiums) EXPECT_TRUE(plusZero(v));
    for (const cashFlowGroup& g : cashFlowGroups()) {
      SCOPED_TRACE(g.group);
      if (!(cf.written & g.group)) {
        EXPECT_TRUE(groupIsZero(cf, g));
      }
      for (const col<CashFlows>& c : g.cols.entries()) {
        if (c.plain()) {
          EXPECT_EQ(c.get(cf).size(), static_cast<size_t>(r.months)) << c.name;
        }
      }
    }
    EXPECT_TRUE(cf.Product.empty());
    EXPECT_EQ(cf.Timing, projection::Timing{});
    // The record's loop.
    cf.Product = r.name;
    cf.Timing = projection::Timing::All(0.5);
    writeGroups(cf, r.full | r.marked, r.value);
    mark(cf, r.marked);
    for (double& v : cf.Ceded[0].Premiums) v = r.value;
  }
}

TEST(Buffer, ABufferWrittenWithoutMasksIsClearedWhole) {
  // Added into a group, such a buffer counts as having written every group;
  // the next record must not inherit what it holds.
  CashFlows cf = newCashFlows(4);
  writeGroups(cf, projection::grpAll, 9);
  ASSERT_EQ(cf.written, 0);
  reset(cf, 4, 0x0503);
  for (const cashFlowGroup& g : cashFlowGroups()) {
    SCOPED_TRACE(g.group);
    if (!(g.group & 0x0503)) {
      EXPECT_TRUE(groupIsZero(cf, g));
    }
  }
}

TEST(Buffer, ResetAllocatesNothingForAnUnchangedMonthCount) {
  CashFlows cf = newCashFlows(12);
  reset(cf, 12, 0x0077);
  const double* inForce = cf.InForce.data();
  const double* face = cf.Face.data();
  cf.Face[3] = 2;
  reset(cf, 12, 0x0503);
  EXPECT_EQ(cf.InForce.data(), inForce);
  EXPECT_EQ(cf.Face.data(), face);
  EXPECT_EQ(cf.Face[3], 0);
}

TEST(Buffer, ANewMonthCountKeepsTheTreatiesAndTheKeptSubRecords) {
  CashFlows cf = newCashFlows(12);
  cf.mayStop = true;
  cf.Riders = RiderFlows{};
  riderFlowCols().alloc(*cf.Riders, 12);
  cf.Riders->ByRider.push_back(RiderColumns{.Name = "adb"});
  riderColumnCols().alloc(cf.Riders->ByRider[0], 12);
  cf.Riders->Claims[1] = 5;
  cf.Par = ParFlows{.Bonus = true};
  parFlowCols().alloc(*cf.Par, 12);
  cf.Loans = LoanFlows{};
  cf.Annuity = AnnuityFlows{};
  cf.ETI = ETIFlows{};
  cf.FIA = FIAFlows{};
  cf.horizon.paid = 3;
  cf.written = 0x7FFF;
  reset(cf, 20, 0x0077);
  EXPECT_TRUE(cf.mayStop);
  ASSERT_TRUE(cf.Riders);
  EXPECT_EQ(cf.Riders->Claims, MonthVector(std::vector<double>(20, 0)));
  ASSERT_EQ(cf.Riders->ByRider.size(), 1u);
  EXPECT_EQ(cf.Riders->ByRider[0].Name, "adb");
  EXPECT_EQ(cf.Riders->ByRider[0].InForce.size(), 20u);
  ASSERT_TRUE(cf.Par);
  EXPECT_TRUE(cf.Par->Bonus);
  EXPECT_EQ(cf.Par->PUAFace.size(), 20u);
  ASSERT_TRUE(cf.Loans);
  EXPECT_EQ(cf.Loans->Netting.size(), 20u);
  EXPECT_FALSE(cf.Annuity);
  EXPECT_FALSE(cf.ETI);
  EXPECT_FALSE(cf.FIA);
  EXPECT_EQ(cf.horizon.paid, 0);
  EXPECT_EQ(cf.written, 0x0077);
  EXPECT_EQ(cf.nf.CashValue.size(), 21u);
}

// n months of a record with `alive` in force and 1 in each per-policy column.
CashFlows goneFixture(std::vector<double> alive) {
  CashFlows cf = newCashFlows(static_cast<int64_t>(alive.size()));
  cf.InForce = alive;
  for (MonthVector* m : {&cf.Face, &cf.ROPAmount, &cf.DeathBenefit, &cf.DeathBenefitBOM, &cf.CashValue, &cf.CashValueEOM,
                    &cf.CashValueBOM, &cf.NetAmountAtRisk, &cf.CorridorBinding, &cf.WxMonthly,
                    &cf.ExpenseFlows.CommissionBasePerPolicy, &cf.Premiums})
    std::fill(m->begin(), m->end(), 1);
  return cf;
}

TEST(Buffer, ClearGoneZeroesPerPolicyColumnsFromTheMonthTheRecordHasGone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct gone {
    const char* name;
    std::vector<double> inForce;
    std::function<void(CashFlows&)> more;
    size_t from;  // 8: nothing cleared
  };
  const std::vector<gone> cases = {
      {"in force to the horizon", {5, 5, 4, 4, 3, 3, 2, 2}, nullptr, 8},
      {"gone in month 3", {5, 4, 1e-6, 1e-10, 0, 0, 0, 0}, nullptr, 3},
      {"issued in month 6", {0, 0, 0, 0, 0, 0, 2, 2}, nullptr, 8},
      {"issued in month 2, gone in month 5", {0, 0, 2, 2, 1, 0, 0, 0}, nullptr, 5},
      {"not a number", {5, 5, nan, 5, 5, 5, 5, 5}, nullptr, 2},
      {"residual lives of a rider keep it", {5, 5, 5, 0, 0, 0, 0, 0},
       [](CashFlows& cf) { cf.Riders = RiderFlows{.ResidualInForce = {0, 0, 0, 1e-9, 1e-9, 0.5}}; }, 6},
      {"certain period", {5, 5, 0, 0, 0, 0, 0, 0},
       [](CashFlows& cf) { cf.CertainInForce = {0, 0, 1, 1, 0, 0, 0, 0}; }, 4},
      {"extended term", {5, 5, 0, 0, 0, 0, 0, 0},
       [](CashFlows& cf) {
         cf.ETI = ETIFlows{};
         etiFlowCols().alloc(*cf.ETI, 8);
         cf.ETI->InForce[2] = 1;
       },
       3},
      {"refund installments", {5, 0, 0, 0, 0, 0, 0, 0},
       [](CashFlows& cf) {
         cf.Annuity = AnnuityFlows{};
         annuityFlowCols().alloc(*cf.Annuity, 8);
         cf.Annuity->RefundInForce[1] = 1;
       },
       2},
  };
  for (const gone& c : cases) {
    SCOPED_TRACE(c.name);
    CashFlows cf = goneFixture(c.inForce);
    cf.ExpenseFlows.Chargebacks = true;
    cf.Par = ParFlows{};
    parFlowCols().alloc(*cf.Par, 8);
    std::fill(cf.Par->PUACashValue.begin(), cf.Par->PUACashValue.end(), 1);
    if (c.more) c.more(cf);
    clearGone(cf);
    for (size_t t = 0; t < 8; ++t) {
      SCOPED_TRACE(t);
      const double want = t < c.from ? 1 : 0;
      EXPECT_EQ(cf.Face[t], want);
      EXPECT_EQ(cf.WxMonthly[t], want);
      EXPECT_EQ(cf.CorridorBinding[t], want);
      EXPECT_EQ(cf.ExpenseFlows.CommissionBasePerPolicy[t], want);
      EXPECT_EQ(cf.Par->PUACashValue[t], want);
      EXPECT_EQ(cf.Premiums[t], 1) << "not a per-policy column";
    }
  }
}

TEST(Buffer, ClearGoneKeepsTheCommissionBaseWithoutChargebacks) {
  CashFlows cf = goneFixture({5, 0, 0});
  clearGone(cf);
  EXPECT_EQ(cf.Face, (MonthVector{1, 0, 0}));
  EXPECT_EQ(cf.ExpenseFlows.CommissionBasePerPolicy, (MonthVector{1, 1, 1}));
}

TEST(Buffer, NetSubtractsOutgoAndAddsLoanNettingAndHedgePayoff) {
  CashFlows cf = newCashFlows(2);
  cf.Premiums[1] = 1000;
  cf.DeathBenefits[1] = 100;
  cf.ExpenseFlows.Expenses[1] = 50;
  cf.ExpenseFlows.Commissions[1] = 40;
  cf.ExpenseFlows.CommissionChargebacks[1] = 10;
  cf.Surrenders[1] = 20;
  cf.AnnuityPayments[1] = 5;
  cf.AnnuitizationAV[1] = 3;
  const double base = 1000 - 100 - 50 - 30 - 20 - 5 - 3;
  EXPECT_EQ(Net(cf, 1), base);
  cf.Par = ParFlows{};
  parFlowCols().alloc(*cf.Par, 2);
  cf.Par->DividendsCash[1] = 7;
  cf.Riders = RiderFlows{};
  riderFlowCols().alloc(*cf.Riders, 2);
  cf.Riders->Claims[1] = 11;
  cf.Loans = LoanFlows{};
  loanFlowCols().alloc(*cf.Loans, 2);
  cf.Loans->Netting[1] = 13;
  cf.Loans->NewLoans[1] = 17;
  cf.FIA = FIAFlows{.Hedge = HedgeFlows{.Cost = {0, 19}, .Payoff = {0, 23}}};
  EXPECT_EQ(Net(cf, 1), base - 7 - 11 + (13 - 17) + (23 - 19));
  EXPECT_THROW(Net(cf, 2), base::InternalError);
}

TEST(Buffer, PredicatesReadTheCatalogueAndTheMasks) {
  CashFlows cf = newCashFlows(1);
  struct product {
    const char* name;
    bool accountValue;
    bool universalLife;
  };
  for (const product& p : std::vector<product>{{"fda", true, false},
                                               {"ul", true, true},
                                               {"term", false, false},
                                               {"no_such_product", false, false}}) {
    SCOPED_TRACE(p.name);
    cf.Product = p.name;
    EXPECT_EQ(AccountValueContract(cf), p.accountValue);
    EXPECT_EQ(UniversalLifeContract(cf), p.universalLife);
  }
  EXPECT_FALSE(MinimumAtExits(cf));
  mark(cf, projection::grpMinimum);
  EXPECT_TRUE(MinimumAtExits(cf));
  EXPECT_FALSE(HasStatAdjustments(cf));
  auto [deficiency, floorExcess] = StatAdjustments(cf);
  EXPECT_EQ(&deficiency, &cf.DeficiencyReserves);
  EXPECT_EQ(&floorExcess, &cf.CashValueFloorExcess);
  EXPECT_TRUE(HasStatAdjustments(cf));
}

TEST(Buffer, CopiesAreIndependent) {
  CashFlows cf = newCashFlows(3);
  cf.Par = ParFlows{};
  parFlowCols().alloc(*cf.Par, 3);
  CashFlows kept = cf;
  cf.InForce[0] = 9;
  cf.Par->DividendsCash[1] = 4;
  EXPECT_EQ(kept.InForce[0], 0);
  EXPECT_EQ(kept.Par->DividendsCash[1], 0);
}

}  // namespace
}  // namespace quorvelin::engine
