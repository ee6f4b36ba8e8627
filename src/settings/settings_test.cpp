#include "settings/settings.h"

#include <gtest/gtest.h>

#include "base/fields.h"
#include "base/strings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/blank.h"
#include "yamlx/extends.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using testing::HasSubstr;

class SettingsTest : public testing::Test {
 protected:
  base::Outcome<Settings> inspect(std::string_view text) {
    path = dir.write("projection.yaml", text);
    return InspectSettings(path);
  }
  // The problems of a failed read, without the file's path in front.
  std::string problems(const base::Outcome<Settings>& r) {
    if (r.ok()) return "";
    return base::TrimPrefix(r.error().Message(), path + ": ");
  }

  testkit::TempDir dir;
  std::string path;
};

TEST_F(SettingsTest, AFileOfOnlyAnEmptyLineListTakesTheDefaults) {
  base::Outcome<Settings> r = inspect("lines_of_business: []\n");
  ASSERT_THAT(r, IsOk());
  const Settings& s = r.value();
  EXPECT_EQ(s.TimeStep, "monthly");
  EXPECT_EQ(s.CashFlowTiming, 0.5);
  EXPECT_EQ(s.HorizonYears, 0);
  EXPECT_FALSE(s.ValuationDate.has_value());
  EXPECT_EQ(s.ScenarioRun, "");
  EXPECT_FALSE(s.HasScenarios());
  EXPECT_EQ(s.ScenarioCount(), 0);
  EXPECT_EQ(s.ScenarioFile(), "");
  EXPECT_TRUE(s.ScenarioNums.empty());
  EXPECT_FALSE(s.ReportingOn());
  EXPECT_EQ(s.SourceFile, path);
  EXPECT_EQ(s.SourceFiles, std::vector<std::string>{path});
  EXPECT_EQ(s.SourceSHA256.size(), 64u);

  const Config c = s.RunConfig();
  EXPECT_EQ(c.HorizonMonths, 0);
  EXPECT_FALSE(c.ValuationDate.has_value());
  ASSERT_TRUE(c.CashFlowTiming.has_value());  // the engine always sees the file's timing
  EXPECT_EQ(*c.CashFlowTiming, 0.5);
}

// One row per value of the top-level keys: "" when the file reads cleanly.
TEST_F(SettingsTest, ChecksEachTopLevelKey) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"horizon_years: 150\n", ""},
      {"horizon_years: 151\n", "horizon_years = 151 is over the limit of 150 (a projection runs at most 150 years)"},
      {"horizon_years: 0\n", "horizon_years = 0 must be positive"},
      {"horizon_years: -2\n", "horizon_years = -2 must be positive"},
      {"valuation_date: 2024-06-30\n", ""},
      {"valuation_date: 2024/06/30\n", ""},
      {"valuation_date: 2024-06-29\n",
       "valuation_date 2024-06-29 is not the last day of its month: a projection is valued at a month-end "
       "(2024-06-30)"},
      {"valuation_date: June 30\n", "valuation_date: date \"June 30\" must be YYYY-MM-DD"},
      {"time_step: Monthly\n", ""},
      {"time_step: weekly\n", "time_step \"weekly\" must be monthly"},
      {"cash_flow_timing: 0\n", ""},
      {"cash_flow_timing: 1\n", ""},
      {"cash_flow_timing: 1.5\n", "cash_flow_timing = 1.5 is outside [0, 1]"},
      {"valuations: [{name: q4, file: a.yaml}, {name: q4, file: b.yaml}]\n",
       "valuations[1]: valuation name \"q4\" is used twice"},
      {"valuations: [{name: Q4, file: a.yaml}, {name: q4, file: b.yaml}]\n", ""},
      {"valuations: [{name: ' q4 ', file: a.yaml}]\n", ""},
      {"valuations: [{name: two words, file: a.yaml}]\n",
       "valuations[0]: valuation name \"two words\" may use only letters, digits, _ and -"},
      {"valuations: [{file: a.yaml}, {name: q1, file: ' '}, {name: ' '}]\n",
       "missing required key \"valuations[0].name\"\n"
       "missing required key \"valuations[1].file\" (the valuation's file)\n"
       "missing required key \"valuations[2].name\""},
      {"lines_of_business: [{name: all, product: term, inforce: i.csv, inforce_layout: builtin:standard, assumptions: a.yaml}]\n", "lines_of_business[0]: line name \"all\" is reserved for the company total"},
      {"lines_of_business: [{name: term, tags: [ok, 'not ok'], product: term, inforce: i.csv, inforce_layout: builtin:standard, assumptions: a.yaml},\n"
       "  {name: term, product: term, inforce: i.csv, inforce_layout: builtin:standard, assumptions: a.yaml}]\n",
       "lines_of_business[0]: tag \"not ok\" may use only letters, digits, _ and -\n"
       "lines_of_business[1]: line name \"term\" is used twice"},
      {"asset_portfolios: [{name: Total, assumptions: a.yaml}]\n",
       "asset_portfolios[0]: portfolio name \"Total\" is reserved (it would name an output column beside the "
       "portfolios')"},
      {"asset_strategies: [{name: NONE, file: s.yaml}]\n",
       "asset_strategies[0]: strategy name \"NONE\" is reserved: a projection's strategy: none selects no strategy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(problems(inspect(c.text)), c.want);
  }
}

TEST_F(SettingsTest, StoresWhatTheKeysSay) {
  base::Outcome<Settings> r = inspect(
      "valuation_date: 2024/06/30\nhorizon_years: 40\ntime_step: ' Monthly '\ncash_flow_timing: 0\n"
      "created_with: v1.2\n"
      "valuations:\n  - {name: ' q4 ', file: ' vals/q4.yaml '}\n  - {name: q1, file: none}\n"
      "  - {name: q2, file: /abs/../v/q2.yaml}\n"
      "lines_of_business: [{name: ' term ', tags: [a, b-c], product: term, inforce: i.csv, inforce_layout: builtin:standard, assumptions: a.yaml}]\n");
  ASSERT_THAT(r, IsOk());
  const Settings& s = r.value();
  EXPECT_EQ(s.ValuationDate, base::Date::FromYMD(2024, 6, 30).value());
  EXPECT_EQ(s.HorizonYears, 40);
  EXPECT_EQ(s.TimeStep, "monthly");
  EXPECT_EQ(s.CashFlowTiming, 0);
  EXPECT_EQ(s.CreatedWith, "v1.2");
  EXPECT_TRUE(s.ReportingOn());
  EXPECT_EQ(s.Reporting, (std::vector<Valuation>{{"q4", dir.path("vals/q4.yaml")},  // resolved
                                                 {"q1", "none"},                    // the word for no file
                                                 {"q2", "/v/q2.yaml"}}));           // cleaned, not joined
  ASSERT_EQ(s.Lines.size(), 1u);
  EXPECT_EQ(s.Lines[0].Name, "term");
  EXPECT_EQ(s.Lines[0].Tags, (std::vector<std::string>{"a", "b-c"}));

  Line line = s.Lines[0];
  line.Product = "term";
  const Config c = s.Config(line);
  EXPECT_EQ(c.HorizonMonths, 480);
  EXPECT_EQ(c.ValuationDate, s.ValuationDate);
  EXPECT_EQ(c.Product, "term");
  ASSERT_TRUE(c.CashFlowTiming.has_value());
  EXPECT_EQ(*c.CashFlowTiming, 0);  // a written 0 is the file's timing, not the engine's default
  EXPECT_EQ(c.Timing(), 0);
  EXPECT_EQ(s.RunConfig().Product, "");
}

TEST_F(SettingsTest, ReportsEveryProblemInSectionOrderUnderThePath) {
  // Written out of order; reported in the order the sections are read.
  base::Outcome<Settings> r = inspect(
      "asset_strategies: [{name: none, file: s.yaml}]\n"
      "lines_of_business: [{name: ALL, product: term, inforce: i.csv, inforce_layout: builtin:standard, assumptions: a.yaml}]\n"
      "valuations: [{name: q4, file: q4.yaml}, {name: q4, file: b.yaml}]\n"
      "horizon_years: 200\n"
      "valuation_date: 2024-06-29\n"
      "created_with: v9\n");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r, HasMessage(path +
                            ": valuation_date 2024-06-29 is not the last day of its month: a projection is valued at "
                            "a month-end (2024-06-30)\n"
                            "horizon_years = 200 is over the limit of 150 (a projection runs at most 150 years)\n"
                            "valuations[1]: valuation name \"q4\" is used twice\n"
                            "lines_of_business[0]: line name \"ALL\" is reserved for the company total\n"
                            "asset_strategies[0]: strategy name \"none\" is reserved: a projection's strategy: none "
                            "selects no strategy"));
  // The partial record keeps what was read, refused names included; the
  // keys set only by a clean read stay empty.
  const Settings& s = r.value();
  EXPECT_EQ(s.ValuationDate, base::Date::FromYMD(2024, 6, 29).value());
  EXPECT_EQ(s.Reporting.size(), 2u);
  ASSERT_EQ(s.Lines.size(), 1u);
  EXPECT_EQ(s.Lines[0].Name, "ALL");
  EXPECT_EQ(s.Strategies, (std::vector<AssetStrategy>{{"none", dir.path("s.yaml")}}));
  EXPECT_EQ(s.HorizonYears, 0);
  EXPECT_EQ(s.TimeStep, "");
  EXPECT_EQ(s.CreatedWith, "");
  EXPECT_EQ(s.SourceFile, path);

  base::Result<Settings> loaded = LoadSettings(path);
  EXPECT_THAT(loaded, HasMessage(r.error().Message()));
}

TEST_F(SettingsTest, ALoadFailureComesAloneAsTheLayerWordsIt) {
  // An unknown key fails the load at once: the valuation date is not looked at.
  base::Outcome<Settings> r = inspect("valuation_date: 2024-06-29\nhorizon: 5\n");
  ASSERT_FALSE(r.ok());
  EXPECT_THAT(r, HasMessage(HasSubstr("unknown field \"horizon\"")));
  EXPECT_THAT(r, Not(HasMessage(HasSubstr("valuation_date"))));
  EXPECT_FALSE(r.value().ValuationDate.has_value());

  EXPECT_THAT(LoadSettings(dir.path("missing.yaml")), HasMessage(HasSubstr("cannot be found")));
}

TEST_F(SettingsTest, ABaseInAnotherFolderHasItsPathsReadFromItsOwnFolder) {
  dir.write("base/base.yaml",
            "valuations: [{name: q4, file: vals/q4.yaml}]\n"
            "lines_of_business:\n"
            "  - {name: term, product: term, inforce: data/term.csv, inforce_layout: builtin:standard,\n"
            "     assumptions: a/term.yaml}\n"
            "  - {name: ul, product: ul, inforce: data/ul.csv, inforce_layout: layouts/ul.yaml, assumptions: a/ul.yaml}\n"
            "asset_portfolios:\n"
            "  - name: general\n"
            "    assumptions: general.yaml\n"
            "    classes:\n"
            "      - {file: h/bonds.csv, layout: builtin:legacy_holdings}\n"
            "      - file: h/ext.csv\n"
            "        layout: layouts/ext.yaml\n"
            "        cashflows: [{file: h/cf.csv, layout: builtin:legacy_external_cashflows}]\n");
  base::Outcome<Settings> r = inspect("extends: base/base.yaml\nhorizon_years: 10\n");
  ASSERT_THAT(r, IsOk());
  const Settings& s = r.value();
  EXPECT_EQ(s.SourceFiles, (std::vector<std::string>{path, dir.path("base/base.yaml")}));
  EXPECT_EQ(s.Reporting, (std::vector<Valuation>{{"q4", dir.path("base/vals/q4.yaml")}}));
  ASSERT_EQ(s.Portfolios.size(), 1u);
  const AssetPortfolio& p = s.Portfolios[0];
  EXPECT_EQ(p.Assumptions, dir.path("base/general.yaml"));
  ASSERT_EQ(p.Classes.size(), 2u);
  EXPECT_EQ(p.Classes[0].File, dir.path("base/h/bonds.csv"));
  EXPECT_EQ(p.Classes[0].Layout, "builtin:legacy_holdings");
  EXPECT_EQ(p.Classes[1].Layout, dir.path("base/layouts/ext.yaml"));
  EXPECT_EQ(p.Classes[1].Cashflows, (std::vector<AssetFile>{{dir.path("base/h/cf.csv"),
                                                               "builtin:legacy_external_cashflows"}}));

  // A built-in in-force layout stays a built-in name; a layout file is rebased.
  base::Result<yamlx::MergedTree> merged = yamlx::LoadMerged(path, SettingsPathKeys);
  ASSERT_THAT(merged, IsOk());
  const yamlx::Node* lines = merged->tree->Get("lines_of_business");
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->Items.size(), 2u);
  EXPECT_EQ(lines->Items[0]->Get("inforce_layout")->Str, "builtin:standard");
  EXPECT_EQ(lines->Items[0]->Get("inforce")->Str, "base/data/term.csv");
  EXPECT_EQ(lines->Items[1]->Get("inforce_layout")->Str, "base/layouts/ul.yaml");
}

TEST(SafeName, AllowsOnlyLettersDigitsUnderscoreAndHyphen) {
  for (std::string_view ok : {"q4", "Term_2024", "a-b", "_", "0"}) EXPECT_TRUE(IsSafeName(ok)) << ok;
  for (std::string_view bad : {"", " q4", "a b", "../x", "a/b", ".", "a.b", "é", "a\n", "a:b"})
    EXPECT_FALSE(IsSafeName(bad)) << bad;
}

TEST(SettingsFileShape, ListsTheEditableKeysWithoutRetiredOnes) {
  const base::FieldTable& shape = SettingsFileShape();
  std::vector<std::string> keys;
  for (const base::FieldInfo& f : shape.fields) keys.push_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"valuation_date", "horizon_years", "time_step", "cash_flow_timing",
                                            "scenarios", "lines_of_business", "asset_portfolios",
                                            "asset_strategies", "structure", "created_with"}));
  const base::FieldInfo* horizon = shape.find("horizon_years");
  ASSERT_NE(horizon, nullptr);
  EXPECT_EQ(horizon->tags.blank, "0");
  EXPECT_EQ(horizon->tags.blankclass, "feature");
  EXPECT_EQ(horizon->tags.blankhelp, "no horizon");
  EXPECT_EQ(shape.find("cash_flow_timing")->tags.blank, "0.5");

  const base::TypeDesc& portfolios = *shape.find("asset_portfolios")->type;
  ASSERT_EQ(portfolios.kind, base::FieldKind::Vector);
  std::vector<std::string> portfolioKeys;
  for (const base::FieldInfo& f : portfolios.elem->fields().fields) portfolioKeys.push_back(f.key);
  EXPECT_EQ(portfolioKeys, (std::vector<std::string>{"name", "tags", "classes", "assumptions"}));
  // The file's own shape still reads the retired keys (to refuse them by name).
  EXPECT_NE(base::fieldTable<PortfolioDoc>().find("holdings"), nullptr);
}

// The treaty list decodes itself; the walk over declarations still reaches
// the allowance overrides of its map entries.
TEST(SettingsFileShape, DeclaresTheReinsuranceAllowanceOverrides) {
  const yamlx::NumericField* found = nullptr;
  const std::vector<yamlx::NumericField> fields = yamlx::NumericFields<SettingsDoc>();
  for (const yamlx::NumericField& f : fields)
    if (f.Key == "lines_of_business[].reinsurance[].allowance_overrides") found = &f;
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Value, "0");
  EXPECT_EQ(found->Class, "feature");
  EXPECT_TRUE(found->List);
}

TEST(EngineConfig, DefaultsTheTimingAndStartsTheDayAfterTheValuationDate) {
  Config c;
  EXPECT_EQ(c.Timing(), 0.5);
  EXPECT_FALSE(c.ProjectionStart().has_value());
  c.HorizonMonths = -5;
  EXPECT_EQ(c.Months(), 0);
  c.ValuationDate = base::Date::FromYMD(2024, 12, 31).value();
  EXPECT_EQ(c.ProjectionStart(), base::Date::FromYMD(2025, 1, 1).value());
  c.CashFlowTiming = 1;
  EXPECT_EQ(c.Timing(), 1);
}

}  // namespace
}  // namespace quorvelin::projection
