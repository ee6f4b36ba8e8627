// Inputs whose leaves are text: plain text and table references take the
// same forms and refuse the same ones, whatever the leaf.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "assumptions/varying/premium_mode.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/varying_tables.h"
#include "base/strings.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using namespace std::string_literals;
using yamlx::testutil::msg;

struct TextFile {
  Varying<std::string> Mode;
  Varying<TableRef> Table;
  std::optional<Varying<std::string>> Optional;  // an owner's optional key
  template <class V>
  void visitFields(V&& v) {
    v("mode", Mode);
    v("table", Table);
    v("optional", Optional);
  }
};

Policy textRecord(std::initializer_list<std::pair<const std::string, std::string>> attrs = {}) {
  Policy p;
  p.Sex = Sex::Male;
  p.IssueAge = 50;
  p.PlanCode = "A";
  p.UWClass = "standard";
  p.Smoker = "nonsmoker";
  p.Attrs = MakeAttrs(attrs);
  return p;
}

// The text the input gives the record, or its error's message.
template <class T>
std::string textAt(const Varying<T>& v, const Policy& p) {
  base::Result<Resolved<T>> r = v.For(p);
  if (!r) return r.error().Message();
  if constexpr (std::same_as<T, std::string>) return **r;
  else return (*r)->Text();
}

TEST(TextInputs, EveryTextLeafRefusesTheSameForms) {
  // %s is the key path of the input the case is written at.
  struct Case {
    std::string form, err;
  } cases[] = {
      {"{from_inforce: x}",
       "%s takes from_inforce only for a number or a list by policy year; for text use codes (from_inforce with "
       "codes)"},
      {"{from_inforce: x, default: a}",
       "%s takes from_inforce only for a number or a list by policy year; for text use codes (from_inforce with "
       "codes)"},
      {"{from_inforce: x, codes: {}}", "%s: codes is empty (give each code's value, {CODE: value, ...})"},
      {"{from_inforce: x, codes: null}", "%s: codes is empty (give each code's value, {CODE: value, ...})"},
      {"{from_inforce: x, codes: {M: null, A: a}}", "codes.M: no value"},
      {"{from_inforce: x, codes: {M: a}, apply: [{times: 2}]}",
       "%s: apply goes with from_inforce without codes (codes' values are scaled in place)"},
      {"{from_holdings: x, codes: {M: a}}",
       "%s: from_holdings is a holding field; policy rules match sex, issue_age, plan, uw_class, smoker, cohort or an "
       "in-force attribute (and read from_inforce)"},
      {"[{plan: A, codes: {M: a}}]",
       "rule 1: codes goes in the mapping form, {from_inforce: <attribute>, codes: {...}}, not in a rule"},
      {"[{plan: A, value: a}, {plan: B, from_inforce: x}]",
       "rule 2: %s takes from_inforce only for a number or a list by policy year; for text use codes (from_inforce "
       "with codes)"},
      {"[{portfolio: A, value: a}]",
       "rule 1: portfolio is a holding field; policy rules match sex, issue_age, plan, uw_class, smoker, cohort or an "
       "in-force attribute (and read from_inforce)"},
  };
  for (const char* key : {"mode", "table"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(key) + ": " + c.form);
      TextFile f;
      EXPECT_EQ(msg(yamlx::Decode(std::string(key) + ": " + c.form, f)), base::ReplaceAll(c.err, "%s", key));
    }
  }
}

TEST(TextInputs, CodesChooseAWrittenTextAndTheDefaultCloses) {
  const std::string codes = "mode: {from_inforce: billing_mode, codes: {M: monthly, A: annual}";
  struct Case {
    std::string deflt, code, want;
  } cases[] = {
      {", default: A", "A", "annual"},
      {", default: A", "M", "monthly"},
      {", default: A", "Q", "annual"},
      {", default: quarterly", "Q", "quarterly"},
      {"", "Q", "mode: in-force attribute billing_mode = \"Q\" is not in codes, and there is no default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deflt + " " + c.code);
    TextFile f;
    ASSERT_EQ(msg(yamlx::Decode(codes + c.deflt + "}", f)), "");
    EXPECT_EQ(textAt(f.Mode, textRecord({{"billing_mode", c.code}})), c.want);
  }
  // The codes in byte order, then the default.
  TextFile f;
  ASSERT_EQ(msg(yamlx::Decode(codes + ", default: A}", f)), "");
  EXPECT_EQ(f.Mode.Values(), (std::vector<std::string>{"annual", "monthly", "annual"}));
  EXPECT_FALSE(f.Mode.ReadsInforce());
  EXPECT_EQ(f.Mode.Attributes(), std::vector<std::string>{"billing_mode"});
}

TEST(TextInputs, NumbersAreReadAsTheirTextAndNoTextTakesANumber) {
  TextFile f;
  ASSERT_EQ(msg(yamlx::Decode("mode: [{plan: A, value: 12}, {plan: B, value: true}, {plan: C}]", f)), "");
  EXPECT_EQ(textAt(f.Mode, textRecord()), "12");
  Policy b = textRecord();
  b.PlanCode = "B";
  EXPECT_EQ(textAt(f.Mode, b), "true");
  b.PlanCode = "C";  // conditions and no value: a blank rule
  EXPECT_EQ(textAt(f.Mode, b), "");
  b.PlanCode = "D";
  EXPECT_EQ(textAt(f.Mode, b),
            "mode: no rule matches sex M, issue age 50, plan \"D\", uw class \"standard\", smoker \"nonsmoker\", "
            "cohort \"\"");
  EXPECT_EQ(msg(f.Mode.convert(0.5).error()), "takes no number from the in-force file");
  EXPECT_EQ(msg(f.Table.convert(0.5).error()), "takes no number from the in-force file");
}

TEST(TextInputs, TableReferencesStoreTheirOptionsAfterNulBytes) {
  struct Case {
    std::string form, ref, err;
  } cases[] = {
      {"{file: ' rates.csv ', between: step}", "rates.csv\0step"s, ""},
      {"rates.csv", "rates.csv", ""},
      {"{file: rates.csv, past_last_column: HOLD}", "rates.csv\0\0hold"s, ""},
      {"{file: rates.csv, past_last_row: hold}", "rates.csv\0\0\0hold"s, ""},
      {"{file: rates.csv, between: Step}", "", "between is step or interpolate, not \"Step\""},
      {"[{plan: A, value: {file: a.csv, between: interpolate}}]", "a.csv\0interpolate"s, ""},
      {"{from_inforce: band, codes: {A: {file: a.csv, between: step}, B: b.csv}, default: {file: c.csv}}",
       "a.csv\0step"s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    TextFile f;
    const std::string err = msg(yamlx::Decode("table: " + c.form, f));
    if (!c.err.empty()) {
      EXPECT_NE(err.find(c.err), std::string::npos) << err;
      continue;
    }
    ASSERT_EQ(err, "");
    base::Result<Resolved<TableRef>> r = f.Table.For(textRecord({{"band", "A"}}));
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)->ref, c.ref);
    EXPECT_EQ((*r)->Filename(), tableRefParts(c.ref).file);
  }
}

TEST(TextInputs, ATableOfReferencesGivesEachCellAsAFileAlone) {
  testkit::TempDir dir;
  dir.write("model/refs.csv", "plan,value\nA,mort_a.csv\nB,\n");
  const std::string base = dir.write("model/base.yaml", "");
  TextFile f;
  ASSERT_EQ(msg(yamlx::Decode("table: {from_table: refs.csv}", f)), "");
  EXPECT_TRUE(resolveTables(f, base).empty());
  EXPECT_TRUE(PendingTables(f).empty());
  EXPECT_EQ(textAt(f.Table, textRecord()), "mort_a.csv");
  EXPECT_EQ(tableRefParts(f.Table.For(textRecord()).value()->ref).between, "");
  Policy b = textRecord();
  b.PlanCode = "B";
  EXPECT_EQ(textAt(f.Table, b), "");
}

TEST(TextInputs, TablePathsCopyTheReferencesRuleForRule) {
  EXPECT_FALSE(tablePaths(nullptr).has_value());
  TextFile f;
  ASSERT_EQ(msg(yamlx::Decode("table: [{plan: A, value: {file: a.csv, past_last_row: hold}}, {value: b.csv}]", f)), "");
  f.Table.name = "premium.rate_table";
  std::optional<Varying<std::string>> texts = tablePaths(&f.Table);
  ASSERT_TRUE(texts.has_value());
  EXPECT_EQ(texts->Key(), "premium.rate_table");
  EXPECT_EQ(texts->Values(), (std::vector<std::string>{"a.csv\0\0\0hold"s, "b.csv"}));
  Policy b = textRecord();
  b.PlanCode = "B";
  EXPECT_EQ(textAt(*texts, textRecord()), "a.csv\0\0\0hold"s);
  EXPECT_EQ(textAt(*texts, b), "b.csv");
  EXPECT_FALSE(texts->IsFlat());
  EXPECT_EQ(texts->builtinNames(), std::vector<std::string>{"plan_code"});
}

TEST(TextInputs, PremiumModesAreChosenRuleByRule) {
  struct Case {
    std::string form, err;
    std::vector<std::string> modes;
  } cases[] = {
      {"' Monthly '", "", {"monthly"}},
      {"[{plan: A, value: Annual}, {value: single}]", "", {"annual", "single"}},
      {"12", "premium.mode \"12\" must be annual, semiannual, quarterly, monthly or single", {""}},
      {"[{plan: A, value: weekly}, {value: Quarterly}, {plan: B, value: 2}]",
       "rule 1: premium.mode \"weekly\" must be annual, semiannual, quarterly, monthly or single\n"
       "rule 3: premium.mode \"2\" must be annual, semiannual, quarterly, monthly or single",
       {"", "quarterly", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    TextFile f;
    ASSERT_EQ(msg(yamlx::Decode("mode: " + c.form, f)), "");
    auto [mode, err] = premiumModeOf(&f.Mode);
    EXPECT_EQ(msg(err), c.err);
    EXPECT_EQ(mode.Key(), "premium.mode");
    EXPECT_EQ(mode.Values(), c.modes);
  }
  // Not written (a null counts as not written): one rule of the empty text, which gives no mode.
  TextFile f;
  ASSERT_EQ(msg(yamlx::Decode("optional: null", f)), "");
  EXPECT_FALSE(f.Optional.has_value());
  auto [none, err] = premiumModeOf(f.Optional ? &*f.Optional : nullptr);
  EXPECT_EQ(msg(err), "");
  EXPECT_TRUE(none.IsFlat());
  EXPECT_EQ(textAt(none, textRecord()), "");
  EXPECT_FALSE(GivesMode(none));
  TextFile m;
  ASSERT_EQ(msg(yamlx::Decode("mode: monthly", m)), "");
  auto [monthly, err2] = premiumModeOf(&m.Mode);
  EXPECT_EQ(msg(err2), "");
  EXPECT_TRUE(GivesMode(monthly));
}

TEST(TextInputs, ResolutionFromSeveralThreadsGivesTheOneThreadResults) {
  TextFile f;
  ASSERT_EQ(msg(yamlx::Decode("mode:\n"
                              "  - {issue_age: [0, 30], value: young}\n"
                              "  - {band: {at_least: 5}, value: high}\n"
                              "  - {value: rest}\n",
                              f)),
            "");
  const Varying<std::string>& v = f.Mode;
  auto run = [&](int from, int to) {
    std::string all;
    for (int i = from; i < to; ++i) {
      Policy p = textRecord({{"band", std::to_string(i % 10)}});
      p.IssueAge = i % 90;
      all += **v.ForFrom(p, i % 240);
      all += ',';
    }
    return all;
  };
  const std::string one = run(0, 8000);
  std::vector<std::string> parts(8);
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < 8; ++t) workers.emplace_back([&, t] { parts[t] = run(t * 1000, (t + 1) * 1000); });
  }
  std::string joined;
  for (const std::string& p : parts) joined += p;
  EXPECT_EQ(joined, one);
}

}  // namespace
}  // namespace quorvelin::assumptions
