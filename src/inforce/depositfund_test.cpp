#include "inforce/depositfund.h"

#include <gtest/gtest.h>

#include <limits>

#include "testkit/temp_dir.h"

namespace quorvelin::projection {
namespace {

TEST(ReadFundByDepositYear, ScalesDropsAndKeepsShares) {
  base::Result<FundByDepositYear> t = ReadFundByDepositYear(
      "ID, Deposit_Year, Fund_Share\n"
      "A,2019,0.6\nA,2020,0.6\n"
      "B,2019,0.25\nB,2020,0.75\n"
      "Z,2019,0\nZ,2020,0\n"
      "E,1800,1\nF,2300,1\n",
      "f.csv");
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  std::shared_ptr<const DepositYears> a = t->Of("A");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->Scaled);
  ASSERT_EQ(a->Shares.size(), 2u);
  EXPECT_EQ(a->Shares[0].Share, 0.5);
  EXPECT_EQ(a->Shares[1].Share, 0.5);
  std::shared_ptr<const DepositYears> b = t->Of("B");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->Scaled);
  EXPECT_EQ(depositSharesText(SharesOf(b.get())), "2019:0.25|2020:0.75|");
  EXPECT_EQ(t->Of("Z"), nullptr);
  EXPECT_NE(t->Of("E"), nullptr);
  EXPECT_NE(t->Of("F"), nullptr);
  EXPECT_EQ(Of(nullptr, "A"), nullptr);
  EXPECT_TRUE(SharesOf(nullptr).empty());
}

TEST(ReadFundByDepositYear, ScalesSharesWhoseSumPassesTheLargestDouble) {
  // 1e308 + 1e308 is infinite: dividing by that sum made every share 0.
  base::Result<FundByDepositYear> t =
      ReadFundByDepositYear("id,deposit_year,fund_share\nP,2019,1e308\nP,2020,1e308\nP,2021,0\n", "f.csv");
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  std::shared_ptr<const DepositYears> p = t->Of("P");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->Scaled);
  EXPECT_EQ(depositSharesText(SharesOf(p.get())), "2019:0.5|2020:0.5|2021:0|");
}

TEST(ReadFundByDepositYear, RefusesTheFirstBadRow) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "f.csv: the file is empty; the header must be id,deposit_year,fund_share"},
      {"deposit_year,id,fund_share\n", "f.csv: line 1: the header must be id,deposit_year,fund_share"},
      {"id,deposit_year,fund_share\nA,1799,1\n", "f.csv: line 2: deposit year \"1799\" is not a calendar year"},
      {"id,deposit_year,fund_share\nA,2301,1\n", "f.csv: line 2: deposit year \"2301\" is not a calendar year"},
      {"id,deposit_year,fund_share\nA,2019.0,1\n", "f.csv: line 2: deposit year \"2019.0\" is not a calendar year"},
      {"id,deposit_year,fund_share\nA,2019,-0.1\n", "f.csv: line 2: share -0.1 is below 0"},
      {"id,deposit_year,fund_share\nA,2019,NaN\n", "f.csv: line 2: share \"NaN\" is not a finite number"},
      {"id,deposit_year,fund_share\nA,2019,x\n", "f.csv: line 2: share \"x\" is not a number"},
      {"id,deposit_year,fund_share\nA,2019,1,2\n", "f.csv: line 2: the row has 4 cells, expected 3"},
      {"id,deposit_year,fund_share\n ,2019,1\n", "f.csv: line 2: the policy number is blank"},
      {"id,deposit_year,fund_share\nA,2019,1\nA,2019,1\n", "f.csv: line 3: policy A has deposit year 2019 twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<FundByDepositYear> t = ReadFundByDepositYear(c.text, "f.csv");
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().Message(), c.message);
  }
}

TEST(LoadFundByDepositYear, NamesItsMessagesByThePath) {
  testkit::TempDir d;
  const std::string good = d.write("fund.csv", "id,deposit_year,fund_share\nA,2019,1\n");
  base::Result<FundByDepositYear> t = LoadFundByDepositYear(good);
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  EXPECT_EQ(t->Size(), 1u);
  const std::string bad = d.write("bad.csv", "id,deposit_year,fund_share\nA,1700,1\n");
  base::Result<FundByDepositYear> b = LoadFundByDepositYear(bad);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().Message(), bad + ": line 2: deposit year \"1700\" is not a calendar year");
  EXPECT_FALSE(LoadFundByDepositYear(d.dir() + "/missing.csv").has_value());
}

TEST(DepositSharesText, UsesTheExponentFormOnlyFarFromOne) {
  const DepositShare shares[] = {{2001, 1e-5}, {2002, 0.0001}, {2003, 1e20}, {2004, 1e21}, {2005, 1.0 / 3}};
  EXPECT_EQ(depositSharesText(shares),
            "2001:1e-05|2002:0.0001|2003:100000000000000000000|2004:1e+21|2005:0.3333333333333333|");
  EXPECT_EQ(depositSharesText({}), "");
}

}  // namespace
}  // namespace quorvelin::projection
