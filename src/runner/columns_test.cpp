#include "runner/columns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/families.h"
#include "runner/measures.h"

namespace quorvelin::runner {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> rowOf(const colFunc& f, int64_t n) {
  rowCells r;
  if (f) f(n, r);
  return {r.cells().begin(), r.cells().end()};
}

MonthVector months3(double a, double b, double c) { return MonthVector{a, b, c}; }

// Groups A and B and the total over 3 months; only A has loans and caps.
struct groupsFixture {
  Aggregate a, b, total;
  std::vector<outGroup> groups;
  outCtx ctx;

  groupsFixture() {
    a.Loans = engine::LoanAggregate{};
    a.Loans->NewLoans = months3(1, 2, 3);
    a.Loans->InterestAccrued = months3(0, 0, 0);
    a.Loans->BalanceEOM = months3(10, 11, 12);
    a.Loans->OpeningBalance = 7;
    a.Caps = projection::ChargeCapFlows{.Set = projection::maxCOI, .COI = months3(5, 5, 5)};
    a.Caps->CappedInForce = months3(0, 9, 0);
    b.Caps = projection::ChargeCapFlows{.Set = projection::maxPolicyFee};
    b.Caps->PolicyFees = months3(4, 4, 4);
    total.Loans = a.Loans;
    groups = orderGroups({{TotalKey, &total}, {"B", &b}, {"A", &a}});
    ctx.res = groups;
    ctx.months = 3;
  }
};

TEST(Columns, GroupOrderAndRowsByGroupAndMonth) {
  groupsFixture fx;
  ASSERT_EQ(fx.groups.size(), 3u);
  EXPECT_EQ(fx.groups[0].key, "A");
  EXPECT_EQ(fx.groups[1].key, "B");
  EXPECT_EQ(fx.groups[2].key, TotalKey);
  EXPECT_EQ(groupLabel(fx.groups[2].key), "ALL");
  EXPECT_EQ(TotalKey.size(), 6u);

  colFunc f = perMonth(fx.ctx.res, 3, {"group", "month"}, [](const outGroup& g, size_t t, rowCells& out) {
    out.add(groupLabel(g.key));
    out.addInt(static_cast<int64_t>(t));
  });
  std::vector<std::string> rows;
  for (int64_t n = 0; n <= 9; ++n) {
    auto r = rowOf(f, n);
    rows.push_back(r[0] + ":" + r[1]);
  }
  EXPECT_THAT(rows, ElementsAre("group:month", "A:0", "A:1", "A:2", "B:0", "B:1", "B:2", "ALL:0", "ALL:1", "ALL:2"));

  // Total key appended even when the results hold no total.
  auto noTotal = orderGroups({{"B", &fx.b}});
  EXPECT_EQ(noTotal.back().key, TotalKey);
  EXPECT_EQ(noTotal.back().agg, nullptr);
}

TEST(Columns, JoinKeepsOrderAndDropsNone) {
  EXPECT_FALSE(joinCols({}));
  EXPECT_FALSE(joinCols({colFunc(), colFunc()}));
  colFunc one = [](int64_t n, rowCells& out) { out.addInt(n); };
  colFunc two = [](int64_t n, rowCells& out) { out.addInt(n * 10); };
  EXPECT_THAT(rowOf(joinCols({colFunc(), one}), 4), ElementsAre("4"));
  EXPECT_THAT(rowOf(joinCols({two, colFunc(), one}), 4), ElementsAre("40", "4"));
}

TEST(Columns, FeatureColumnsOfTheAggregateFiles) {
  groupsFixture fx;
  colFunc cf = featureCols(outCashFlows, fx.ctx);
  // Loans (balance third), then the caps of both groups' union.
  EXPECT_THAT(rowOf(cf, 0),
              ElementsAre("new_loans", "loan_interest_accrued", "loan_balance_eom", "loan_netting", "loan_write_off",
                          "overloan_lapses", "loan_paid_up_conversion", "coi_charges_guaranteed",
                          "policy_fees_guaranteed", "charges_capped_inforce"));
  EXPECT_THAT(rowOf(cf, 2), ElementsAre("2.000000", "0.000000", "11.000000", "0.000000", "0.000000", "0.000000",
                                        "0.000000", "5.000000", "0.000000", "9.000000"));
  // B has no loans: zeros in every loan column; its own caps list.
  EXPECT_THAT(rowOf(cf, 4), ElementsAre("0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000",
                                        "0.000000", "0.000000", "4.000000", "0.000000"));

  colFunc sum = featureCols(outSummary, fx.ctx);
  EXPECT_THAT(rowOf(sum, 0), ElementsAre("opening_loan_balance"));
  EXPECT_THAT(rowOf(sum, 2), ElementsAre("0.000000"));
  EXPECT_THAT(rowOf(sum, 3), ElementsAre("7.000000"));

  // No group with a feature: no columns at all.
  Aggregate plain;
  std::vector<outGroup> g = orderGroups({{TotalKey, &plain}});
  outCtx none{.res = g, .months = 3};
  EXPECT_FALSE(featureCols(outCashFlows, none));
  EXPECT_FALSE(featureCols(outSummary, none));
  EXPECT_FALSE(avColumns(outCashFlows, none));
}

TEST(Columns, AFeaturelessRunKeepsTheInforceExtrasAndAnnuityColumns) {
  Aggregate plain;
  plain.Maturities = months3(0, 0, 2);
  std::vector<outGroup> g = orderGroups({{TotalKey, &plain}});
  outCtx ctx{.res = g, .months = 3};
  EXPECT_FALSE(featureCols(outCashFlows, ctx));
  EXPECT_THAT(rowOf(inforceColumns(outCashFlows, ctx), 0), ElementsAre("maturities", "maturity_count", "ci_claimants"));
  EXPECT_THAT(rowOf(inforceColumns(outCashFlows, ctx), 3), ElementsAre("2.000000", "0.000000", "0.000000"));
  colFunc annuity = annuityCashFlowCols(g, 3);
  ASSERT_TRUE(annuity);
  EXPECT_EQ(rowOf(annuity, 0).size(), 9u);
  EXPECT_THAT(rowOf(annuity, 1), ElementsAreArray(std::vector<std::string>(9, "0.000000")));
}

TEST(Columns, ACapInOneGroupGivesTheOtherZeros) {
  Aggregate capped, uncapped;
  capped.Caps = projection::ChargeCapFlows{.Set = projection::maxCOI, .COI = months3(5, 5, 5)};
  capped.Caps->CappedInForce = months3(1, 1, 1);
  std::vector<outGroup> g = orderGroups({{"A", &capped}, {"B", &uncapped}});
  outCtx ctx{.res = g, .months = 3};
  colFunc f = capColumns(outCashFlows, ctx);
  EXPECT_THAT(rowOf(f, 0), ElementsAre("coi_charges_guaranteed", "charges_capped_inforce"));
  EXPECT_THAT(rowOf(f, 1), ElementsAre("5.000000", "1.000000"));
  for (int64_t n = 4; n <= 6; ++n) EXPECT_THAT(rowOf(f, n), ElementsAre("0.000000", "0.000000")) << n;
}

TEST(Columns, RecordFeatureColumns) {
  struct {
    std::string name;
    std::function<void(CashFlows&)> make;
    std::vector<std::string> header;
    std::vector<std::string> row2;
  } cases[] = {
      {"term: nothing", [](CashFlows&) {}, {}, {}},
      {"per-premium cap only",
       [](CashFlows& cf) {
         cf.Caps = projection::ChargeCapFlows{.Set = projection::maxPerPremium, .FrontEndLoads = {1, 2}};
         cf.Caps->CappedInForce = {3, 0};
       },
       {"front_end_loads_guaranteed", "charges_capped"},
       {"2.0000000000", "0"}},
      {"capped month",
       [](CashFlows& cf) {
         cf.Caps = projection::ChargeCapFlows{.Set = projection::maxCOI | projection::maxPremiumLoad,
                                              .COI = {1, 1}};
         cf.Caps->CappedInForce = {0, 2.5};
       },
       {"coi_charges_guaranteed", "front_end_loads_guaranteed", "charges_capped"},
       {"1.0000000000", "0.0000000000", "1"}},
      {"loans: balance ninth",
       [](CashFlows& cf) {
         cf.Loans = projection::LoanFlows{};
         cf.Loans->BalanceEOM = {0, -1e-12};
       },
       {"loan_balance_bom", "new_loans", "loan_interest_accrued", "loan_netting", "loan_write_off",
        "overloan_lapses", "collateral_value_eom", "collateral_interest", "loan_balance_eom",
        "loan_paid_up_conversion"},
       std::vector<std::string>(10, "0.0000000000")},
      {"iswl",
       [](CashFlows& cf) { cf.ISWL = projection::ISWLFlows{.Fund = {1, 2}}; },
       {"fund_eom", "guaranteed_fund_eom", "excess_interest", "increased_face_bom", "excess_interest_cumulative",
        "increased_face_cv_change"},
       {"2.0000000000", "0.0000000000", "0.0000000000", "0.0000000000", "0.0000000000", "0.0000000000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CashFlows cf;
    cf.Product = "term";
    cf.InForce = {1, 1};
    c.make(cf);
    outCtx ctx;
    ctx.flows = &cf;
    colFunc f = joinCols({avColumns(outDetail, ctx), featureCols(outDetail, ctx)});
    EXPECT_THAT(rowOf(f, 0), ElementsAreArray(c.header));
    EXPECT_THAT(rowOf(f, 2), ElementsAreArray(c.row2));
  }
}

TEST(Columns, AccountValueDetailBySpecifiedFace) {
  struct {
    std::string product;
    size_t want;
  } cases[] = {{"ul", 14}, {"fda", 17}, {"fia", 17}, {"term", 0}, {"no_such_product", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    CashFlows cf;
    cf.Product = c.product;
    cf.AccountValue = {100};  // lists alone do not make an account-value contract
    outCtx ctx;
    ctx.flows = &cf;
    EXPECT_EQ(rowOf(avColumns(outDetail, ctx), 0).size(), c.want);
  }
}

TEST(Measures, Values) {
  Aggregate a;
  a.Records = 3;
  a.Policies = 2.5;
  a.PV.Premiums = 10;
  a.PV.DeathBenefits = 20;
  a.PV.Commissions = 4;
  a.PV.CommissionChargebacks = 1;
  a.PV.Surrenders = -1e-10;
  a.OpeningReserve = 50;
  a.OpeningCededReserve = 20;
  a.OpeningReserveCredit = 5;
  rowCells out;
  measureValues(measures({"records", "policies", "pv_surrenders", "pv_option_budget", "pv_guarantee_cost",
                          "end_guaranteed_zero_av_inforce", "pv_total_outgo", "pv_outgo_less_premiums",
                          "pv_commissions_net", "opening_reserve_net_of_all_reinsurance",
                          "opening_reserve_net_of_coinsurance"}),
                a, out);
  EXPECT_THAT(std::vector<std::string>(out.cells().begin(), out.cells().end()),
              ElementsAre("3", "2.500000", "0.000000", "0.000000", "0.000000", "0.000000", "23.000000",
                          "13.000000", "3.000000", "30.000000", "45.000000"));

  a.PV.Hedge = -5;
  a.SG = engine::SGAggregate{.GuaranteedZeroAV = {4, 6}, .PVGuaranteeCost = 2};
  out.clear();
  measureValues(measures({"pv_total_outgo", "end_guaranteed_zero_av_inforce", "pv_guarantee_cost"}), a, out);
  EXPECT_THAT(std::vector<std::string>(out.cells().begin(), out.cells().end()),
              ElementsAre("18.000000", "6.000000", "2.000000"));

  EXPECT_EQ(summaryMeasures().size(), 27u);
  EXPECT_TRUE(measures({}).empty());
  ASSERT_EQ(chargebackMeasures().size(), 2u);
  EXPECT_EQ(chargebackMeasures()[1]->name, "pv_commissions_net");
}

TEST(Measures, SummaryRowAsksOnlyForOwnNames) {
  Aggregate a;
  a.Records = 2;
  std::vector<std::string> asked;
  rowCells out;
  summaryRow({"group", "records", "extra"}, a,
             [&](std::string_view name, rowCells& o) {
               asked.emplace_back(name);
               o.add("<" + std::string(name) + ">");
             },
             out);
  EXPECT_THAT(asked, ElementsAre("group", "extra"));
  EXPECT_THAT(std::vector<std::string>(out.cells().begin(), out.cells().end()),
              ElementsAre("<group>", "2", "<extra>"));
}

TEST(Measures, UnknownNameStopsTheProgram) {
  EXPECT_DEATH((void)measures({"pv_premiums", "pv_premium"}), "runner: no summary measure pv_premium");
}

}  // namespace
}  // namespace quorvelin::runner
