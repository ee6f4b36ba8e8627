#include "assumptions/blocks/premium_rates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/blocks/premium.h"
#include "assumptions/varying/policy.h"
#include "base/format.h"
#include "base/strings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

Policy ratesPolicy(int issueAge, Sex sex = Sex::Male) {
  Policy p;
  p.IssueAge = issueAge;
  p.Sex = sex;
  return p;
}

// Rows "issue_age,policy_year,rate" for the ages and years given, each rate
// the issue age plus a hundredth of the year.
std::string ageYearCSV(int firstAge, int lastAge, int firstYear, int lastYear) {
  std::string csv = "issue_age,policy_year,rate\n";
  for (int a = firstAge; a <= lastAge; ++a)
    for (int y = firstYear; y <= lastYear; ++y) csv += base::Sprintf("%d,%d,%v\n", a, y, a + y / 100.0);
  return csv;
}

class PremiumRateTables : public testkit::TempDirTest {
 protected:
  // The block, its rate tables read relative to the liability file's folder.
  base::Outcome<Premium> build(std::string_view yaml) {
    premiumFile f;
    if (base::Error err = yamlx::Decode(yaml, f)) return err;
    return f.build(path("lob/liability.yaml"));
  }
};

TEST_F(PremiumRateTables, RowsByIssueAge) {
  write("lob/grid.csv", ageYearCSV(20, 60, 1, 10));
  write("lob/from3.csv", ageYearCSV(20, 60, 3, 10));
  struct Case {
    const char* ref;
    int age;
    std::vector<double> first3;  // the first three rates
    size_t n;
    const char* err;
  };
  const Case cases[] = {
      {"grid.csv", 40, {40.01, 40.02, 40.03}, 10, ""},
      {"grid.csv", 19, {}, 0, "rate_table %s has no row for issue age 19 (its issue ages are 20 to 60)"},
      {"grid.csv", 61, {}, 0, "rate_table %s has no row for issue age 61 (its issue ages are 20 to 60)"},
      {"{file: grid.csv, past_last_row: hold}", 61, {60.01, 60.02, 60.03}, 10, ""},
      // Years before the first given one take its rates.
      {"from3.csv", 40, {40.03, 40.03, 40.03}, 10, ""},
      // A flat rate: issue ages 0 to 120, one rate for every year.
      {"3.5", 0, {3.5}, 1, ""},
      {"3.5", 120, {3.5}, 1, ""},
      {"3.5", 121, {}, 0, "rate_table 3.5 has no row for issue age 121 (its issue ages are 0 to 120)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::Sprintf("%s at %d", c.ref, c.age));
    base::Outcome<Premium> p = build(base::Sprintf("type: rate_per_1000\nrate_table: %s\n", c.ref));
    ASSERT_THAT(p.error(), IsOk());
    base::Result<PolicyPremium> pp = p->For(ratesPolicy(c.age));
    if (*c.err != '\0') {
      EXPECT_THAT(pp, HasMessage("premium: " + base::ReplaceAll(c.err, "%s", path("lob/grid.csv"))));
      continue;
    }
    ASSERT_THAT(pp, IsOk());
    ASSERT_EQ(pp->RatePer1000.size(), c.n);
    for (size_t i = 0; i < c.first3.size(); ++i) EXPECT_DOUBLE_EQ(pp->RatePer1000[i], c.first3[i]) << i;
  }
}

TEST_F(PremiumRateTables, WithoutATableEveryAgeTo120ReadsTheBlankTable) {
  base::Outcome<Premium> p = build("type: rate_per_1000\n");
  ASSERT_THAT(p.error(), IsOk());
  EXPECT_EQ(p->RateTable.Key(), "premium.rate_table");
  for (int age : {0, 120}) EXPECT_EQ(p->For(ratesPolicy(age))->RatePer1000, RepeatingVector({0}));
  EXPECT_THAT(p->For(ratesPolicy(121)),
              HasMessage("premium: rate_table premium rate table (blank: 0) has no row for issue age 121 (its issue "
                         "ages are 0 to 120)"));
}

TEST_F(PremiumRateTables, KeyedAndOverTimeTables) {
  // Male blocks only: a female policy reads the blank block, no error.
  base::Result<PremiumRateTable> bySex =
      LoadPremiumRateCSV(write("bysex.csv", "sex,issue_age,policy_year,rate\nM,40,1,2\nM,40,2,3\n"));
  ASSERT_THAT(bySex, IsOk());
  EXPECT_EQ(bySex->Rates(ratesPolicy(40)).value(), (std::vector<double>{2, 3}));
  EXPECT_EQ(bySex->Rates(ratesPolicy(40, Sex::Female)).value(), std::vector<double>{0});
  EXPECT_EQ(bySex->standardTables().size(), 1u);  // the basis counts its misses

  // By attained age: 151 years, ages past 120 holding 120's rate.
  std::string csv = "attained_age,rate\n";
  for (int a = 0; a <= 120; ++a) csv += base::Sprintf("%d,%d\n", a, a);
  base::Result<PremiumRateTable> byAge = LoadPremiumRateCSV(write("byage.csv", csv));
  ASSERT_THAT(byAge, IsOk());
  EXPECT_TRUE(byAge->standardTables().empty());
  base::Result<std::vector<double>> rates = byAge->Rates(ratesPolicy(30));
  ASSERT_THAT(rates, IsOk());
  ASSERT_EQ(rates->size(), 151u);
  EXPECT_EQ(rates->front(), 30);
  EXPECT_EQ((*rates)[90], 120);
  EXPECT_EQ(rates->back(), 120);

  // Read over time, an issue age outside the rows ends the reading.
  std::string ageBy = "issue_age,attained_age,rate\n";
  for (int i = 40; i <= 41; ++i)
    for (int a = 40; a <= 60; ++a) ageBy += base::Sprintf("%d,%d,1\n", i, a);
  const std::string ageByPath = write("ageby.csv", ageBy);
  base::Result<PremiumRateTable> overTime = LoadPremiumRateCSV(ageByPath);
  ASSERT_THAT(overTime, IsOk());
  EXPECT_EQ(overTime->Rates(ratesPolicy(41))->size(), 151u);
  EXPECT_THAT(overTime->Rates(ratesPolicy(50)),
              HasMessage("premium rate table " + ageByPath + " has no issue age 50 (it has 40 to 41)"));

  EXPECT_THAT(LoadPremiumRateCSV(write("old.csv", "issue_age,1,2,3\n40,1,2,3\n")),
              HasMessage(testing::HasSubstr("uses the old layout: give its rows as issue_age, policy_year and rate "
                                            "columns (any key columns, such as sex, first)")));
}

TEST_F(PremiumRateTables, Stepped) {
  struct Case {
    const char* csv;
    bool stepped;
  };
  const Case cases[] = {
      {"issue_age,policy_year,rate\n40,1,2\n40,2,2\n41,1,3\n41,2,3\n", false},  // level rows, rates by age
      {"issue_age,policy_year,rate\n40,1,2\n40,2,2\n40,3,2\n40,4,2\n40,5,2.5\n", true},
      {"sex,issue_age,policy_year,rate\nM,40,1,2\nM,40,2,2\nF,40,1,2\nF,40,2,2.1\n", true},
      {"sex,issue_age,rate\nM,40,2\nM,41,3\n", false},
      {"attained_age,rate\n40,1\n41,1.2\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    base::Result<PremiumRateTable> t = LoadPremiumRateCSV(write("s.csv", c.csv));
    ASSERT_THAT(t, IsOk());
    EXPECT_EQ(t->Stepped(), c.stepped);
  }
  EXPECT_FALSE(BlankPremiumRateTable().Stepped());
}

TEST_F(PremiumRateTables, AFileNamedByThreeRulesIsReadOnce) {
  write("lob/rates.csv", ageYearCSV(30, 40, 1, 2));
  base::Outcome<Premium> p = build(
      "type: rate_per_1000\nrate_table:\n"
      "  - {plan: A, value: rates.csv}\n  - {plan: B, value: ' rates.csv'}\n  - {value: ./rates.csv}\n");
  ASSERT_THAT(p.error(), IsOk());
  ASSERT_EQ(p->RateTable.rules->size(), 3u);
  const stdGrid* first = p->RateTable.rules->front().value.grid.get();
  ASSERT_NE(first, nullptr);
  for (const rule<PremiumRateTable>& r : *p->RateTable.rules) EXPECT_EQ(r.value.grid.get(), first);

  // A file that cannot be read fails the block under its key.
  base::Outcome<Premium> missing = build("type: rate_per_1000\nrate_table: none.csv\n");
  EXPECT_THAT(missing.error(), HasMessage(testing::StartsWith("premium.rate_table: ")));
}

}  // namespace
}  // namespace quorvelin::assumptions
