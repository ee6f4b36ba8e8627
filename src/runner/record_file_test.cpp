#include "runner/record_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/csv.h"
#include "engine/columns.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::IsOk;
using ::testing::ElementsAre;

CashFlows record(std::string product, int64_t months) {
  CashFlows cf;
  cf.Product = std::move(product);
  engine::cashFlowCols().alloc(cf, months);
  engine::expenseCols().alloc(cf.ExpenseFlows, months);
  cf.PeriodStart.assign(static_cast<size_t>(months), *base::ParseISODate("2026-01-01"));
  cf.PolicyYear.assign(static_cast<size_t>(months), 3);
  cf.AttainedAge.assign(static_cast<size_t>(months), 45);
  cf.PremiumDue.assign(static_cast<size_t>(months), true);
  cf.AnnuityDue.assign(static_cast<size_t>(months), false);
  return cf;
}

projection::CededFlows treaty(std::string name, int64_t months) {
  projection::CededFlows c;
  c.Name = std::move(name);
  engine::cededCols().alloc(c, months);
  return c;
}

class RecordFileTest : public testkit::TempDirTest {
 protected:
  // The file's records.
  std::vector<std::vector<std::string>> written(const CashFlows& cf, const projection::ModelPoint& mp = {}) {
    const std::string p = path("r_cashflows.csv");
    engine::Result r;
    r.ModelPointID = "P1";
    r.ModelPoint = mp;
    r.Flows = std::make_unique<CashFlows>(cf);
    r.Summary.MortalityScalar = 1.5;
    EXPECT_THAT(writeCashFlows(p, r), IsOk());
    text = read("r_cashflows.csv");
    base::csv::Reader reader(text);
    auto all = reader.ReadAll();
    EXPECT_THAT(all, IsOk());
    return all ? *all : std::vector<std::vector<std::string>>{};
  }
  std::string text;
};

size_t indexOf(const std::vector<std::string>& header, std::string_view name) {
  return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
}

TEST_F(RecordFileTest, TermRecord) {
  CashFlows cf = record("term", 2);
  cf.InForce[1] = 99.5;
  cf.Premiums[1] = -1e-12;
  auto rows = written(cf);
  ASSERT_EQ(rows.size(), 3u);
  const auto& h = rows[0];
  ASSERT_EQ(h.size(), 61u + 14 + 3);
  EXPECT_EQ(h[0], "month");
  EXPECT_EQ(h[60], "premium_bonuses");
  EXPECT_EQ(h[61], "both_alive_bom");
  EXPECT_EQ(h[74], "contracts_ended_on_death");
  EXPECT_THAT(std::vector<std::string>(h.end() - 3, h.end()), ElementsAre("maturities", "maturity_count", "ci_claimants"));
  EXPECT_EQ(indexOf(h, "coi_charges"), h.size());
  const auto& r = rows[2];
  EXPECT_EQ(r[0], "2");
  EXPECT_EQ(r[1], "2026-01-01");
  EXPECT_EQ(r[2], "3");
  EXPECT_EQ(r[5], "1.5000000000");
  EXPECT_EQ(r[15], "99.5000000000");
  EXPECT_EQ(r[23], "Y");
  EXPECT_EQ(r[24], "0.0000000000");
  EXPECT_EQ(r[47], "N");
  EXPECT_EQ(std::count(r.begin() + 61, r.begin() + 75, "0.0000000000"), 14);
}

TEST_F(RecordFileTest, SpecifiedFaceChargesFollowTheOwnColumns) {
  CashFlows cf = record("ul", 1);
  auto rows = written(cf);
  ASSERT_FALSE(rows.empty());
  const auto& h = rows[0];
  EXPECT_EQ(h[60], "premium_bonuses");
  EXPECT_THAT(std::vector<std::string>(h.begin() + 61, h.begin() + 66),
              ElementsAre("coi_charges", "policy_fees", "per_1000_charges", "net_amount_at_risk", "corridor_binding"));
  EXPECT_EQ(h[66], "both_alive_bom");
}

TEST_F(RecordFileTest, TreatyBlocksAndRiders) {
  CashFlows cf = record("term", 1);
  cf.Ceded = {treaty("T1", 1), treaty("T2", 1)};
  cf.Ceded[1].SettlesRecapture = true;
  cf.Ceded[1].RecapturePayment[0] = 7;
  auto rows = written(cf);
  ASSERT_EQ(rows.size(), 2u);
  const auto& h = rows[0];
  const size_t t1 = indexOf(h, "T1_share");
  ASSERT_LT(t1, h.size());
  EXPECT_EQ(h[t1 + 13], "T1_modco_adjustment");
  EXPECT_EQ(h[t1 + 14], "T2_share");
  EXPECT_EQ(h[t1 + 27], "T2_modco_adjustment");
  EXPECT_EQ(h[t1 + 28], "T2_recapture_payment");
  EXPECT_EQ(rows[1][t1 + 28], "7.0000000000");

  // With riders: the rider claims sit in each block, and 5 + 3 + 4 rider columns.
  cf.Riders = projection::RiderFlows{};
  engine::riderFlowCols().alloc(*cf.Riders, 1);
  projection::RiderColumns a{.Name = "adb"}, b{.Name = "spouse", .Secondary = true};
  engine::riderColumnCols().alloc(a, 1);
  engine::riderColumnCols().alloc(b, 1);
  b.SecondaryLives[0] = 2;
  cf.Riders->ByRider = {a, b};
  rows = written(cf);
  const auto& hr = rows[0];
  const size_t ann = indexOf(hr, "T1_ceded_annuitizations");
  ASSERT_LT(ann + 2, hr.size());
  EXPECT_EQ(hr[ann + 1], "T1_ceded_rider_claims");
  EXPECT_EQ(hr[ann + 2], "T1_ceded_nar_bom");
  const size_t r0 = indexOf(hr, "rider_premiums");
  ASSERT_LT(r0 + 11, hr.size());
  EXPECT_THAT(std::vector<std::string>(hr.begin() + r0 + 5, hr.begin() + r0 + 12),
              ElementsAre("adb_premiums", "adb_claims", "adb_inforce_bom", "spouse_premiums", "spouse_claims",
                          "spouse_inforce_bom", "spouse_secondary_lives_bom"));
  EXPECT_EQ(rows[1][r0 + 11], "2.0000000000");
}

TEST_F(RecordFileTest, ZeroMonthsLeavesTheHeader) {
  CashFlows cf = record("term", 0);
  auto rows = written(cf);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size(), 78u);
}

TEST_F(RecordFileTest, RatedAgeAndParticipatingDetail) {
  CashFlows cf = record("whole_life", 1);
  cf.Par = projection::ParFlows{};
  engine::parFlowCols().alloc(*cf.Par, 1);
  cf.Par->Bonus = true;
  cf.Par->InterestAdjusted = true;
  projection::ModelPoint mp;
  mp.IssueAge = 60;
  mp.DurationMonths = 180;
  mp.Annuity.RatedYears = 5;
  auto rows = written(cf, mp);
  ASSERT_EQ(rows.size(), 2u);
  const auto& h = rows[0];
  const size_t ra = indexOf(h, "true_attained_age");
  ASSERT_LT(ra + 2, h.size());
  EXPECT_EQ(rows[1][ra], "75.0000000000");
  EXPECT_EQ(rows[1][ra + 1], "80");
  EXPECT_EQ(h[ra + 3], "bonus_declared");
  EXPECT_EQ(h[ra + 3 + 14], "interim_bonuses");
  EXPECT_EQ(h[ra + 3 + 15], "dividend_interest_adjustment");
}

}  // namespace
}  // namespace quorvelin::runner
