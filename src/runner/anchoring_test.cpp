#include "runner/anchoring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

using engine::TotalKey;
using testkit::HasMessage;
using testkit::IsOk;

Ledger anchorTestLedger(const char* csv, const char* path = "/m/ledgers/term.csv") {
  base::Outcome<Ledger> l = readLedger(csv);
  EXPECT_THAT(l, IsOk());
  Ledger out = *l;
  out.Path = path;
  return out;
}

// A group of three months whose reserve runs down from its opening value.
Aggregate anchorTestGroup(double opening) {
  Aggregate a = Aggregate::New(3);
  a.Policies = 10;
  a.OpeningReserve = opening;
  a.Reserves = {opening * 0.9, opening * 0.8, opening * 0.7};
  return a;
}

// Groups keyed by name, and a total that is their plain sum.
engine::RunResult anchorTestResult(std::initializer_list<std::pair<const char*, double>> groups) {
  engine::RunResult r;
  Aggregate total = Aggregate::New(3);
  for (const auto& [key, opening] : groups) {
    r.Groups[key] = anchorTestGroup(opening);
    total.Merge(r.Groups[key]);
  }
  r.Groups[TotalKey] = std::move(total);
  return r;
}

TEST(AnchorFactor, Cases) {
  const Ledger l = anchorTestLedger(
      "group,reserve\n"
      "Z,0\n"
      "H,100\n"
      "N,-5\n"
      "F,50\n"
      "B,\n"
      "ALL,1000\n");
  struct Case {
    const char* group;
    double projected;
    bool unscaled;
    double factor;  // when err is ""
    const char* err;
  } cases[] = {
      {"Z", 0, false, 1, ""},
      {"H", 0, false, 0,
       "anchoring: group \"H\" has a projected opening reserve of 0.000000, so it cannot be scaled to the ledger "
       "reserve 100.000000"},
      {"N", 10, false, 0,
       "anchoring: group \"N\" has a negative ledger reserve -5.000000; scaling to it would turn the reserve path "
       "over"},
      {"F", 200, false, 0.25, ""},
      {"Z", 40, false, 0, ""},  // booked 0, projected positive: scaled to 0 without a message
      {"B", 40, true, 1, ""},
      {"missing", 40, true, 1, ""},
      {"B", 40, false, 0,
       "anchoring: group \"B\" is in the projection but has no reserve in the ledger /m/ledgers/term.csv (add it, "
       "or set anchor_missing_groups: unscaled to leave such groups unscaled)"},
      {"ALL", 40, false, 0,
       "anchoring: group \"ALL\" is in the projection but has no reserve in the ledger /m/ledgers/term.csv (add "
       "it, or set anchor_missing_groups: unscaled to leave such groups unscaled); the ledger's row \"ALL\" is the "
       "projection's total, not the plan coded \"ALL\": to anchor the plan, rename it with a values table in the "
       "in-force layout"},
      {"H", -3, false, 0,
       "anchoring: group \"H\" has a projected opening reserve of -3.000000, so it cannot be scaled to the ledger "
       "reserve 100.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " " + std::to_string(c.projected));
    base::Result<double> f = anchorFactor(c.group, c.projected, l, c.unscaled);
    if (*c.err == 0) {
      ASSERT_THAT(f, IsOk());
      EXPECT_EQ(*f, c.factor);
    } else {
      EXPECT_THAT(f, HasMessage(c.err));
    }
  }
}

TEST(FactorList, SortedByBytesInShortestForm) {
  EXPECT_EQ(factorList({{"b", 1}, {"B", 0.25}, {"a", 1.0 / 3}}), "B 0.25, a 0.3333333333333333, b 1");
  EXPECT_EQ(factorList({}), "");
}

TEST(AnchorReserves, ScalesGroupsAndRebuildsTheTotal) {
  engine::RunResult r = anchorTestResult({{"A", 200}, {"B", 100}});
  const Ledger l = anchorTestLedger("group,reserve\nA,50\nB,100\nALL,999\n");
  base::Result<anchorFactors> f = anchorReserves(r, l, false, nullptr);
  ASSERT_THAT(f, IsOk());
  EXPECT_EQ(*f, (anchorFactors{{"A", 0.25}, {"B", 1}}));
  EXPECT_EQ(r.Groups.at("A").OpeningReserve, 50);
  EXPECT_EQ(r.Groups.at("A").Reserves[2], 200 * 0.7 * 0.25);
  const Aggregate& total = r.Groups.at(TotalKey);
  EXPECT_EQ(total.OpeningReserve, 150);  // the ledger's own "ALL" row plays no part
  for (size_t t = 0; t < 3; ++t)
    EXPECT_EQ(total.Reserves[t], r.Groups.at("A").Reserves[t] + r.Groups.at("B").Reserves[t]) << t;
}

TEST(AnchorReserves, RefusalsLeaveTheResultUnchanged) {
  const Ledger l = anchorTestLedger("group,reserve\nA,50\nB,-1\n");
  engine::RunResult r = anchorTestResult({{"A", 200}, {"B", 100}});
  EXPECT_THAT(anchorReserves(r, l, false, nullptr), HasMessage(testing::HasSubstr("negative ledger reserve")));
  EXPECT_EQ(r.Groups.at("A").OpeningReserve, 200);
  EXPECT_EQ(r.Groups.at(TotalKey).OpeningReserve, 300);

  r.Groups.at(TotalKey).Recaptures = true;
  EXPECT_THAT(anchorReserves(r, l, false, nullptr),
              HasMessage("anchoring: a treaty with a recapture settlement (a coinsurance recapture or a recapture "
                         "fee) or an effective date is not yet supported with anchor: ledger"));
}

TEST(AnchorReserves, ScalesCededReservesTreatyByTreaty) {
  engine::RunResult r = anchorTestResult({{"A", 200}, {"B", 100}});
  for (auto& [key, a] : r.Groups) {
    a.OpeningCededReserve = 40;
    a.CededReserves = {30, 20, 10};
    engine::TreatyAggregate& t = a.treaty("quota", "coinsurance");
    t.ReserveEOM = {30, 20, 10};
    t.ReserveBOM = MonthVector::Zeros(3);
    t.ModcoAdjustment = MonthVector::Zeros(3);
    t.OpeningCededReserve = 40;
  }
  const Ledger l = anchorTestLedger("group,reserve\nA,100\nB,100\n");
  ASSERT_THAT(anchorReserves(r, l, false, nullptr), IsOk());
  const Aggregate& total = r.Groups.at(TotalKey);
  EXPECT_EQ(total.OpeningCededReserve, 40 * 0.5 + 40);
  EXPECT_EQ(total.CededReserves[0], 30 * 0.5 + 30);
  ASSERT_EQ(total.ByTreaty.size(), 1u);
  EXPECT_EQ(total.ByTreaty[0].OpeningCededReserve, 40 * 0.5 + 40);
  EXPECT_EQ(total.ByTreaty[0].ReserveEOM[2], 10 * 0.5 + 10);
  EXPECT_EQ(r.Groups.at("A").ByTreaty[0].ReserveEOM[0], 15);
}

TEST(AnchorLine, SecondProjectionReusesTheBaseFactors) {
  ReserveBasis basis;
  basis.Anchor = true;
  auto ledger = std::make_shared<const Ledger>(anchorTestLedger("group,reserve\nA,50\nB,100\n"));
  anchorFactors kept;  // the prepared line's

  engine::RunResult first = anchorTestResult({{"A", 200}, {"B", 100}});
  lineInfo info;
  base::Result<std::string> log = anchorLine(basis, ledger, kept, first, info);
  ASSERT_THAT(log, IsOk());
  EXPECT_EQ(*log, "anchored    reserves to the ledger, factor by group: A 0.25, B 1\n");
  EXPECT_TRUE(info.anchored);
  EXPECT_EQ(info.unanchored.at(TotalKey), 300);
  EXPECT_EQ(kept, (anchorFactors{{"A", 0.25}, {"B", 1}}));

  // A later projection (another scenario) scales by the same factors, not
  // by the ledger again.
  engine::RunResult second = anchorTestResult({{"A", 400}, {"B", 100}});
  lineInfo again;
  log = anchorLine(basis, ledger, kept, second, again);
  ASSERT_THAT(log, IsOk());
  EXPECT_EQ(*log, "anchored    reserves with the base run's factors: A 0.25, B 1\n");
  EXPECT_EQ(second.Groups.at("A").OpeningReserve, 100);

  engine::RunResult third = anchorTestResult({{"A", 200}, {"C", 5}});
  lineInfo other;
  EXPECT_THAT(anchorLine(basis, ledger, kept, third, other),
              HasMessage("anchoring: group \"C\" is not in the base run, which set the factors"));
  EXPECT_FALSE(other.anchored);
}

std::vector<std::vector<std::string>> anchorTestTable(const colFunc& f, int64_t rows) {
  std::vector<std::vector<std::string>> out;
  rowCells cells;
  for (int64_t n = 0; n <= rows; ++n) {
    cells.clear();
    f(n, cells);
    out.emplace_back(cells.cells().begin(), cells.cells().end());
  }
  return out;
}

TEST(LineInfo, Columns) {
  engine::RunResult r = anchorTestResult({{"A", 200}, {"B", 100}, {"C", 10}});
  std::vector<outGroup> groups = groupsOf(r);
  lineInfo info;
  EXPECT_FALSE(info.columns(groups)) << "neither anchored nor rejecting: no columns";

  info.ledger = std::make_shared<const Ledger>(anchorTestLedger("group,reserve\nA,50\nB,100\n"));
  info.anchored = true;
  info.factors = {{"A", 0.25}, {"B", 1}, {"C", 1}};
  info.unanchored = {{"A", 200}, {"B", 100}, {"C", 10}, {TotalKey, 310}};
  info.rejected = 4;
  EXPECT_EQ(anchorTestTable(info.columns(groups), 4),
            (std::vector<std::vector<std::string>>{
                {"reserve_anchor", "reserve_factor", "opening_reserve_unanchored", "rejected_records"},
                {"ledger", "0.25", "200.000000", "4"},
                {"ledger", "1", "100.000000", "4"},
                {"", "", "10.000000", "4"},  // left unscaled: no booked reserve
                {"ledger", "", "310.000000", "4"},
            }));
}

TEST(CompanyColumns, TotalSumsEveryLinesUnanchoredOpening) {
  engine::RunResult company = anchorTestResult({{"term", 150}, {"wl", 70}});
  std::vector<outGroup> groups = groupsOf(company);
  std::map<std::string, lineInfo> infos;
  infos["term"].anchored = true;
  infos["term"].unanchored[TotalKey] = 300;
  infos["term"].rejected = 2;
  infos["wl"].unanchored[TotalKey] = 70;
  shared s;
  s.anchors = true;
  EXPECT_EQ(anchorTestTable(companyColumns(s, groups, {"term", "wl"}, infos), 3),
            (std::vector<std::vector<std::string>>{
                {"reserve_anchor", "reserve_factor", "opening_reserve_unanchored", "rejected_records"},
                {"ledger", "", "300.000000", "2"},
                {"", "", "70.000000", "0"},
                {"ledger", "", "370.000000", "2"},
            }));
  s.anchors = false;
  infos["term"].rejected = 0;
  EXPECT_FALSE(companyColumns(s, groups, {"term", "wl"}, infos));
}

}  // namespace
}  // namespace quorvelin::runner
