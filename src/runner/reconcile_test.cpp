#include "runner/reconcile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using engine::TotalKey;
using testkit::IsOk;

LedgerPtr reconTestLedger(const char* csv) {
  base::Outcome<Ledger> l = readLedger(csv);
  EXPECT_THAT(l, IsOk());
  return std::make_shared<const Ledger>(*l);
}

Aggregate reconTestGroup(double policies, double reserve, double cashValue) {
  Aggregate a = Aggregate::New(2);
  a.Policies = policies;
  a.OpeningReserve = reserve;
  a.OpeningCashValue = cashValue;
  return a;
}

// A line result of the groups and their total, with each group's face.
struct lineFixture {
  engine::RunResult res;
  lineInfo info;

  lineFixture(std::initializer_list<std::pair<const char*, double>> reserves, LedgerPtr ledger) {
    Aggregate total = Aggregate::New(2);
    for (const auto& [key, reserve] : reserves) {
      res.Groups[key] = reconTestGroup(10, reserve, 1);
      info.face[key] = 1000;
      info.unanchored[key] = reserve;
      total.Merge(res.Groups[key]);
    }
    info.face[TotalKey] = 1000 * static_cast<double>(reserves.size());
    info.unanchored[TotalKey] = total.OpeningReserve;
    res.Groups[TotalKey] = std::move(total);
    info.ledger = std::move(ledger);
  }
};

class Reconciliation : public testkit::TempDirTest {
 protected:
  std::string write(const std::vector<reconRow>& rows, const std::array<bool, 4>& has, const char* key = "group") {
    EXPECT_THAT(writeReconciliation(path("opening_reconciliation.csv"), key, rows, has), IsOk());
    return read("opening_reconciliation.csv");
  }
};

TEST_F(Reconciliation, LineFile) {
  lineFixture f({{"A", 100}, {"B", 0}, {"C", 7}},
                reconTestLedger("group,policies,face,reserve,cash_value\n"
                         "A,10,1000,80,1\n"
                         "B,10,,0,\n"
                         "X,3,,4,\n"
                         "ALL,99,99,99,99\n"));
  EXPECT_EQ(write(lineReconciliation(f.res, f.info), f.info.ledger->Has),
            "group,policies_projected,policies_ledger,policies_diff,policies_diff_pct,face_projected,face_ledger,"
            "face_diff,face_diff_pct,reserve_projected,reserve_ledger,reserve_diff,reserve_diff_pct,reserve_factor,"
            "reserve_anchored,cash_value_projected,cash_value_ledger,cash_value_diff,cash_value_diff_pct,note\n"
            "A,10.000000,10.000000,0.000000,0.00000000,1000.000000,1000.000000,0.000000,0.00000000,100.000000,"
            "80.000000,20.000000,0.25000000,,,1.000000,1.000000,0.000000,0.00000000,\n"
            // a ledger reserve of 0: the difference, no fraction
            "B,10.000000,10.000000,0.000000,0.00000000,1000.000000,,,,0.000000,0.000000,0.000000,,,,1.000000,,,,\n"
            "C,10.000000,,,,1000.000000,,,,7.000000,,,,,,1.000000,,,,group not in ledger\n"
            "X,,3.000000,,,,,,,,4.000000,,,,,,,,,group not in projection\n"
            // the total row sums the group rows; the ledger's own ALL row is not added
            "ALL,30.000000,23.000000,7.000000,0.30434783,3000.000000,1000.000000,2000.000000,2.00000000,107.000000,"
            "84.000000,23.000000,0.27380952,,,3.000000,1.000000,2.000000,2.00000000,\n");
}

TEST_F(Reconciliation, AnchoredLineWithoutFaceColumn) {
  lineFixture f({{"A", 200}, {"C", 7}}, reconTestLedger("group,reserve\nA,50\n"));
  f.info.anchored = true;
  f.info.factors = {{"A", 0.25}, {"C", 1}};
  f.res.Groups.at("A").OpeningReserve = 50;
  f.res.Groups.at(TotalKey).OpeningReserve = 57;
  EXPECT_EQ(write(lineReconciliation(f.res, f.info), f.info.ledger->Has),
            "group,policies_projected,policies_ledger,face_projected,face_ledger,reserve_projected,reserve_ledger,"
            "reserve_diff,reserve_diff_pct,reserve_factor,reserve_anchored,cash_value_projected,cash_value_ledger,"
            "note\n"
            "A,10.000000,,1000.000000,,200.000000,50.000000,150.000000,3.00000000,0.25,50.000000,1.000000,,\n"
            "C,10.000000,,1000.000000,,7.000000,,,,,7.000000,1.000000,,group not in ledger; reserve not anchored\n"
            "ALL,20.000000,,2000.000000,,207.000000,50.000000,157.000000,3.14000000,,57.000000,2.000000,,\n");
}

TEST_F(Reconciliation, CompanyLineRowTakesTheLedgersAllRowElseTheGroupRows) {
  // groups only: their sum; ALL only: its value; both: the ALL row, not the
  // two added; a measure the ALL row leaves blank comes from the groups.
  std::map<std::string, lineInfo> infos;
  infos["groups"].ledger = reconTestLedger("group,reserve,face\nA,30,100\nB,50,200\n");
  infos["all"].ledger = reconTestLedger("group,reserve,face\nALL,70,300\n");
  infos["both"].ledger = reconTestLedger("group,reserve,face\nA,30,100\nB,50,200\nALL,80,\n");
  infos["both"].anchored = true;
  infos["none"];  // projected, no ledger: no row
  engine::RunResult company;
  std::vector<projection::Line> lines;
  for (const char* name : {"groups", "all", "both", "none"}) {
    projection::Line l;
    l.Name = name;
    lines.push_back(l);
    company.Groups[name] = reconTestGroup(5, 60, 2);
    infos[name].unanchored[TotalKey] = 75;
    infos[name].face[TotalKey] = 300;
  }
  company.Groups[TotalKey] = reconTestGroup(20, 240, 8);

  std::vector<reconRow> rows = companyReconciliation(company, lines, infos);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].ledger[MeasureReserve], 80);
  EXPECT_EQ(rows[1].ledger[MeasureReserve], 70);
  EXPECT_EQ(rows[2].ledger[MeasureReserve], 80);
  EXPECT_EQ(rows[2].ledger[MeasureFace], 300);
  EXPECT_FALSE(rows[2].ledger[MeasurePolicies]);
  EXPECT_EQ(rows[3].key, TotalKey);
  EXPECT_EQ(rows[3].ledger[MeasureReserve], 230);
  EXPECT_EQ(rows[3].projected[MeasureReserve], 225);
  EXPECT_EQ(rows[3].anchored, 60) << "the anchored lines' anchored reserves";

  ASSERT_THAT(writeCompanyReconciliation(dir(), company, lines, infos), IsOk());
  EXPECT_EQ(read("opening_reconciliation.csv"),
            "line,policies_projected,policies_ledger,face_projected,face_ledger,face_diff,face_diff_pct,"
            "reserve_projected,reserve_ledger,reserve_diff,reserve_diff_pct,reserve_factor,reserve_anchored,"
            "cash_value_projected,cash_value_ledger,note\n"
            "groups,5.000000,,300.000000,300.000000,0.000000,0.00000000,75.000000,80.000000,-5.000000,-0.06250000,,,"
            "2.000000,,\n"
            "all,5.000000,,300.000000,300.000000,0.000000,0.00000000,75.000000,70.000000,5.000000,0.07142857,,,"
            "2.000000,,\n"
            "both,5.000000,,300.000000,300.000000,0.000000,0.00000000,75.000000,80.000000,-5.000000,-0.06250000,,"
            "60.000000,2.000000,,\n"
            "ALL,15.000000,,900.000000,900.000000,0.000000,0.00000000,225.000000,230.000000,-5.000000,-0.02173913,,"
            "60.000000,6.000000,,\n");
}

TEST_F(Reconciliation, CompanyRowOfALineNeverAnchoredTakesItsOpeningReserve) {
  engine::RunResult company;
  company.Groups["term"] = reconTestGroup(5, 42, 0);
  company.Groups[TotalKey] = reconTestGroup(5, 42, 0);
  projection::Line l;
  l.Name = "term";
  std::map<std::string, lineInfo> infos;
  infos["term"].ledger = reconTestLedger("group,reserve\nA,40\n");
  std::vector<reconRow> rows = companyReconciliation(company, {l}, infos);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].projected[MeasureReserve], 42);
  EXPECT_FALSE(rows[0].projected[MeasureFace]) << "no load report tally";
  EXPECT_FALSE(rows[0].anchored);
}

TEST_F(Reconciliation, NoLedgerNoCompanyFile) {
  engine::RunResult company;
  company.Groups[TotalKey] = reconTestGroup(0, 0, 0);
  projection::Line l;
  l.Name = "term";
  EXPECT_TRUE(companyReconciliation(company, {l}, {{"term", lineInfo{}}}).empty());
  ASSERT_THAT(writeCompanyReconciliation(dir(), company, {l}, {{"term", lineInfo{}}}), IsOk());
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace quorvelin::runner
