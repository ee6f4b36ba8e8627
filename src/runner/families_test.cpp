#include "runner/families.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "assumptions/varying/basis_test_inputs.h"
#include "runner/measures.h"

namespace quorvelin::runner {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> cellsOf(const colFunc& f, int64_t n) {
  rowCells r;
  if (f) f(n, r);
  return {r.cells().begin(), r.cells().end()};
}

// Two groups and the total, `months` months each, built in code.
struct results {
  Aggregate a, b, total;
  std::vector<outGroup> groups;
  outCtx ctx;
  explicit results(int64_t months = 2) {
    for (Aggregate* g : {&a, &b, &total}) {
      for (MonthVector* l : {&g->Commissions, &g->CommissionChargebacks, &g->Maturities, &g->MaturityCount,
                             &g->CIClaimants, &g->CededRiderClaims}) {
        *l = MonthVector::Zeros(static_cast<size_t>(months));
      }
    }
    ctx.months = months;
  }
  void order() {
    groups = orderGroups({{"A", &a}, {"B", &b}, {TotalKey, &total}});
    ctx.res = groups;
  }
};

engine::FIAStrategyTotals strategy(double av) {
  engine::FIAStrategyTotals s;
  s.AV = {av, av};
  return s;
}

TEST(IndexedColumns, StrategyUnionRenewalAndHedge) {
  results r;
  r.a.FIA = engine::FIAAggregate{};
  r.a.FIA->Strategies = {{"a", strategy(1)}, {"c", strategy(3)}};
  r.b.FIA = engine::FIAAggregate{};
  r.b.FIA->Strategies = {{"b", strategy(2)}, {"c", strategy(4)}};
  auto& c = r.b.FIA->Strategies["c"];
  c.Renewal = engine::FIARenewalTotals{.OptionCost = {0, 0}, .SolvedBase = {0, 4}, .SolvedRateBase = {5, 1}};
  r.order();
  colFunc f = fiaColumns(outCashFlows, r.ctx);
  EXPECT_THAT(cellsOf(f, 0), ElementsAre("index_credits", "option_budget", "av_a", "index_credit_a", "option_budget_a",
                                         "av_b", "index_credit_b", "option_budget_b", "av_c", "index_credit_c",
                                         "option_budget_c", "solved_rate_c", "option_cost_c"));
  // A's month 0: its b cells are zero; B's month 0: solved rate 0 on a zero base; month 1: 1/4.
  EXPECT_EQ(cellsOf(f, 1)[2], "1.000000");
  EXPECT_EQ(cellsOf(f, 1)[5], "0.000000");
  EXPECT_EQ(cellsOf(f, 3)[2], "0.000000");
  EXPECT_EQ(cellsOf(f, 3)[11], "0.000000");
  EXPECT_EQ(cellsOf(f, 4)[11], "0.250000");
  // The total has no FIA: zeros throughout.
  EXPECT_THAT(cellsOf(f, 5), ElementsAreArray(std::vector<std::string>(13, "0.000000")));
  EXPECT_THAT(cellsOf(fiaColumns(outSummary, r.ctx), 0), ElementsAre("pv_option_budget"));

  r.b.FIA->Hedge = projection::HedgeFlows{.Cost = {1, 1}, .Payoff = {2, 2}};
  colFunc h = fiaColumns(outCashFlows, r.ctx);
  EXPECT_EQ(cellsOf(h, 0).size(), 15u);
  EXPECT_EQ(cellsOf(h, 0).back(), "hedge_payoff");
  EXPECT_THAT(cellsOf(fiaColumns(outSummary, r.ctx), 0),
              ElementsAre("pv_option_budget", "pv_hedge_cost", "pv_hedge_payoff"));
}

TEST(IndexedColumns, RecordKeepsItsStrategyOrder) {
  CashFlows cf;
  cf.FIA = projection::FIAFlows{};
  cf.FIA->Strategies = {{.Name = "y"}, {.Name = "x"}};
  cf.FIA->Strategies[1].Hedge = projection::HedgeFlows{};
  cf.FIA->Strategies[1].Renewal = projection::FIARenewalFlows{};
  outCtx ctx;
  ctx.flows = &cf;
  EXPECT_THAT(cellsOf(fiaColumns(outDetail, ctx), 0),
              ElementsAre("index_credits", "option_budget", "av_y", "index_credit_y", "option_budget_y",
                          "term_return_y", "credited_rate_y", "av_x", "index_credit_x", "option_budget_x",
                          "term_return_x", "credited_rate_x", "solved_rate_x", "option_cost_x", "hedge_cost_x",
                          "hedge_payoff_x"));
}

TEST(IndexedColumns, GLWBDesignsByOrderThenName) {
  results r;
  r.a.GLWB = engine::GLWBAggregate{};
  r.a.GLWB->ByDesign = {{.Design = "zeta", .DesignOrder = 1}, {.Design = "a", .DesignOrder = 2}};
  r.b.GLWB = engine::GLWBAggregate{};
  r.b.GLWB->ByDesign = {{.Design = "b", .DesignOrder = 1}};
  r.b.GLWB->ByDesign[0].Payments = {0, 9};
  r.order();
  EXPECT_THAT(glwbDesigns(r.ctx.res), ElementsAre("b", "zeta", "a"));
  {
    results met;
    met.a.GLWB = engine::GLWBAggregate{};
    met.a.GLWB->ByDesign = {{.Design = "B", .DesignOrder = 2}, {.Design = "A", .DesignOrder = 2}};
    met.b.GLWB = engine::GLWBAggregate{};
    met.b.GLWB->ByDesign = {{.Design = "C", .DesignOrder = 1}, {.Design = "A", .DesignOrder = 9}};
    met.order();
    EXPECT_THAT(glwbDesigns(met.ctx.res), ElementsAre("C", "A", "B"));  // A keeps the order it was first met with
  }
  colFunc f = glwbColumns(outCashFlows, r.ctx);
  auto h = cellsOf(f, 0);
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h[0], "glwb_withdrawals");
  EXPECT_EQ(h[5], "glwb_b_withdrawals");
  EXPECT_EQ(h[19], "glwb_a_inforce_zero_av");
  EXPECT_EQ(cellsOf(f, 4)[7], "9.000000");  // B's month 1, design b's payments
  EXPECT_EQ(cellsOf(f, 2)[7], "0.000000");  // A has no design b

  results none;
  none.order();
  EXPECT_FALSE(glwbColumns(outCashFlows, none.ctx));
  EXPECT_FALSE(glwbColumns(outSummary, none.ctx));
}

TEST(ParColumns, NamingAndInterestAdjustment) {
  struct {
    std::string name;
    bool bonus, scale, adjusted;
    std::string first, last;
    size_t width;
  } cases[] = {
      {"no participating business", false, false, false, "dividends", "post_mortem_dividends", 13},
      {"mixed scale keeps dividend names", true, true, false, "dividends", "post_mortem_dividends", 13},
      {"bonus only", true, false, false, "bonus_declared", "interim_bonuses", 13},
      {"adjustment last, unrenamed", true, false, true, "bonus_declared", "dividend_interest_adjustment", 14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    results r;
    if (c.bonus || c.adjusted) {
      r.total.Par = engine::ParAggregate{};
      r.total.Par->InterestAdjustment = {0, 3};
      r.total.Par->Bonus = c.bonus;
      r.total.Par->Scale = c.scale;
      r.total.Par->InterestAdjusted = c.adjusted;
    }
    r.order();
    colFunc f = parCashFlowCols(r.ctx.res, r.ctx.months);
    auto h = cellsOf(f, 0);
    ASSERT_EQ(h.size(), c.width);
    EXPECT_EQ(h.front(), c.first);
    EXPECT_EQ(h.back(), c.last);
    // Group A has no participating record: zeros in every column.
    EXPECT_THAT(cellsOf(f, 1), ElementsAreArray(std::vector<std::string>(c.width, "0.000000")));
    if (c.adjusted) {
      EXPECT_EQ(cellsOf(f, 6).back(), "3.000000");
    }
  }
}

TEST(ParColumns, BonusSummaryOnlyWhenTheTotalDeclaresBonuses) {
  results r;
  r.order();
  EXPECT_FALSE(bonusSummaryCols(r.ctx.res));
  rowCells cell;
  pvDividendsPaid(r.a, cell);
  EXPECT_EQ(cell[0], "0.000000");
  r.total.Par = engine::ParAggregate{};
  r.total.Par->Bonus = true;
  r.total.Par->PVBonusesDeclared = 4;
  EXPECT_THAT(cellsOf(bonusSummaryCols(r.ctx.res), 0), ElementsAre("pv_bonuses_declared", "pv_terminal_bonuses"));
  EXPECT_THAT(cellsOf(bonusSummaryCols(r.ctx.res), 3), ElementsAre("4.000000", "0.000000"));
}

TEST(TraditionalColumns, ChargebacksNewBusinessAndExtendedTerm) {
  results r;
  r.order();
  EXPECT_FALSE(chargebackColumns(outCashFlows, r.ctx));
  EXPECT_FALSE(chargebackColumns(outSummary, r.ctx));
  EXPECT_FALSE(newBusinessColumns(outSummary, r.ctx));

  r.a.Chargebacks = true;
  r.a.CommissionChargebacks = {1, 0};
  r.a.Commissions = {5, 5};
  r.b.Commissions = {7, 7};
  r.b.PV.Commissions = 12;
  colFunc cb = chargebackColumns(outCashFlows, r.ctx);
  EXPECT_THAT(cellsOf(cb, 1), ElementsAre("1.000000", "4.000000"));
  EXPECT_THAT(cellsOf(cb, 3), ElementsAre("0.000000", "7.000000"));  // B: no chargebacks, its commissions
  colFunc cs = chargebackColumns(outSummary, r.ctx);
  EXPECT_THAT(cellsOf(cs, 0), ElementsAre("pv_commission_chargebacks", "pv_commissions_net"));
  EXPECT_THAT(cellsOf(cs, 2), ElementsAre("0.000000", "12.000000"));

  r.ctx.valuation = *base::ParseISODate("2024-12-31");
  r.a.NewBusiness = engine::NewBusinessAggregate{.Issued = {2, 0.5}, .FirstPremium = {0, 0}, .FirstMonth = 0,
                                                 .LastMonth = 2};
  colFunc nb = newBusinessColumns(outSummary, r.ctx);
  EXPECT_THAT(cellsOf(nb, 1), ElementsAre("2.500000", "2025-01-01;2025-03-01"));
  EXPECT_THAT(cellsOf(nb, 2), ElementsAre("0.000000", ""));

  r.b.ETI = engine::ETIAggregate{.Elections = {1, 1}};
  colFunc eti = etiColumns(outCashFlows, r.ctx);
  EXPECT_EQ(cellsOf(eti, 0).size(), 5u);
  EXPECT_THAT(cellsOf(eti, 1), ElementsAreArray(std::vector<std::string>(5, "0.000000")));
  CashFlows term;
  outCtx detailCtx;
  detailCtx.flows = &term;
  EXPECT_FALSE(etiColumns(outDetail, detailCtx));
}

TEST(FeatureTable, Order) {
  std::vector<std::string> names;
  for (const featureOutput& f : featureOutputs()) names.emplace_back(f.name);
  EXPECT_THAT(names, ElementsAre("mcv", "fia", "ulsg", "endowment", "glwb", "iswl", "premium_pattern", "new_business",
                                 "riders", "loans", "chargebacks", "eti", "grace", "bonus", "caps", "model805", "carvm",
                                 "pua_reserve", "us_stat", "dpa", "ul_stat", "vm20_npr"));
}

}  // namespace
}  // namespace quorvelin::runner

namespace quorvelin::runner {
namespace {

TEST(GuaranteeColumns, AggregateUnionAndDeficit) {
  results r;
  r.a.SG = engine::SGAggregate{};
  r.a.SG->Kinds = {{"a", "shadow_account"}, {"b", "cumulative_premium"}};
  r.a.SG->Passing = {{"a", {1, 1}}, {"b", {0.5, 0.5}}};
  r.a.SG->Shadow = {{"a", {100, 90}}};
  r.a.SG->GuaranteeCost = {3, 3};
  r.b.SG = engine::SGAggregate{};
  r.b.SG->Kinds = {{"b", "cumulative_premium"}};
  r.b.SG->Passing = {{"b", {0.25, 0.25}}};
  r.order();
  colFunc f = ulsgColumns(outCashFlows, r.ctx);
  EXPECT_THAT(cellsOf(f, 0), ElementsAre("guaranteed_zero_av_inforce", "guarantee_cost",
                                         "guarantee_cost_net_of_repayment", "guarantee_lapses", "sg_a_passing",
                                         "shadow_a_value", "sg_b_passing"));
  EXPECT_THAT(cellsOf(f, 2), ElementsAre("0.000000", "3.000000", "3.000000", "0.000000", "1.000000", "90.000000",
                                         "0.500000"));
  EXPECT_THAT(cellsOf(f, 3), ElementsAre("0.000000", "0.000000", "0.000000", "0.000000", "0.000000", "0.000000",
                                         "0.250000"));
  EXPECT_EQ(cellsOf(ulsgColumns(outSummary, r.ctx), 0).size(), 3u);

  r.a.SG->HasDeficit = true;
  r.a.SG->DeficitRepaid = {1, 0};
  r.a.SG->GuaranteeDeficit = {4, 6};
  colFunc d = ulsgColumns(outCashFlows, r.ctx);
  EXPECT_EQ(cellsOf(d, 0).back(), "deficit_repaid");
  EXPECT_EQ(cellsOf(d, 1)[2], "2.000000");
  EXPECT_EQ(cellsOf(d, 1).back(), "1.000000");
  EXPECT_EQ(cellsOf(d, 3).back(), "0.000000");
  EXPECT_THAT(cellsOf(ulsgColumns(outSummary, r.ctx), 1).back(), "6.000000");
}

TEST(GuaranteeColumns, RecordHeader) {
  projection::SGFlows sg;
  sg.Guarantees = {{.Name = "p", .Kind = "cumulative_premium", .Loans = "subtract"},
                   {.Name = "s", .Kind = "shadow_account"}};
  auto h = ulsgDetailHeader(sg);
  ASSERT_EQ(h.size(), 8u + 5 + 7);
  EXPECT_THAT(std::vector<std::string>(h.begin() + 8, h.begin() + 13),
              ElementsAre("sg_p_pass", "sg_p_passing", "sg_p_premiums_paid", "sg_p_minimum_due", "sg_p_debt"));
  EXPECT_EQ(h.back(), "shadow_s_interest");
  sg.HasDeficit = true;
  EXPECT_EQ(ulsgDetailHeader(sg).back(), "sg_deficit");
}

TEST(ReserveColumns, StatutoryAdjustmentsAndCARVM) {
  CashFlows cf;
  cf.DeficiencyReserves = {1};
  outCtx ctx;
  ctx.flows = &cf;
  EXPECT_FALSE(usStatColumns(outDetail, ctx));
  cf.written |= projection::grpStatAdjust;
  EXPECT_THAT(cellsOf(usStatColumns(outDetail, ctx), 0),
              ElementsAre("deficiency_reserve_eom", "cash_value_floor_excess_eom"));

  cf.CARVM = projection::CARVMFlows{.Stream = {0, 2, 42, 1, 3}, .Duration = {1, 3.5, 2, 0.123456, 2.5}};
  colFunc c = carvmColumns(outDetail, ctx);
  EXPECT_THAT(cellsOf(c, 0), ElementsAre("carvm_binding_duration"));
  EXPECT_THAT(cellsOf(c, 1), ElementsAre(""));
  EXPECT_THAT(cellsOf(c, 2), ElementsAre("surrender@3.5000"));
  EXPECT_THAT(cellsOf(c, 3), ElementsAre("@2.0000"));
  EXPECT_THAT(cellsOf(c, 4), ElementsAre("cash_value@0.1235"));
  EXPECT_THAT(cellsOf(c, 5), ElementsAre("annuitization@2.5000"));
  EXPECT_FALSE(carvmColumns(outCashFlows, ctx));
}

TEST(ReserveColumns, Section6Warning) {
  EXPECT_EQ(section6Warning(nullptr, "term"), "");
  Aggregate total;
  EXPECT_EQ(section6Warning(&total, "term"), "");
  total.Section6Shortfall = engine::CellTally{};
  total.Section6Shortfall->add("P1 at policy month 13", 2);
  const std::string tail =
      " have a guaranteed cash value below the Model 805 Section 6 minimum (the present value of the guaranteed "
      "maturity value at the crediting floor plus max_rate_over_contract, or the minimum nonforfeiture amount): a "
      "check only, the values are not changed";
  EXPECT_EQ(section6Warning(&total, "fda"),
            "warning     fda: 2.00 policies in 1 record (P1 at policy month 13)" + tail);
  engine::CellTally more;
  for (int i = 2; i <= 7; ++i) {
    more.add("P" + std::to_string(i) + " at policy month 1", 1.5);
  }
  total.Section6Shortfall->merge(more);
  EXPECT_EQ(section6Warning(&total, "fda"),
            "warning     fda: 11.00 policies in 7 records (P1 at policy month 13, P2 at policy month 1, P3 at policy "
            "month 1, P4 at policy month 1, P5 at policy month 1, \u2026)" +
                tail);
}

TEST(ReserveColumns, Model805Note) {
  projection::Line line;
  line.Name = "fda";
  const std::string note =
      "note        fda: the minimum cash value's Model 805 options: These calculations have not been vetted. Do not "
      "rely on them for valuation reporting. Their simplifications to review are listed in reserves/us_model805.";
  auto taxed = [] {
    assumptions::ContractTerms c;
    c.MinimumCashValue.PremiumTaxPct = assumptions::basistest::fixedRules<double>("premium_tax_pct", {0.02});
    return c;
  };
  struct testCase {
    const char* name;
    std::function<void(assumptions::Basis&)> set;
    bool noted;
  };
  const testCase cases[] = {
      {"neither block", [](assumptions::Basis&) {}, false},
      {"an account-value block without Model 805 options",
       [](assumptions::Basis& b) { b.AccountValue = assumptions::AccountValue{}; }, false},
      {"the account-value block's premium tax",
       [&](assumptions::Basis& b) { b.AccountValue = assumptions::AccountValue{.Contract = taxed()}; }, true},
      {"the indexed-annuity block's premium tax",
       [&](assumptions::Basis& b) {
         b.FixedIndexedAnnuity = assumptions::FixedIndexedAnnuity{.Contract = taxed()};
       },
       true},
      {"terms of another block are not read",
       [&](assumptions::Basis& b) {
         b.IndexedUniversalLife = assumptions::IndexedUniversalLife{};
         b.IndexedUniversalLife->Indexed.Contract = taxed();
       },
       false},
  };
  for (const testCase& c : cases) {
    SCOPED_TRACE(c.name);
    assumptions::Basis b;
    c.set(b);
    EXPECT_EQ(model805Note(b, line), c.noted ? note : "");
  }
}

}  // namespace
}  // namespace quorvelin::runner
