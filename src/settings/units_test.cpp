#include "settings/units.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/strings.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/record_catalogue.h"
#include "platform/sha256.h"
#include "settings/settings.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// Rules whose key is the given YAML list items (each "- ..." line indented
// under key:), read from memory as "rules.yaml".
base::Result<UnitRules> unitRulesOf(std::string_view keyItems, std::string_view more = "") {
  std::string text = "units:\n  name: g\n" + std::string(more) + "  key:\n";
  for (std::string_view line : base::Split(keyItems, "\n"))
    if (!line.empty()) text += "    " + std::string(line) + "\n";
  return ParseUnitRules(text, "rules.yaml");
}

base::Date unitDay(std::string_view s) { return base::ParseISODate(s).value(); }

ModelPoint unitRecord() {
  ModelPoint mp;
  mp.ID = "P1";
  mp.PlanCode = "T10";
  mp.IssueAge = 45;
  mp.IssueDate = unitDay("2019-07-15");
  mp.Sex = assumptions::Sex::Female;
  mp.UWClass = "preferred";
  mp.Smoker = "nonsmoker";
  mp.Cohort = "c1";
  mp.Attrs = std::make_shared<assumptions::AttrMap>(assumptions::AttrMap{{"channel", "  agency "}});
  return mp;
}

Line unitTermLine(bool sg) {
  Line l;
  l.Name = "term_a";
  l.Product = "term";
  l.SecondaryGuarantees = sg;
  return l;
}

TEST(UnitRules, RefusesBadRulesWithThePartAndPath) {
  struct Case {
    std::string text;  // the whole file
    std::string want;
  };
  const std::string head = "units:\n  name: g\n  key:\n    - ";
  const std::vector<Case> cases = {
      {"other: 1\n", "rules.yaml: [1:1] unknown field \"other\""},
      {"", "rules.yaml: units is required"},
      {"units:\n  name: g\n", "rules.yaml: units.key is required: list the parts of the unit label"},
      {"units:\n  name: ' '\n  key: [{line: name}]\n",
       "rules.yaml: units.name is required: it names the grouping in the output files"},
      {head + "{field: plan_code, line: name}\n",
       "rules.yaml: units.key[0]: a part has exactly one of line, issue_year, field, attribute, map, bands, result, "
       "basis"},
      {head + "{}\n",
       "rules.yaml: units.key[0]: a part has exactly one of line, issue_year, field, attribute, map, bands, result, "
       "basis"},
      // Beside the wrong kind, scenario is told before the kinds are counted.
      {head + "{field: plan_code, scenario: 2, line: name}\n", "rules.yaml: units.key[0]: scenario goes with result"},
      {head + "{field: plan_code, from: s}\n", "rules.yaml: units.key[0]: from goes with result"},
      {head + "{bands: {field: issue_age, edges: [1], labels: [a, b]}, labels: [x]}\n",
       "rules.yaml: units.key[0]: edges and labels go with result (bands has its own)"},
      {head + "{line: Name}\n", "rules.yaml: units.key[0]: line \"Name\" must be name or product"},
      {head + "{issue_year: cal}\n", "rules.yaml: units.key[0]: issue_year \"cal\" must be calendar or fiscal"},
      {head + "{field: Plan_Code}\n",
       "rules.yaml: units.key[0]: field \"Plan_Code\" is not a field a rule can read (one of plan_code, issue_date, "
       "issue_age, sex, uw_class, smoker, cohort, treaty)"},
      {head + "{attribute: ' '}\n", "rules.yaml: units.key[0]: attribute needs the name of a layout attribute"},
      {head + "{basis: reserves}\n",
       "rules.yaml: units.key[0]: basis \"reserves\" is not an attribute of a line's basis a rule can read (one of "
       "secondary_guarantees)"},
      {head + "{result: ' '}\n", "rules.yaml: units.key[0]: result needs the name of a column"},
      {head + "{result: ratio}\n",
       "rules.yaml: units.key[0]: result \"ratio\" needs from: the derived step that produces it"},
      {head + "{result: ratio, from: s, scenario: -1}\n",
       "rules.yaml: units.key[0]: result \"ratio\": scenario -1: a scenario number, from 1 (0 or blank: none named)"},
      {head + "{result: ratio, from: s, labels: [a]}\n",
       "rules.yaml: units.key[0]: result \"ratio\": labels need edges"},
      {head + "{result: ratio, from: s, edges: [1, 2], labels: [a, b]}\n",
       "rules.yaml: units.key[0]: result \"ratio\": labels has 2 labels: 2 edges need 3"},
      {head + "{result: ratio, from: s, edges: [1], labels: [a, ' ']}\n",
       "rules.yaml: units.key[0]: result \"ratio\": labels has a blank label"},
      {head + "{result: ratio, from: s, edges: [one], labels: [a, b]}\n",
       "rules.yaml: units.key[0]: result \"ratio\": edges \"one\" is not a number"},
      {head + "{result: ratio, from: s, edges: [2, 2], labels: [a, b, c]}\n",
       "rules.yaml: units.key[0]: result \"ratio\": edges must be increasing: \"2\" is not above the one before"},
      {head + "{map: {field: plan_code, of: [], values: {a: b}}}\n",
       "rules.yaml: units.key[0]: map has field or of, not both"},
      {head + "{map: {of: [], values: {a: b}}}\n",
       "rules.yaml: units.key[0]: map.of lists the parts whose values are looked up"},
      {head + "{map: {of: [{line: name}, {bands: {field: issue_age, edges: [1], labels: [a, b]}}], values: {a: b}}}\n",
       "rules.yaml: units.key[0]: map.of[1]: a part of a map is a line, issue_year, field, attribute or basis part"},
      {head + "{map: {of: [{line: Product}], values: {a: b}}}\n",
       "rules.yaml: units.key[0]: map.of[0]: line \"Product\" must be name or product"},
      {head + "{map: {values: {a: b}}}\n",
       "rules.yaml: units.key[0]: map.field is required (one of plan_code, issue_date, issue_age, sex, uw_class, "
       "smoker, cohort, treaty)"},
      {head + "{map: {field: plan, values: {a: b}}}\n",
       "rules.yaml: units.key[0]: map.field \"plan\" is not a field a rule can read (one of plan_code, issue_date, "
       "issue_age, sex, uw_class, smoker, cohort, treaty)"},
      {head + "{map: {field: plan_code}}\n", "rules.yaml: units.key[0]: map.values is required"},
      // The first blank value in the file's order, not the keys' order.
      {head + "{map: {field: plan_code, values: {z: ' ', a: ''}}}\n",
       "rules.yaml: units.key[0]: map.values[z] is blank: a unit part needs a value"},
      {head + "{map: {field: plan_code, values: {a: b}, default: ''}}\n",
       "rules.yaml: units.key[0]: map.default is blank: write the value or remove it"},
      {head + "{bands: {field: sex, edges: [1], labels: [a, b]}}\n",
       "rules.yaml: units.key[0]: bands.field \"sex\" must be issue_date or issue_age"},
      {head + "{bands: {field: issue_age, labels: [a]}}\n", "rules.yaml: units.key[0]: bands.edges is required"},
      {head + "{bands: {field: issue_age, edges: [40, 60], labels: [a, b]}}\n",
       "rules.yaml: units.key[0]: bands.labels has 2 labels: 2 edges need 3"},
      {head + "{bands: {field: issue_age, edges: [40], labels: [a, '']}}\n",
       "rules.yaml: units.key[0]: bands.labels has a blank label"},
      {head + "{bands: {field: issue_age, edges: [forty], labels: [a, b]}}\n",
       "rules.yaml: units.key[0]: bands.edges \"forty\" is not a number"},
      {head + "{bands: {field: issue_date, edges: [2020/01/01], labels: [a, b]}}\n",
       "rules.yaml: units.key[0]: bands.edges \"2020/01/01\" is not a date (YYYY-MM-DD)"},
      {head + "{bands: {field: issue_date, edges: [2020-01-01, 2017-01-01], labels: [a, b, c]}}\n",
       "rules.yaml: units.key[0]: bands.edges must be increasing: \"2017-01-01\" is not above the one before"},
      // The first failing part ends the build, counted from 0.
      {"units:\n  name: g\n  key:\n    - {line: name}\n    - {field: nope}\n    - {line: x}\n",
       "rules.yaml: units.key[1]: field \"nope\" is not a field a rule can read (one of plan_code, issue_date, "
       "issue_age, sex, uw_class, smoker, cohort, treaty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_THAT(ParseUnitRules(c.text, "rules.yaml"), HasMessage(c.want));
  }
}

TEST(UnitRules, KeepsTheRulesAsWritten) {
  const std::string text =
      "units:\n  name: ' vm20 '\n  sticky: true\n  labels: {all_other: All Other}\n  key:\n"
      "    - {line: ' product '}\n    - {result: ratio, from: npr, scenario: 2}\n"
      "    - {result: ratio, from: npr, scenario: 2}\n    - {result: cte, from: sr}\n"
      "    - {result: ratio, from: npr}\n";
  base::Result<UnitRules> u = ParseUnitRules(text, "mem/vm20.yaml");
  ASSERT_THAT(u, IsOk());
  EXPECT_EQ(u->Name, "vm20");
  EXPECT_EQ(u->Path, "mem/vm20.yaml");
  EXPECT_EQ(u->SHA256, platform::SHA256Hex(text));
  EXPECT_TRUE(u->Sticky());
  EXPECT_FALSE(u->Fiscal());
  EXPECT_EQ(u->Needs(), (std::vector<ResultRef>{{"ratio", "npr", 2}, {"cte", "sr", 0}, {"ratio", "npr", 0}}));
  EXPECT_EQ(u->Basis(), "result:npr,sr");
  EXPECT_EQ(Words(&*u, "all_other"), "All Other");
  EXPECT_EQ(Words(&*u, "term_no"), "term no");
  EXPECT_EQ(Words(nullptr, "all_other"), "all other");
  EXPECT_EQ(Labels(&*u), (std::map<std::string, std::string>{{"all_other", "All Other"}}));
  EXPECT_EQ(Labels(nullptr), std::nullopt);

  base::Result<UnitRules> plain = unitRulesOf("- {field: plan_code}\n- {map: {field: sex, values: {F: f}}}");
  ASSERT_THAT(plain, IsOk());
  EXPECT_EQ(plain->Basis(), "fields");
  EXPECT_EQ(Labels(&*plain), std::nullopt);
  EXPECT_FALSE(plain->Sticky());

  // A fiscal issue year inside a map's parts makes the rules fiscal too.
  base::Result<UnitRules> fiscal = unitRulesOf("- {map: {of: [{issue_year: fiscal}], values: {'2024': a}}}");
  ASSERT_THAT(fiscal, IsOk());
  EXPECT_TRUE(fiscal->Fiscal());
}

TEST(UnitRules, LoadsAFileThroughTheModelFileLayer) {
  testkit::TempDir dir;
  const std::string text = "format_version: 1\nunits:\n  name: g\n  key: [{field: plan_code}]\n";
  const std::string path = dir.write("units/g.yaml", text);
  base::Result<UnitRules> u = LoadUnitRules(path);
  ASSERT_THAT(u, IsOk());
  EXPECT_EQ(u->Path, path);
  EXPECT_EQ(u->SHA256, platform::SHA256Hex(text));

  const std::string bad = dir.write("units/bad.yaml", "units:\n  name: g\n  key: [{line: x}]\n");
  EXPECT_THAT(LoadUnitRules(bad), HasMessage(bad + ": units.key[0]: line \"x\" must be name or product"));

  // A load error comes as the layer words it: led by the path, with the line.
  const std::string typo = dir.write("units/typo.yaml", "units:\n  name: g\n  keys: []\n");
  base::Result<UnitRules> t = LoadUnitRules(typo);
  ASSERT_FALSE(t);
  EXPECT_TRUE(base::Contains(t.error().Message(), "typo.yaml")) << t.error().Message();
  EXPECT_TRUE(base::Contains(t.error().Message(), "keys")) << t.error().Message();
}

TEST(UnitRules, FiscalYear) {
  struct Case {
    std::string date;
    MonthDay end;
    int want;
  };
  const std::vector<Case> cases = {
      {"2024-03-31", {3, 31}, 2024}, {"2024-04-01", {3, 31}, 2025}, {"2024-01-01", {3, 31}, 2024},
      {"2024-12-31", {12, 31}, 2024}, {"2024-12-31", {0, 5}, 2024},  {"2024-06-30", {6, 15}, 2025},
      {"2024-06-15", {6, 15}, 2024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(FiscalYear(unitDay(c.date), c.end), c.want);
  }
}

TEST(UnitRules, LabelsARecord) {
  UnitResults results;
  results[{"ratio", "npr", 0}] = {{"P1", " 0.5 "}, {"P2", "0.51"}, {"P3", "NaN"}, {"P4", " "}};
  results[{"cat", "npr", 3}] = {{"P1", " A1 "}};

  struct Case {
    std::string key;                      // the rules' key items
    std::function<void(ModelPoint&)> edit;  // the record's change from unitRecord()
    std::optional<Line> line;
    std::string want;  // the unit, or "error: " and the message
    MonthDay yearEnd = {};
  };
  auto age = [](int64_t a) { return [a](ModelPoint& m) { m.IssueAge = a; }; };
  auto id = [](std::string s) { return [s](ModelPoint& m) { m.ID = s; }; };
  auto same = [](ModelPoint&) {};
  const std::string ages = "- {bands: {field: issue_age, edges: [40, 60], labels: [a, b, c]}}";
  const std::string dates = "- {bands: {field: issue_date, edges: [2017-01-01, 2020-01-01], labels: [a, b, c]}}";
  const std::string ratio = "- {result: ratio, from: npr, edges: [0.5], labels: [low, high]}";
  const std::string sgMap =
      "- {map: {of: [{line: product}, {basis: secondary_guarantees}], values: {term/no: t_no}, default: other}}";
  const std::vector<Case> cases = {
      {"- {line: name}\n- {line: product}\n- {field: sex}\n- {field: issue_age}\n- {field: issue_date}", same,
       unitTermLine(false), "term_a/term/F/45/2019-07-15"},
      {"- {field: uw_class}\n- {field: smoker}\n- {field: cohort}\n- {attribute: channel}", same, std::nullopt,
       "preferred/nonsmoker/c1/agency"},
      {ages, age(39), std::nullopt, "a"},
      {ages, age(40), std::nullopt, "b"},
      {ages, age(60), std::nullopt, "c"},
      {dates, [](ModelPoint& m) { m.IssueDate = unitDay("2020-01-01"); }, std::nullopt, "c"},
      {dates, [](ModelPoint& m) { m.IssueDate = unitDay("2016-12-31"); }, std::nullopt, "a"},
      {dates, [](ModelPoint& m) { m.IssueDate.reset(); }, std::nullopt,
       "error: no unit: the record has no issue date (bands)"},
      {ratio, id("P1"), std::nullopt, "low"},
      {ratio, id("P2"), std::nullopt, "high"},
      {ratio, id("P3"), std::nullopt, "error: no unit: ratio \"NaN\" of record P3 from npr is not a finite number"},
      {ratio, id("P4"), std::nullopt, "error: no ratio for record P4 from npr"},
      {ratio, id("P9"), std::nullopt, "error: no ratio for record P9 from npr"},
      {"- {result: cat, from: npr, scenario: 3}", same, std::nullopt, "A1"},
      {"- {result: cat, from: npr}", same, std::nullopt, "error: no cat for record P1 from npr"},
      {"- {field: plan_code}", [](ModelPoint& m) { m.PlanCode = "A/B"; }, std::nullopt,
       "error: no unit: part 1 (field: plan_code) has the value \"A/B\", which contains \"/\" (the character that "
       "joins a unit's parts)"},
      {"- {line: name}\n- {result: cat, from: npr, scenario: 3}", [](ModelPoint& m) { m.ID = "P1"; },
       unitTermLine(false), "term_a/A1"},
      {"- {field: cohort}\n- {attribute: channel}", [](ModelPoint& m) { m.Attrs = nullptr; }, std::nullopt,
       "error: no unit: the record has no channel attribute"},
      {"- {field: treaty}", same, std::nullopt, "error: no unit: the record has no treaty"},
      {"- {line: product}", same, std::nullopt, "error: no unit: the line's product is blank"},
      {"- {issue_year: calendar}", same, std::nullopt, "2019"},
      {"- {issue_year: fiscal}", same, std::nullopt, "2020", {6, 30}},
      {"- {issue_year: fiscal}", same, std::nullopt, "2019", {0, 0}},  // no year end: calendar
      {"- {issue_year: fiscal}", [](ModelPoint& m) { m.IssueDate.reset(); }, std::nullopt,
       "error: no unit: the record has no issue date (issue_year fiscal)"},
      {"- {issue_year: calendar}", [](ModelPoint& m) { m.IssueDate.reset(); }, std::nullopt,
       "error: no unit: the record has no issue date (issue_year calendar)"},
      {"- {basis: secondary_guarantees}", same, unitTermLine(true), "yes"},
      {"- {basis: secondary_guarantees}", same, std::nullopt, "no"},
      {sgMap, same, unitTermLine(false), "t_no"},
      {sgMap, same, unitTermLine(true), "other"},
      {"- {map: {of: [{line: product}, {field: treaty}], values: {a: b}}}", same, unitTermLine(false),
       "error: no unit: the record has no value for field: treaty to map"},
      {"- {map: {of: [{line: name}], values: {a: b}}}", same, std::nullopt,
       "error: no unit: the record has no value for line: name to map"},
      {"- {map: {of: [{line: product}, {field: sex}], values: {a: b}}}", same, unitTermLine(false),
       "error: no unit: line: product / field: sex \"term/F\" is not in the map"},
      {"- {map: {field: plan_code, values: {T10: ten}}}", same, std::nullopt, "ten"},
      {"- {map: {field: plan_code, values: {t10: ten}}}", same, std::nullopt,
       "error: no unit: plan_code \"T10\" is not in the map"},
      {"- {map: {field: treaty, values: {a: b}}}", same, std::nullopt,
       "error: no unit: the record has no treaty to map"},
      // A value found in the map is a part's text like any other.
      {"- {field: sex}\n- {map: {field: plan_code, values: {T10: x/y}}}", same, std::nullopt,
       "error: no unit: part 2 (map: plan_code) has the value \"x/y\", which contains \"/\" (the character that joins "
       "a unit's parts)"},
      {"- {field: sex}\n- {result: cat, from: npr, scenario: 3}", [](ModelPoint& m) { m.Sex = assumptions::Sex::Male; },
       std::nullopt, "M/A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " -> " + c.want);
    base::Result<UnitRules> u = unitRulesOf(c.key);
    ASSERT_THAT(u, IsOk());
    ModelPoint mp = unitRecord();
    c.edit(mp);
    base::Result<std::string> got = u->Label(mp, c.line ? &*c.line : nullptr, c.yearEnd, &results);
    EXPECT_EQ(got ? *got : "error: " + got.error().Message(), c.want);
  }
}

TEST(UnitRules, NamesAResultPartWithItsStepAndScenario) {
  base::Result<UnitRules> u = unitRulesOf("- {field: sex}\n- {result: cat, from: npr, scenario: 3}");
  ASSERT_THAT(u, IsOk());
  UnitResults results;
  results[{"cat", "npr", 3}] = {{"P1", "a/b"}};
  EXPECT_THAT(u->Label(unitRecord(), nullptr, {}, &results),
              HasMessage("no unit: part 2 (result: cat from npr scenario 3) has the value \"a/b\", which contains "
                         "\"/\" (the character that joins a unit's parts)"));
  EXPECT_THAT(u->Label(unitRecord(), nullptr, {}), HasMessage("no cat for record P1 from npr"));
}

TEST(UnitRules, StickyRulesNeedAnIdColumn) {
  base::Result<UnitRules> sticky = unitRulesOf("- {field: plan_code}", "  sticky: true\n");
  base::Result<UnitRules> plain = unitRulesOf("- {field: plan_code}");
  ASSERT_THAT(sticky, IsOk());
  ASSERT_THAT(plain, IsOk());
  base::Result<InforceLayout> noID = ParseInforceLayout(
      "name: x\nfile: {type: delimited, header: true}\nfields:\n  plan_code: {column: plan}\n", "x.yaml");
  ASSERT_THAT(noID, IsOk());
  const Line line = unitTermLine(false);
  const std::string want = "line term_a has no policy number column: sticky groups need one";
  EXPECT_THAT(sticky->CheckStickyLine(&*noID, line), HasMessage(want));
  EXPECT_THAT(sticky->CheckStickyLine(nullptr, line), HasMessage(want));
  const InforceLayout standard = StandardLayout();
  EXPECT_THAT(sticky->CheckStickyLine(&standard, line), IsOk());
  EXPECT_THAT(plain->CheckStickyLine(&*noID, line), IsOk());
}

TEST(UnitBinding, FormsUnitsAndChecksRecordsForTheReader) {
  // No binding: no unit, and nothing for the reader to check.
  EXPECT_EQ(UnitOf(nullptr, unitRecord()).value(), "");
  EXPECT_EQ(BindUnitRules(nullptr, unitTermLine(false), {}), nullptr);
  EXPECT_FALSE(UnitCheckOf(nullptr).has_value());

  base::Result<UnitRules> u = unitRulesOf("- {line: name}\n- {issue_year: fiscal}\n- {result: cat, from: npr}");
  ASSERT_THAT(u, IsOk());
  auto results = std::make_shared<UnitResults>();
  (*results)[{"cat", "npr", 0}] = {{"P1", "big"}};
  Line line = unitTermLine(false);
  std::shared_ptr<const unitBinding> b =
      BindUnitRules(std::make_shared<const UnitRules>(*u), line, {3, 31}, results);
  ASSERT_NE(b, nullptr);
  line.Name = "changed";  // the binding holds its own copy of the line
  EXPECT_EQ(UnitOf(b.get(), unitRecord()).value(), "term_a/2020/big");

  std::optional<UnitCheck> check = UnitCheckOf(b);
  ASSERT_TRUE(check.has_value());
  EXPECT_EQ(check->Consumer, "reporting unit rules");
  b.reset();  // the check keeps the binding alive
  EXPECT_THAT(check->Check(unitRecord()), IsOk());
  ModelPoint other = unitRecord();
  other.ID = "P2";
  EXPECT_THAT(check->Check(other), HasMessage("no cat for record P2 from npr"));
}

TEST(UnitRules, LabelsFromManyThreadsAtOnce) {
  base::Result<UnitRules> parsed = unitRulesOf(
      "- {bands: {field: issue_age, edges: [40, 60], labels: [a, b, c]}}\n"
      "- {map: {of: [{field: sex}, {issue_year: fiscal}], values: {F/2020: f20, M/2020: m20}, default: z}}\n"
      "- {field: plan_code}");
  ASSERT_THAT(parsed, IsOk());
  const UnitRules& u = *parsed;
  constexpr int threads = 8;
  constexpr int perThread = 2000;
  std::vector<int> wrong(threads, 0);
  {
    std::vector<std::jthread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&u, &wrong, t] {
        for (int i = 0; i < perThread; ++i) {
          ModelPoint mp = unitRecord();
          mp.IssueAge = (t * 7 + i) % 90;
          mp.Sex = (i % 2) != 0 ? assumptions::Sex::Male : assumptions::Sex::Female;
          mp.PlanCode = "P" + std::to_string(t);
          const std::string band = mp.IssueAge < 40 ? "a" : mp.IssueAge < 60 ? "b" : "c";
          const std::string want = band + "/" + ((i % 2) != 0 ? "m20" : "f20") + "/P" + std::to_string(t);
          base::Result<std::string> got = u.Label(mp, nullptr, {6, 30});
          if (!got || *got != want) ++wrong[t];
        }
      });
    }
  }
  for (int t = 0; t < threads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace quorvelin::projection
