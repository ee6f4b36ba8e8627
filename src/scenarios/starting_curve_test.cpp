#include "scenarios/starting_curve.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/errors.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// The keys of a snapshot's curve entry that a starting curve reads.
struct StartingCurveBlock {
  std::optional<TenorRates> Values;
  std::string File;
  std::optional<RatesBlock> Rates;
  template <class V>
  void visitFields(V&& v) {
    v("values", Values, {.blank = "0", .blankclass = "rate"});
    v("file", File);
    v("rates", Rates);
  }
};

base::Result<StartingCurve> readStartingBlock(std::string_view yaml, std::string_view holder = "model/market.yaml") {
  StartingCurveBlock b;
  QV_TRY(yamlx::Decode(yaml, b));
  return ReadStartingCurve(b.Values, b.File, b.Rates, holder);
}

std::vector<std::string> labelsOf(const StartingCurve& c) {
  std::vector<std::string> out;
  for (const Tenor& t : c.Tenors) out.push_back(t.Label);
  return out;
}

TEST(TenorRates, KeepTheFileOrderAndWordRefusalsWithTheirPlace) {
  StartingCurveBlock b;
  ASSERT_THAT(yamlx::Decode("values: {10y: 0.04, 3m: 0.01, 1y: 0.02}\n", b), IsOk());
  ASSERT_TRUE(b.Values.has_value());
  EXPECT_EQ(*b.Values, (TenorRates{{"10y", 0.04}, {"3m", 0.01}, {"1y", 0.02}}));

  ASSERT_THAT(yamlx::Decode("values: {}\n", b), IsOk());
  ASSERT_TRUE(b.Values.has_value());
  EXPECT_TRUE(b.Values->empty());

  EXPECT_THAT(yamlx::Decode("values:\n  1y: high\n", b), HasMessage(testing::HasSubstr("values.1y")));
}

TEST(ReadStartingCurve, SortsInlineValuesByTerm) {
  base::Result<StartingCurve> c = readStartingBlock("values: {10y: 0.04, 3m: 0.01, 1y: 0.02}\nrates: {type: Par}\n");
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ(labelsOf(*c), (std::vector<std::string>{"3m", "1y", "10y"}));
  EXPECT_EQ(c->Values, (std::vector<double>{0.01, 0.02, 0.04}));
  EXPECT_EQ(c->Rates, (RateDefinition{.Type = "par", .Compounding = "annual"}));

  c = readStartingBlock("values: {1y: -0.5}\n");
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ(c->Rates, (RateDefinition{.Type = "spot", .Compounding = "annual"}));
}

TEST(ReadStartingCurve, RefusesInlineValues) {
  struct Case {
    const char* yaml;
    const char* want;
  } cases[] = {
      {"values: {1y: 0.02}\nfile: c.csv\nrates: {type: zero}\n",
       "give exactly one of values (tenor: rate) or file (a CSV of tenor,rate)"},
      {"rates: {type: zero}\n", "give exactly one of values (tenor: rate) or file (a CSV of tenor,rate)"},
      {"values: {}\n", "give at least one tenor's rate"},
      {"values: {12m: 0.02, 1y: 0.03}\n", "tenors 12m and 1y are the same term"},
      {"values: {3x: 0.02, 5y: -1, 1y: 0.01}\n",
       "values: tenor \"3x\" must be a whole number of months or years, such as 3m or 10y\n"
       "5y rate = -1 must be greater than -1"},
      {"values: {1y: 0.02}\nrates: {type: zero, compounding: daily}\n",
       "rates.type \"zero\" must be spot or par\n"
       "rates.compounding \"daily\" must be annual, semiannual or continuous"},
      {"values: {bad: 0.02}\nrates: {type: zero}\n",
       "rates.type \"zero\" must be spot or par\n"
       "values: tenor \"bad\" must be a whole number of months or years, such as 3m or 10y\n"
       "give at least one tenor's rate"},
      {"values: {6m: 0, 1y: 3}\nrates: {type: par, compounding: semiannual}\n",
       "the par curve implies a discount factor ≤ 0 at month 12; check the curve's long end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_THAT(readStartingBlock(c.yaml), HasMessage(c.want));
  }
}

TEST(ReadStartingCurve, ReadsATableBesideTheHoldingFile) {
  testkit::TempDir d;
  std::string holder = d.write("model/market.yaml", "");
  d.write("model/curves/stepped.csv",
          "# quorvelin table: 1\n# between rows: step\n# units: rate\nTenor , Rate, Source\n5y,0.04,x\n1y, 0.03\n");
  base::Result<StartingCurve> c = ReadStartingCurve(std::nullopt, "curves/stepped.csv", std::nullopt, holder);
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ(labelsOf(*c), (std::vector<std::string>{"1y", "5y"}));
  EXPECT_EQ(c->Values, (std::vector<double>{0.03, 0.04}));
  EXPECT_TRUE(c->Rates.stepTenors);

  d.write("model/curves/plain.csv", "tenor,rate\n1y,0.03\n");
  c = ReadStartingCurve(std::nullopt, "curves/plain.csv", std::nullopt, holder);
  ASSERT_THAT(c, IsOk());
  EXPECT_FALSE(c->Rates.stepTenors);
}

TEST(ReadStartingCurve, RefusesATableAloneBehindItsPath) {
  testkit::TempDir d;
  std::string holder = d.write("market.yaml", "");
  const std::string p = d.path("c.csv");
  struct Case {
    const char* csv;
    std::string want;
  } cases[] = {
      {"# quorvelin table: 1\n# units: per 1,000\ntenor,rate\n1y,0.03\n",
       "file: " + p + ": the table declares units \"per 1,000\", but this input expects \"rate\""},
      {"# quorvelin table: 1\n# past last column: continue_by_attained_age\ntenor,rate\n1y,0.03\n",
       "file: " + p + ": continue by attained age needs issue age and policy year"},
      {"rate,tenor\n0.03,1y\n", "file: " + p + ": line 1: the header must be tenor,rate"},
      {"", "file: " + p + ": the file is empty; the header must be tenor,rate"},
      {"# quorvelin table: 1\n# name: treasury\ntenor,rate\n1y,0.03\n2y,NaN\n",
       "file: " + p + ": line 5: rate \"NaN\" is not a finite number"},
      {"tenor,rate\n1y,abc \n", "file: " + p + ": line 2: rate \"abc \" is not a number"},
      {"tenor,rate\n1y,0.03\n2y\n", "file: " + p + ": line 3: the row has 1 cells, expected at least 2"},
      {"tenor,rate\n1y,0.03\n2Y,0.04\n",
       "file: " + p + ": line 3: tenor \"2Y\" must be a whole number of months or years, such as 3m or 10y"},
      {"tenor,rate\n12m,0.03\n1y,-2\n", "tenors 12m and 1y are the same term\n1y rate = -2 must be greater than -1"},
      {"tenor,rate\n", "give at least one tenor's rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    d.write("c.csv", c.csv);
    EXPECT_THAT(ReadStartingCurve(std::nullopt, "c.csv", std::nullopt, holder), HasMessage(c.want));
  }
  base::Result<StartingCurve> missing = ReadStartingCurve(std::nullopt, "none.csv", std::nullopt, holder);
  EXPECT_THAT(missing, HasMessage(testing::StartsWith("file: the file " + d.path("none.csv"))));
  EXPECT_NE(base::As<yamlx::FileError>(missing.error()), nullptr);
}

}  // namespace
}  // namespace quorvelin::scenarios
