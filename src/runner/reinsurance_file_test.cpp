#include "runner/reinsurance_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/strings.h"
#include "platform/files.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::IsOk;

TreatyAggregate treaty(std::string name, std::string form, size_t months) {
  TreatyAggregate t;
  t.Name = std::move(name);
  t.Form = std::move(form);
  for (MonthVector* l : {&t.Premiums, &t.Allowances, &t.DeathBenefits, &t.Surrenders, &t.PartialWithdrawals,
                         &t.AnnuityPayments, &t.Annuitizations, &t.Maturities, &t.RiderClaims, &t.NAR,
                         &t.YRTPremiums, &t.ReserveBOM, &t.ReserveEOM, &t.ModcoAdjustment, &t.RecapturePayment,
                         &t.InitialPremium, &t.CedingCommission}) {
    *l = MonthVector::Zeros(months);
  }
  return t;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

class ReinsuranceFileTest : public testkit::TempDirTest {};

TEST_F(ReinsuranceFileTest, TreatyByGroupByMonth) {
  const base::Date valuation = *base::ParseISODate("2025-12-31");
  Aggregate a, total;
  TreatyAggregate t1 = treaty("T1", "coinsurance", 14);
  t1.PartialWithdrawals[0] = 100;  // not part of the net effect
  t1.DeathBenefits[1] = 30;
  t1.Premiums[1] = 10;
  total.ByTreaty = {t1, treaty("T2", "yrt", 14)};
  a.ByTreaty = {treaty("T2", "yrt", 14)};  // T1 covers no record of group A
  std::vector<outGroup> groups = orderGroups({{"A", &a}, {TotalKey, &total}});

  ASSERT_THAT(writeReinsurance(dir(), groups, valuation, {}), IsOk());
  auto got = lines(read("reinsurance_cashflows.csv"));
  ASSERT_EQ(got.size(), 1u + 14 + 14 + 14);
  EXPECT_EQ(got[0],
            "treaty,form,group,month,period_start,ceded_premiums,allowances,ceded_death_benefits,ceded_surrenders,"
            "ceded_partial_withdrawals,ceded_maturities,ceded_annuity_payments,ceded_annuitizations,ceded_nar_bom,"
            "yrt_premiums,ceded_reserve_bom,ceded_reserve_eom,modco_adjustment,net_effect");
  EXPECT_EQ(got[1],
            "T1,coinsurance,ALL,1,2026-01-01,0.000000,0.000000,0.000000,0.000000,100.000000,0.000000,0.000000,"
            "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000");
  EXPECT_TRUE(got[2].starts_with("T1,coinsurance,ALL,2,2026-02-01,10.000000,0.000000,30.000000,"));
  EXPECT_TRUE(got[2].ends_with(",20.000000"));
  EXPECT_TRUE(got[14].starts_with("T1,coinsurance,ALL,14,2027-02-01,"));
  EXPECT_TRUE(got[15].starts_with("T2,yrt,A,1,2026-01-01,"));
  EXPECT_TRUE(got[29].starts_with("T2,yrt,ALL,1,"));
}

TEST_F(ReinsuranceFileTest, OptionalColumns) {
  const base::Date valuation = *base::ParseISODate("2025-12-31");
  Aggregate total;
  total.Riders = engine::RiderAggregate{};
  TreatyAggregate t = treaty("T9", "modco", 1);
  t.SettlesRecapture = true;
  t.Inception = true;
  t.RecapturePayment[0] = 1;
  t.CedingCommission[0] = 2;
  t.InitialPremium[0] = 0.5;
  t.RiderClaims[0] = 4;
  total.ByTreaty = {t};
  std::vector<outGroup> groups = orderGroups({{TotalKey, &total}});
  reinsurance::Treaties treaties;
  treaties.Treaties = {{.Name = "T1", .Deal = "deal one"}, {.Name = "T2", .Reinsurer = "Re Co"}};

  ASSERT_THAT(writeReinsurance(dir(), groups, valuation, treaties), IsOk());
  auto got = lines(read("reinsurance_cashflows.csv"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].starts_with("treaty,deal,form,reinsurer,group,month,period_start,"));
  EXPECT_TRUE(got[0].ends_with(",ceded_annuitizations,ceded_rider_claims,ceded_nar_bom,yrt_premiums,"
                               "ceded_reserve_bom,ceded_reserve_eom,modco_adjustment,net_effect,recapture_payment,"
                               "initial_premium,ceding_commission"));
  // A treaty the line's list does not name: empty deal and reinsurer.
  EXPECT_TRUE(got[1].starts_with("T9,,modco,,ALL,1,2026-01-01,"));
  EXPECT_TRUE(got[1].ends_with(",4.000000,0.000000,0.000000,0.000000,0.000000,0.000000,6.500000,1.000000,"
                               "0.500000,2.000000"));
}

reinsurance::Treaty dealTreatyOf(std::string file, std::string name, std::string deal) {
  reinsurance::Treaty t;
  t.File = std::move(file);
  t.Name = std::move(name);
  t.Form = "coinsurance";
  t.Deal = std::move(deal);
  t.Reinsurer = "Re";
  return t;
}

TEST_F(ReinsuranceFileTest, DealsSumTheirLinesTreatyByTreaty) {
  auto shared = std::make_shared<reinsurance::Treaties>();
  shared->Treaties = {dealTreatyOf("q.yaml", "QS", "deal1"), dealTreatyOf("q.yaml", "XS", "")};
  auto other = std::make_shared<reinsurance::Treaties>();
  other->Treaties = {dealTreatyOf("other.yaml", "QS", "deal2")};
  treatiesByLine treaties = {{"A", shared}, {"B", shared}, {"C", other}, {"D", shared}};
  std::vector<projection::Line> run(4);
  run[0].Name = "A";
  run[1].Name = "B";
  run[2].Name = "C";
  run[3].Name = "D";  // no company group: named, adds nothing

  engine::RunResult company;
  for (auto [name, premium] : {std::pair{"A", 10.0}, {"B", 5.0}, {"C", 7.0}}) {
    TreatyAggregate t = treaty("QS", "coinsurance", 2);
    t.Premiums[0] = premium;
    company.Groups[name].ByTreaty.push_back(t);
  }
  std::vector<dealTreaty> deals = dealTotals(company, run, treaties, 2);
  ASSERT_EQ(deals.size(), 2u);
  EXPECT_EQ(deals[0].file, "q.yaml");
  EXPECT_EQ(deals[0].lines, (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_EQ(deals[0].total.Premiums[0], 15);
  EXPECT_EQ(deals[1].file, "other.yaml");
  EXPECT_EQ(deals[1].total.Premiums[0], 7);

  projection::Settings s;
  s.ValuationDate = *base::Date::FromYMD(2024, 12, 31);
  ASSERT_THAT(writeDeals(dir(), company, run, treaties, 2, s), IsOk());
  base::Result<std::string> text = platform::ReadFile(dir() + "/reinsurance_deals.csv");
  ASSERT_THAT(text, IsOk());
  std::vector<std::string> got = lines(*text);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_THAT(got[0], ::testing::StartsWith("deal,treaty,reinsurer,form,lines,month,period_start,ceded_premiums,"));
  EXPECT_THAT(got[1], ::testing::StartsWith("deal1,QS,Re,coinsurance,A;B;D,1,2025-01-01,15.000000,"));
  EXPECT_THAT(got[2], ::testing::StartsWith("deal1,QS,Re,coinsurance,A;B;D,2,2025-02-01,0.000000,"));
  EXPECT_THAT(got[3], ::testing::StartsWith("deal2,QS,Re,coinsurance,C,1,2025-01-01,7.000000,"));

  // Treaties without a deal: no file.
  std::string empty = dir() + "/none";
  std::filesystem::create_directory(empty);
  treatiesByLine noDeals = {{"A", other}};
  auto plain = std::make_shared<reinsurance::Treaties>();
  plain->Treaties = {dealTreatyOf("p.yaml", "QS", "")};
  noDeals["A"] = plain;
  ASSERT_THAT(writeDeals(empty, company, run, noDeals, 2, s), IsOk());
  EXPECT_FALSE(std::filesystem::exists(empty + "/reinsurance_deals.csv"));
}

}  // namespace
}  // namespace quorvelin::runner
