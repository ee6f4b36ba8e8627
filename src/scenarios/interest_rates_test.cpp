#include "scenarios/interest_rates.h"

#include <gtest/gtest.h>

#include "platform/sha256.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/errors.h"
#include "yamlx/open.h"

namespace quorvelin::scenarios {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using testing::HasSubstr;

// The starter's shape: five tenors, one scenario, rows at times 0, 12 and 60.
constexpr std::string_view kInterestLayout =
    "name: starter\n"
    "file: {path: data/rates.csv}\n"
    "scenario: {column: scenario}\n"
    "time: {column: time}\n"
    "tenors:\n"
    "  - {tenor: 3m, column: r3m}\n"
    "  - {tenor: 1y, column: r1y}\n"
    "  - {tenor: 5y, column: r5y}\n"
    "  - {tenor: 10y, column: r10y}\n"
    "  - {tenor: 30y, column: r30y, scale: 0.01}\n";
constexpr std::string_view kInterestData =
    "scenario,time,r3m,r1y,r5y,r10y,r30y\n"
    "1,0,0.01,0.02,0.03,0.04,5\n"
    "1,12,0.011,0.021,0.031,0.041,5.1\n"
    "1,60,0.012,0.022,0.032,0.042,5.2\n";

class InterestRatesTest : public testing::Test {
 protected:
  // A layout over the given data; `tenors` replaces the tenors block.
  std::string write(std::string_view data, std::string_view layout = kInterestLayout) {
    dir.write("data/rates.csv", data);
    return dir.write("rates.yaml", layout);
  }
  base::Result<InterestRatesPtr> load(std::string_view data) { return LoadInterestRates(write(data)); }

  testkit::TempDir dir;
};

TEST_F(InterestRatesTest, LoadsTheStarterShapeAndRepeatsSkippedMonths) {
  const std::string path = write(kInterestData);
  base::Result<InterestRatesPtr> got = LoadInterestRates(path);
  ASSERT_THAT(got, IsOk());
  const InterestRates& set = **got;
  ASSERT_EQ(set.Tenors.size(), 5u);
  EXPECT_EQ(set.Tenors[4], (Tenor{"30y", 360}));
  EXPECT_EQ(set.Rates, (RateDefinition{"spot", "annual"}));
  ASSERT_EQ(set.Scenarios.size(), 1u);
  EXPECT_EQ(set.Scenarios[0].Number, 1);
  EXPECT_EQ(set.Scenarios[0].LastMonth(), 60);
  struct Case {
    int64_t month;
    double r3m, r30y;
  } cases[] = {{0, 0.01, 5 * 0.01},      {1, 0.01, 5 * 0.01},      {11, 0.01, 5 * 0.01},
               {12, 0.011, 5.1 * 0.01},  {59, 0.011, 5.1 * 0.01},  {60, 0.012, 5.2 * 0.01},
               {1800, 0.012, 5.2 * 0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month);
    EXPECT_EQ(set.Rate(1, c.month, 0), c.r3m);
    EXPECT_EQ(set.Scenarios[0].Rate(c.month, 4), c.r30y);
  }
  // Skipped months share the row before them rather than copying it.
  EXPECT_EQ(set.Scenarios[0].Row(5).data(), set.Scenarios[0].Row(0).data());
  EXPECT_EQ(set.LayoutFile, path);
  EXPECT_EQ(set.DataFile, dir.path("data/rates.csv"));
  EXPECT_EQ(set.DataSHA256, platform::SHA256Hex(kInterestData));
  EXPECT_EQ(set.LayoutSHA256, platform::SHA256Hex(kInterestLayout));
}

TEST_F(InterestRatesTest, LookupsOutsideTheSetThrowRatherThanReadMemory) {
  base::Result<InterestRatesPtr> got = load(kInterestData);
  ASSERT_THAT(got, IsOk());
  const InterestRates& set = **got;
  EXPECT_THROW((void)set.Rate(0, 0, 0), base::InternalError);
  EXPECT_THROW((void)set.Rate(2, 0, 0), base::InternalError);
  EXPECT_THROW((void)set.Rate(1, -1, 0), base::InternalError);
  EXPECT_THROW((void)set.Rate(1, 0, 5), base::InternalError);
  EXPECT_THROW((void)set.Rate(1, 0, -1), base::InternalError);
  EXPECT_THROW((void)Scenario().Rate(0, 0), base::InternalError);
}

TEST_F(InterestRatesTest, TenorIndexReadsTheCacheAndOtherSpellings) {
  base::Result<InterestRatesPtr> got = load(kInterestData);
  ASSERT_THAT(got, IsOk());
  const InterestRates& set = **got;
  EXPECT_EQ(*set.TenorIndex("12m"), 1);
  EXPECT_EQ(*set.TenorIndex("1y"), 1);
  EXPECT_EQ(*set.TenorIndex("360m"), 4);
  EXPECT_EQ(*set.TenorIndex("3m"), 0);
  EXPECT_THAT(set.TenorIndex("2y"), HasMessage("tenor 2y is not in the interest rate scenarios"));
  EXPECT_THAT(set.TenorIndex("1Y"), HasMessage(HasSubstr("must be a whole number of months or years")));
}

TEST_F(InterestRatesTest, ReportsEveryFaultOfALayoutTogether) {
  struct Case {
    std::string name, layout, want;
  } cases[] = {
      {"same term",
       "file: {path: r.csv}\nscenario: {column: s}\ntime: {column: t}\n"
       "tenors:\n  - {tenor: 12m, position: 3}\n  - {tenor: 1y, position: 4}\n",
       "L.yaml: tenors[1]: tenors 12m and 1y are the same term"},
      {"decreasing",
       "file: {path: r.csv}\nscenario: {column: s}\ntime: {column: t}\n"
       "tenors:\n  - {tenor: 10y, position: 3}\n  - {tenor: 5y, position: 4}\n",
       "L.yaml: tenors[1]: tenor 5y must be longer than 10y"},
      {"all together",
       "file: {delimiter: ab, skip_rows: -1}\nscenario: {column: s, position: 1}\n"
       "rates: {type: fwd, compounding: daily}\n"
       "tenors:\n  - {column: a}\n  - {tenor: 3M, column: b}\n  - {tenor: 1y, column: '  '}\n"
       "  - {tenor: 6m, column: c, scale: 0}\n  - {tenor: 6m, position: 0}\n",
       "L.yaml: missing required key \"file.path\" (the rates CSV, relative to this file)\n"
       "scenario: give exactly one of column (a header name) or position (a 1-based column number)\n"
       "time: give exactly one of column (a header name) or position (a 1-based column number)\n"
       "rates.type \"fwd\" must be spot or par\n"
       "rates.compounding \"daily\" must be annual, semiannual or continuous\n"
       "tenors[0]: missing tenor (such as 3m or 10y)\n"
       "tenors[1]: tenor \"3M\" must be a whole number of months or years, such as 3m or 10y\n"
       "tenors[2]: column is blank\n"
       "tenors[3]: tenor 6m must be longer than 1y\n"
       "tenors[3]: scale = 0 must be positive\n"
       "tenors[4]: tenors 6m and 6m are the same term\n"
       "tenors[4]: position = 0 must be at least 1 (positions are 1-based)"},
      {"file keys",
       "file: {path: r.csv, delimiter: ab, skip_rows: -1, header: false}\nscenario: {column: ' '}\n"
       "time: {column: t}\ntenors:\n  - {tenor: 1y, position: 3}\n",
       "L.yaml: file.delimiter \"ab\" must be a single character (or tab, comma, pipe)\n"
       "file.skip_rows = -1 must not be negative\n"
       "scenario: column names need file.header: true; use position instead\n"
       "time: column names need file.header: true; use position instead"},
      {"blank scenario column", "file: {path: r.csv}\nscenario: {column: ' '}\ntime: {position: 2}\n"
       "tenors:\n  - {tenor: 1y, position: 3}\n",
       "L.yaml: scenario: column is blank"},
      {"no tenors", "file: {path: r.csv}\nscenario: {position: 1}\ntime: {position: 2}\n",
       "L.yaml: missing required key \"tenors\" (at least one)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(ParseInterestRates("L.yaml", c.layout), HasMessage(c.want));
  }
  EXPECT_THAT(ParseInterestRates("L.yaml", "file: {path: r.csv}\nbogus: 1\n"),
              HasMessage(HasSubstr("unknown field \"bogus\"")));
}

TEST_F(InterestRatesTest, RefusesADataFileChosenAsTheLayout) {
  const std::string interestWant =
      "rates.csv is a scenario data file, not its description. Choose it in the GUI to describe it, or write a "
      "description file that points at it (see "
      "examples/starter/model/config/scenarios/interest_scenarios.yaml).";
  const std::string csv = dir.write("rates.csv", kInterestData);
  base::Result<InterestRatesPtr> byName = LoadInterestRates(csv);
  EXPECT_THAT(byName, HasMessage(interestWant));
  ASSERT_NE(base::As<DataFileError>(byName.error()), nullptr);
  EXPECT_EQ(base::As<DataFileError>(byName.error())->Path, csv);
  EXPECT_THAT(InterestDataFile(dir.write("RATES.TXT", "x")), HasMessage(HasSubstr("RATES.TXT is a scenario data")));

  const std::string yaml = dir.write("rates.yaml", "\xEF\xBB\xBF# made by hand\n\nscenario,time,3m\n1,0,0.02\n");
  base::Result<InterestRatesPtr> byContent = LoadInterestRates(yaml);
  EXPECT_THAT(byContent, HasMessage(HasSubstr("rates.yaml is a scenario data file")));
  EXPECT_NE(base::As<DataFileError>(byContent.error()), nullptr);
}

TEST(LooksLikeData, DecidesByTheFirstMeaningfulLine) {
  struct Case {
    std::string text;
    bool want;
  } cases[] = {
      {"scenario,time,3m\n", true},   {"# c\n---\n\n  a;b;c  \n", true}, {"a\tb\tc", true},
      {"a|b|c\n", true},              {"tenor,rate\n1y,0.02\n", false},  {"file: {path: a,b,c}\n", false},
      {"- a,b,c\n", false},           {"[a,b,c]\n", false},              {"{a,b,c}\n", false},
      {"", false},                    {"# only,a,comment\n", false},     {"\xEF\xBB\xBF""a,b,c\n", true},
      {"a,b;c|d\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LooksLikeData(c.text), c.want);
  }
  EXPECT_FALSE(LooksLikeData(std::string(1 << 20, ',') + "\n"));
}

TEST_F(InterestRatesTest, RefusesTheFirstBadRowNamingItsLine) {
  const std::string head = "scenario,time,r3m,r1y,r5y,r10y,r30y\n";
  const std::string p = dir.path("data/rates.csv") + ": ";
  struct Case {
    std::string rows, want;
  } cases[] = {
      {"1,0,0,0,0,0,0\n1,5,0,0,0,0,0\n1,3,0,0,0,0,0\n",
       "line 4: scenario 1 time 3 comes after time 5; times must increase"},
      {"1,0,0,0,0,0,0\n1,5,0,0,0,0,0\n1,5,0,0,0,0,0\n",
       "line 4: scenario 1 time 5 comes after time 5; times must increase"},
      {"2,0,0,0,0,0,0\n",
       "line 2: scenario 2; expected scenario 1 (scenarios are numbered 1, 2, ... with each one's rows together)"},
      {"1,1,0,0,0,0,0\n", "line 2: scenario 1 starts at time 1; each scenario must start at time 0"},
      {"1,0,0,0,0,0,0\n2,0,0,0,0,0,0\n1,1,0,0,0,0,0\n",
       "line 4: scenario 1; expected scenario 2 or 3 (scenarios are numbered 1, 2, ... with each one's rows "
       "together)"},
      {"1,1801,0,0,0,0,0\n",
       "line 2: time = 1801 is over the limit of 1800 (a projection runs at most 1800 months; check the time "
       "column)"},
      {"1,0,0,0,0,0,-100\n", "line 2: 30y rate = -1 must be greater than -1"},
      {"1,0,0,0,0,0,-1e400\n", "line 2: 30y rate \"-1e400\" is not a number"},
      {"1,0,0,0,0,1e400,0\n", "line 2: 10y rate \"1e400\" is not a number"},
      {"1,0,NaN,0,0,0,0\n", "line 2: 3m rate \"NaN\" is not a finite number"},
      {"1,0,0, inf ,0,0,0\n", "line 2: 1y rate \"inf\" is not a finite number"},
      {"1,0,0,0,x,0,0\n", "line 2: 5y rate \"x\" is not a number"},
      {"1,0,0,0\n", "line 2: the row has 4 columns, expected column 5"},
      {"-1,0,0,0,0,0,0\n", "line 2: scenario \"-1\" must be a whole number"},
      {"1,0.5,0,0,0,0,0\n", "line 2: time \"0.5\" must be a whole number"},
      {"1,0,0,0,0,0,0\n\n  \n1, x ,0,0,0,0,0\n", "line 5: time \"x\" must be a whole number"},
      {"\n   \n", "no rates (at least one row)"},
      {"1,0,0,0,0,0,0\n\n1,\"2\n\",0,0,0,0,0\n1,3,\"x\"y,0,0,0,0\n",
       "parse error on line 6, column 7: extraneous or missing \" in quoted-field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    EXPECT_THAT(load(head + c.rows), HasMessage(p + c.want));
  }
}

TEST_F(InterestRatesTest, AcceptsTheEdgesOfTheLimits) {
  base::Result<InterestRatesPtr> got =
      load("scenario,time,r3m,r1y,r5y,r10y,r30y\n1,0,0,0,0,0,-50\n1,1800,0,0,0,0,0\n2,0,-0.5,0,0,0,0\n");
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ((*got)->Scenarios[0].LastMonth(), 1800);
  EXPECT_EQ((*got)->Scenarios[1].LastMonth(), 0);
  EXPECT_EQ((*got)->Rate(1, 0, 4), -0.5);
  EXPECT_EQ((*got)->Rate(2, 7, 0), -0.5);
}

TEST_F(InterestRatesTest, NamesHeadingsTheHeaderLacks) {
  EXPECT_THAT(load("scenario,time,r3m,r1y,r5y,r30y\n1,0,0,0,0,0\n"),
              HasMessage(dir.path("data/rates.csv") + ": scenario file header has no column \"r10y\" (for 10y rate)"));
  EXPECT_THAT(load(""), HasMessage(dir.path("data/rates.csv") + ": scenario file: reading header: EOF"));
}

TEST_F(InterestRatesTest, ReadsFilesWithoutAHeaderAndWithSkippedRows) {
  const std::string layout =
      "file: {path: data/rates.csv, delimiter: tab, header: false, skip_rows: 2}\n"
      "scenario: {position: 2}\ntime: {position: 1}\n"
      "tenors:\n  - {tenor: 1y, position: 3, scale: 0.01}\n"
      "rates: {type: ' Par ', compounding: SEMIANNUAL}\n";
  base::Result<InterestRatesPtr> got = LoadInterestRates(write("made by hand\nsecond\n0\t1\t2.5\n3\t1\tx\t\n", layout));
  EXPECT_THAT(got, HasMessage(dir.path("data/rates.csv") + ": line 4: 1y rate \"x\" is not a number"));
  got = LoadInterestRates(write("made by hand\nsecond\n0\t1\t2.5\n3\t1\t3\t\n", layout));
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ((*got)->Rate(1, 2, 0), 0.025);
  EXPECT_EQ((*got)->Rate(1, 3, 0), 0.03);
  EXPECT_EQ((*got)->Rates, (RateDefinition{"par", "semiannual"}));
}

TEST_F(InterestRatesTest, FileErrorsComeBackUnwrapped) {
  base::Result<InterestRatesPtr> noLayout = LoadInterestRates(dir.path("none.yaml"));
  ASSERT_NE(base::As<yamlx::FileError>(noLayout.error()), nullptr);
  EXPECT_THAT(noLayout, HasMessage(HasSubstr("cannot be found")));

  const std::string layout = dir.write("only.yaml", std::string(kInterestLayout));
  base::Result<InterestRatesPtr> noData = LoadInterestRates(layout);
  const yamlx::FileError* fe = base::As<yamlx::FileError>(noData.error());
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Path, dir.path("data/rates.csv"));
  EXPECT_THAT(noData, HasMessage("the file " + dir.path("data/rates.csv") + " cannot be found"));

  EXPECT_EQ(*InterestDataFile(layout), dir.path("data/rates.csv"));
}

TEST_F(InterestRatesTest, OpensTheDataThroughTheOpenHook) {
  const std::string path = write(kInterestData);
  std::vector<std::string> seen;
  auto restore = yamlx::SetOpenHook([&](std::string_view p) { seen.emplace_back(p); });
  base::Result<InterestRatesPtr> got = LoadInterestRates(path);
  restore();
  ASSERT_THAT(got, IsOk());
  EXPECT_EQ(seen, (std::vector<std::string>{path, dir.path("data/rates.csv")}));
}

TEST_F(InterestRatesTest, ShiftDropsLeadingMonthsAndSharesTheRows) {
  base::Result<InterestRatesPtr> got =
      load("scenario,time,r3m,r1y,r5y,r10y,r30y\n1,0,1,0,0,0,0\n1,1,2,0,0,0,0\n1,2,3,0,0,0,0\n"
           "2,0,4,0,0,0,0\n2,10,5,0,0,0,0\n");
  ASSERT_THAT(got, IsOk());
  const InterestRatesPtr& set = *got;
  EXPECT_EQ(Shift(set, 0), set);
  EXPECT_EQ(Shift(set, -3), set);
  EXPECT_EQ(Shift(InterestRatesPtr(), 3), nullptr);

  InterestRatesPtr by5 = Shift(set, 5);
  ASSERT_NE(by5, set);
  EXPECT_EQ(by5->Scenarios[0].Number, 1);
  EXPECT_EQ(by5->Scenarios[0].LastMonth(), 0);  // 3 months: only the last is kept
  EXPECT_EQ(by5->Rate(1, 0, 0), 3);
  EXPECT_EQ(by5->Rate(1, 40, 0), 3);
  EXPECT_EQ(by5->Scenarios[1].LastMonth(), 5);
  EXPECT_EQ(by5->Rate(2, 4, 0), 4);
  EXPECT_EQ(by5->Rate(2, 5, 0), 5);
  EXPECT_EQ(by5->Scenarios[1].Row(5).data(), set->Scenarios[1].Row(10).data());  // shared, not copied
  EXPECT_EQ(*by5->TenorIndex("12m"), 1);
  EXPECT_EQ(by5->DataSHA256, set->DataSHA256);
  EXPECT_EQ(set->Rate(1, 0, 0), 1);  // the set shifted is unchanged
}

}  // namespace
}  // namespace quorvelin::scenarios
