#include "engine/colset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/aggregate.h"
#include "engine/columns.h"

namespace quorvelin::engine {
namespace {

// Runs f and gives the text of the internal error it throws ("" if none).
template <class F>
std::string faultOf(F&& f) {
  try {
    f();
  } catch (const base::InternalError& e) {
    return e.what();
  }
  return "";
}

// A small record with two plain columns, a typed column and a field no
// entry reaches.
struct rec {
  MonthVector A;
  MonthVector B;
  std::vector<int64_t> Years;
  double Total = 0;
};

const colSet<rec>& recCols() {
  static const sliceOf<rec, int64_t> years("Years", [](rec& x) -> std::vector<int64_t>& { return x.Years; });
  static const colSet<rec> s({QV_COL(rec, A), years.entry(), QV_COL(rec, B)});
  return s;
}

const colSet<rec>& plainRecCols() {
  static const colSet<rec> s({QV_COL(rec, A), QV_COL(rec, B)});
  return s;
}

TEST(ColSet, AllocBlockLaysAggregateColumnsOutInOneZeroBlock) {
  const size_t n = 7;
  Aggregate g;
  aggregateCols().allocBlock(g, n);
  ASSERT_EQ(aggregateCols().size(), 37u);
  for (const col<Aggregate>& c : aggregateCols().entries()) {
    SCOPED_TRACE(std::string(c.name));
    const MonthVector& m = c.of(g);
    ASSERT_EQ(m.size(), n);
    EXPECT_EQ(m.capacity(), n);
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](double v) { return v == 0 && !std::signbit(v); }));
  }
  // One block, in table order: the columns follow one another.
  EXPECT_EQ(g.Deaths.data(), g.InForce.data() + n);
  EXPECT_EQ(g.CedingCommissions.data(), g.InForce.data() + 36 * n);
  g.InForce[n - 1] = 5;
  EXPECT_TRUE(std::all_of(g.Deaths.begin(), g.Deaths.end(), [](double v) { return v == 0; }));
  // Growing one window moves it out of the block; its neighbour is untouched.
  g.InForce.push_back(6);
  EXPECT_EQ(g.Deaths[0], 0);
  EXPECT_EQ(g.InForce[n - 1], 5);
  EXPECT_EQ(g.InForce[n], 6);
}

TEST(ColSet, AllocGivesNonPlainEntriesTheirOwnStorage) {
  rec r;
  recCols().allocBlock(r, 3);
  EXPECT_EQ(r.Years, std::vector<int64_t>(3, 0));
  EXPECT_EQ(r.B.data(), r.A.data() + 3);
  EXPECT_EQ(faultOf([&] { recCols().alloc(r, -1); }), "projection: -1 months");
  rec zero;
  recCols().allocBlock(zero, 0);
  EXPECT_TRUE(zero.A.empty());
  EXPECT_TRUE(zero.Years.empty());
}

TEST(ColSet, CloneIsIndependentAndAnEmptySourceLeavesNoStorage) {
  rec src, dst;
  recCols().alloc(src, 3);
  src.A = {1, 2, 3};
  src.Years = {1, 1, 2};
  src.Total = 9;
  recCols().clone(dst, src);
  EXPECT_EQ(dst.A, src.A);
  EXPECT_EQ(dst.Years, src.Years);
  EXPECT_EQ(dst.Total, 0) << "a field no entry reaches is not copied";
  src.A[0] = 10;
  dst.B[1] = 7;
  EXPECT_EQ(dst.A[0], 1);
  EXPECT_EQ(src.B[1], 0);

  rec empty;
  recCols().clone(dst, empty);
  EXPECT_TRUE(dst.A.empty());
  EXPECT_EQ(dst.A.data(), nullptr);
  EXPECT_EQ(dst.Years.capacity(), 0u);
}

TEST(ColSet, AddRunsOverTheDestinationsMonths) {
  rec longer, dst, shorter, empty;
  plainRecCols().alloc(longer, 4);
  longer.A = {1, 2, 3, 4};
  longer.B = {1, 1, 1, 1};
  plainRecCols().alloc(dst, 3);
  dst.A = {10, 10, 10};
  plainRecCols().add(dst, longer);
  EXPECT_EQ(dst.A, (MonthVector{11, 12, 13}));
  EXPECT_EQ(dst.A.size(), 3u);

  plainRecCols().add(empty, longer);
  EXPECT_TRUE(empty.A.empty());

  plainRecCols().alloc(shorter, 2);
  EXPECT_EQ(faultOf([&] { plainRecCols().add(dst, shorter); }),
            "projection: column A: a source of 2 months added into 3");
  EXPECT_EQ(faultOf([&] { recCols().add(dst, longer); }), "projection: column Years cannot be added");
}

TEST(ColSet, AddAtTouchesOneMonthInsideBothColumns) {
  rec dst, src;
  plainRecCols().alloc(dst, 3);
  plainRecCols().alloc(src, 3);
  src.A = {1, 2, 3};
  plainRecCols().addAt(dst, src, 2);
  EXPECT_EQ(dst.A, (MonthVector{0, 0, 3}));
  struct outside {
    int64_t t;
    std::string fault;
  };
  for (const outside& c : std::vector<outside>{{3, "projection: column A: month 3 outside 3 and 3 months"},
                                               {-1, "projection: column A: month -1 outside 3 and 3 months"}}) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(faultOf([&] { plainRecCols().addAt(dst, src, c.t); }), c.fault);
  }
  rec empty;
  EXPECT_NE(faultOf([&] { plainRecCols().addAt(empty, src, 0); }), "");
}

TEST(ColSet, ClearZeroesKeepingLengths) {
  rec r;
  recCols().alloc(r, 3);
  r.A = {-1, 2, 3};
  r.Years = {4, 5, 6};
  recCols().clear(r);
  EXPECT_EQ(r.A.size(), 3u);
  EXPECT_FALSE(std::signbit(r.A[0]));
  EXPECT_EQ(r.A, (MonthVector{0, 0, 0}));
  EXPECT_EQ(r.Years, std::vector<int64_t>(3, 0));
}

TEST(ColSet, CopyAllCopiesTheShorterLengthIntoExistingStorage) {
  projection::ExpenseFlows ten, twelve;
  expenseCols().alloc(ten, 10);
  expenseCols().alloc(twelve, 12);
  for (size_t i = 0; i < 12; ++i) twelve.Expenses[i] = static_cast<double>(i + 1);
  const double* before = ten.Expenses.data();
  expenseCols().copyAll(ten, twelve);
  EXPECT_EQ(ten.Expenses.size(), 10u);
  EXPECT_EQ(ten.Expenses.data(), before);
  EXPECT_EQ(ten.Expenses[9], 10);
  ten.Expenses[0] = 100;
  expenseCols().copyAll(twelve, ten);
  EXPECT_EQ(twelve.Expenses.size(), 12u);
  EXPECT_EQ(twelve.Expenses[0], 100);
  EXPECT_EQ(twelve.Expenses[11], 12);
}

TEST(ColSet, TablesHoldTheirEntriesInOrder) {
  const colSet<CashFlows>& all = cashFlowCols();
  ASSERT_EQ(all.size(), 75u);
  std::vector<std::string> nonPlain;
  for (const col<CashFlows>& c : all.entries())
    if (!c.plain()) nonPlain.emplace_back(c.name);
  EXPECT_EQ(nonPlain, (std::vector<std::string>{"PeriodStart", "PolicyYear", "AttainedAge", "PremiumDue",
                                                "ExpenseFlows", "AnnuityDue"}));
  // The joined table is the groups' tables in group order.
  size_t i = 0;
  colGroup previous = 0;
  for (const cashFlowGroup& g : cashFlowGroups()) {
    EXPECT_GT(g.group, previous);
    previous = g.group;
    for (const col<CashFlows>& c : g.cols.entries()) EXPECT_EQ(all.entries().at(i++).name, c.name);
  }
  EXPECT_EQ(cashFlowGroups().size(), 15u);
  EXPECT_EQ(all.entries().front().name, "PeriodStart");
  EXPECT_EQ(all.entries().back().name, "CashValueFloorExcess");

  const std::vector<std::string>& annuity = AnnuityFlowColumns();
  ASSERT_EQ(annuity.size(), 14u);
  EXPECT_EQ(annuity.front(), "both_alive_bom");
  EXPECT_EQ(AnnuityAggregateColumns().size(), 9u);
  EXPECT_EQ(AnnuityAggregateColumns().back(), "contracts_ended_on_death");
  EXPECT_EQ(cededCols().size(), 19u);
  EXPECT_EQ(treatyPairs().size(), 17u);
  EXPECT_EQ(avPairs().size(), 23u);
  EXPECT_EQ(policyPairs().size(), 23u);
}

// ---- Pairing ----

struct src2 {
  MonthVector A;
  MonthVector B;
  MonthVector Later;
};

TEST(Pairs, PairsByNameTakesTheLaterNamesakeAndLeavesOutTheExceptions) {
  static const colSet<src2> srcCols(
      {QV_COL(src2, A), col<src2>{"B", [](src2& x) -> MonthVector& { return x.B; }},
       col<src2>{"B", [](src2& x) -> MonthVector& { return x.Later; }}});
  const auto p = pairsByName(plainRecCols(), srcCols, {});
  ASSERT_EQ(p.size(), 2u);
  rec d;
  plainRecCols().alloc(d, 2);
  src2 s{.A = {1, 1}, .B = {2, 2}, .Later = {3, 3}};
  p.add(d, s);
  EXPECT_EQ(d.A, (MonthVector{1, 1}));
  EXPECT_EQ(d.B, (MonthVector{3, 3}));

  const auto onlyA = pairsByName(recCols(), srcCols, {"B"});
  ASSERT_EQ(onlyA.size(), 1u);
  EXPECT_EQ(onlyA.list()[0].name, "A");
}

TEST(Pairs, PairsByNameRefusesBrokenTables) {
  static const colSet<src2> onlyA({QV_COL(src2, A)});
  static const colSet<src2> both({QV_COL(src2, A), QV_COL(src2, B)});
  struct fault {
    const char* name;
    std::function<void()> build;
    std::string text;
  };
  const std::vector<fault> cases = {
      {"no source", [] { (void)pairsByName(plainRecCols(), onlyA, {}); },
       "projection: pairsByName: no source column B"},
      {"repeated except", [] { (void)pairsByName(plainRecCols(), both, {"A", "A"}); },
       "projection: pairsByName: except [\"A\" \"A\"] names a column not in the set"},
      {"except a typed column", [] { (void)pairsByName(recCols(), both, {"Years"}); },
       "projection: pairsByName: except [\"Years\"] names a column not in the set"},
      {"except unknown", [] { (void)pairsByName(plainRecCols(), both, {"A", "C"}); },
       "projection: pairsByName: except [\"A\" \"C\"] names a column not in the set"},
  };
  for (const fault& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(faultOf(c.build), c.text);
  }
}

TEST(OptionalRecords, ReuseKeepsAHeldRecordOfTheSameMonthCount) {
  std::optional<projection::NPRFlows> slot;
  projection::NPRFlows& first = reuse(slot, 4, nprCols());
  EXPECT_EQ(first.MinimumNPR.size(), 4u);
  first.MinimumNPR[1] = 8;
  first.OpeningCredit = 3;
  projection::NPRFlows& again = reuse(slot, 4, nprCols());
  EXPECT_EQ(&again, &first);
  EXPECT_EQ(again.MinimumNPR[1], 8) << "reuse never clears";
  EXPECT_EQ(again.OpeningCredit, 3);
  projection::NPRFlows& other = reuse(slot, 6, nprCols());
  EXPECT_EQ(other.MinimumNPR.size(), 6u);
  EXPECT_EQ(other.MinimumNPR[1], 0);
  EXPECT_EQ(other.OpeningCredit, 0);

  static const sliceOf<rec, int64_t> years("Years", [](rec& x) -> std::vector<int64_t>& { return x.Years; });
  static const colSet<rec> typedOnly({years.entry()});
  std::optional<rec> r;
  reuse(r, 2, typedOnly);
  EXPECT_EQ(r->Years.size(), 2u);
  EXPECT_EQ(faultOf([&] { reuse(r, 2, typedOnly); }), "projection: a column set with no float column");
}

TEST(OptionalRecords, OrNewNeverChangesAMonthCount) {
  std::optional<projection::NPRFlows> slot;
  orNew(slot, 3, nprCols()).ReinsuranceCredit[2] = 1;
  EXPECT_EQ(orNew(slot, 5, nprCols()).ReinsuranceCredit, (MonthVector{0, 0, 1}));
}

TEST(OptionalRecords, CloneFlowsSharesNoStorage) {
  std::optional<projection::ParFlows> none;
  EXPECT_FALSE(cloneFlows(none).has_value());
  std::optional<projection::ParFlows> par = projection::ParFlows{};
  parFlowCols().alloc(*par, 3);
  par->Dividends = MonthVector{};
  auto copy = cloneFlows(par);
  EXPECT_TRUE(copy->Dividends.empty());
  copy->DividendsCash[0] = 1;
  EXPECT_EQ(par->DividendsCash[0], 0);
}

TEST(Embedded, ChargebacksSurviveClearAndAlloc) {
  CashFlows cf;
  cf.ExpenseFlows.Chargebacks = true;
  cashFlowCols().alloc(cf, 3);
  EXPECT_TRUE(cf.ExpenseFlows.Chargebacks);
  EXPECT_EQ(cf.ExpenseFlows.CommissionBasePerPolicy.size(), 3u);
  cf.ExpenseFlows.Commissions[1] = 4;
  cashFlowCols().clear(cf);
  EXPECT_TRUE(cf.ExpenseFlows.Chargebacks);
  EXPECT_EQ(cf.ExpenseFlows.Commissions[1], 0);
  const col<CashFlows>& e = *std::find_if(cashFlowCols().entries().begin(), cashFlowCols().entries().end(),
                                          [](const col<CashFlows>& c) { return c.name == "ExpenseFlows"; });
  EXPECT_EQ(std::any_cast<projection::ExpenseFlows*>(e.ops->field(cf)), &cf.ExpenseFlows);
}

}  // namespace
}  // namespace quorvelin::engine
