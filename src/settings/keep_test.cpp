#include "settings/keep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/io.h"
#include "layout/field_errors.h"
#include "layout/reader.h"
#include "testkit/byte_source.h"
#include "testkit/matchers.h"
#include "yamlx/errors.h"
#include "yamlx/open.h"

namespace quorvelin::projection {
namespace {

using testkit::HasMessage;

// The layout of the keep fixture: four fields, the face in thousands (so a
// face that is no number fails to convert), and a status attribute whose
// blank reads "active".
const std::string keepLayoutText =
    "name: keep\nfile: {type: delimited, header: true}\nfields:\n"
    "  id: {column: id}\n  plan_code: {column: plan}\n  face: {column: face, scale: 1000}\n"
    "  policy_count: {column: count}\n"
    "attributes:\n  status: {column: status, default: active}\n";

InforceLayout keepLayout() {
  base::Result<InforceLayout> l = ParseInforceLayout(keepLayoutText, "keep.yaml");
  if (!l) throw base::InternalError(l.error().Message());
  return *l;
}

std::vector<KeepRule> rulesOf(std::string_view yaml) {
  base::Result<std::vector<KeepRule>> r = ParseKeepRecords(yaml);
  if (!r) throw base::InternalError(r.error().Message());
  return *r;
}

TEST(KeepRules, ParseProblemsAreWordedWithTheirRule) {
  struct Case {
    const char* yaml;
    const char* message;
  };
  const Case cases[] = {
      {"- {field: issue_age, between: [70, 30]}", "line: keep_records[0].between: low 70 is above high 30"},
      {"- {field: issue_age, between: [70]}", "line: keep_records[0].between: give [low, high]"},
      // A bound that is not finite would decide every row the same way.
      {"- {field: face, above: .nan}", "line: keep_records[0].above = NaN is not a finite number"},
      {"- {field: face, at_most: -.inf}", "line: keep_records[0].at_most = -Inf is not a finite number"},
      {"- {field: age, between: [.nan, 1]}", "line: keep_records[0].between = NaN is not a finite number"},
      {"- {field: face, above: 1, below: 5}", "line: keep_records[0]: give one test, not above and below"},
      {"- {field: face}",
       "line: keep_records[0]: give one test (in, not_in, above, at_least, below, at_most, between, blank)"},
      {"- {field: plan_code, not_in: [A], left_out: [B]}", "line: keep_records[0]: left_out is allowed only with in"},
      {"- {field: plan_code, in: [A, B], left_out: [B]}", "line: keep_records[0]: B is in both in and left_out"},
      {"- {field: plan_code, in: [A, ~], left_out: ['']}", "line: keep_records[0]: (blank) is in both in and left_out"},
      {"- {field: '  ', in: [A]}", "missing required key \"line: keep_records[0].field\""},
      {"- {field: plan_code, in: [[a, b]]}", "line: keep_records[0].in: [a b] is not a value (give text or a number)"},
      {"- {field: plan_code, blank: true}\n- {field: face, blank: true, above: 3}",
       "line: keep_records[1]: give one test, not above and blank"},
      // Every problem of every rule, one per line.
      {"- {field: a}\n- {field: b, between: [2, 1]}",
       "line: keep_records[0]: give one test (in, not_in, above, at_least, below, at_most, between, blank)\n"
       "line: keep_records[1].between: low 2 is above high 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_THAT(ParseKeepRecords(c.yaml), HasMessage(c.message));
  }
  base::Result<std::vector<KeepRule>> missing = ParseKeepRecords("- {in: [A]}");
  ASSERT_FALSE(missing);
  EXPECT_NE(base::As<yamlx::MissingError>(missing.error()), nullptr);

  base::Result<std::vector<KeepRule>> unknown = ParseKeepRecords("- {field: face, abovee: 1}");
  EXPECT_THAT(unknown, HasMessage(::testing::StartsWith("keep_records: ")));
  EXPECT_THAT(unknown, HasMessage(::testing::HasSubstr("abovee")));

  base::Result<std::vector<KeepRule>> none = ParseKeepRecords("");
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_TRUE(none->empty());
}

TEST(KeepRules, TextsAndValuesAsWritten) {
  struct Case {
    const char* yaml;
    const char* text;
  };
  const Case cases[] = {
      {"- {field: plan_code, not_in: [A, '']}", "plan_code not in A, (blank)"},
      {"- {field: plan_code, not_in: [A, ~]}", "plan_code not in A, (blank)"},
      {"- {field: face, above: 1000000}", "face above 1e+06"},
      {"- {field: face, at_least: 0.5}", "face at least 0.5"},
      {"- {field: face, at_most: 250000}", "face at most 250000"},
      {"- {field: issue_age, between: [30, 70]}", "issue_age between 30 and 70"},
      {"- {field: status, blank: true}", "status is blank"},
      {"- {field: status, blank: false}", "status is not blank"},
      // Scalars compare in their shortest plain form; bounds print with %v.
      {"- {field: plan_code, in: [1.0, 2.50, true, 0x1F, 1e6, '1.0']}", "plan_code in 1, 2.5, true, 31, 1000000, 1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    std::vector<KeepRule> rules = rulesOf(c.yaml);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].String(), c.text);
  }
  EXPECT_EQ(KeepRulesText(rulesOf("- {field: plan_code, in: [A], left_out: [B]}\n- {field: face, above: 10}")),
            "plan_code in A; face above 10");
}

TEST(KeepRules, TestDecidesKeepsAndRefusals) {
  struct Case {
    const char* yaml;
    const char* value;
    int want;             // 1 keep, 0 leave out, -1 error
    const char* message;  // of an error
  };
  const char* inAB = "- {field: plan_code, in: [A, B], left_out: [C]}";
  const char* above = "- {field: face, above: 100000}";
  const Case cases[] = {
      {inAB, "A", 1, ""},
      {inAB, "B", 1, ""},
      {inAB, "C", 0, ""},
      {inAB, "D", -1, "keep_records of line L1: plan_code value D is in neither in nor left_out; decide it"},
      {inAB, "", -1, "keep_records of line L1: plan_code value (blank) is in neither in nor left_out; decide it"},
      {inAB, "a", -1, "keep_records of line L1: plan_code value a is in neither in nor left_out; decide it"},
      {"- {field: plan_code, in: [A]}", "B", -1,
       "keep_records of line L1: plan_code value B is in neither in nor left_out; decide it"},
      {"- {field: plan_code, in: [1.0], left_out: [2]}", "1.0", -1,
       "keep_records of line L1: plan_code value 1.0 is in neither in nor left_out; decide it"},
      {"- {field: plan_code, in: [1.0], left_out: [2]}", "1", 1, ""},
      {"- {field: plan_code, not_in: [X]}", "", 1, ""},
      {"- {field: plan_code, not_in: [X]}", "X", 0, ""},
      {"- {field: plan_code, not_in: [X]}", "x", 1, ""},
      {above, "100001", 1, ""},
      {above, "100000", 0, ""},
      {above, "abc", -1,
       "keep_records of line L1: face \"abc\" is not a number, and the rule \"face above 100000\" tests a number"},
      {above, "Inf", -1,
       "keep_records of line L1: face \"Inf\" is not a finite number, and the rule \"face above 100000\" tests a "
       "number"},
      {above, "", -1, "keep_records of line L1: face is blank, and the rule \"face above 100000\" tests a number"},
      {above, " 200000", -1,
       "keep_records of line L1: face \" 200000\" is not a number, and the rule \"face above 100000\" tests a number"},
      {"- {field: face, at_least: 100000}", "100000", 1, ""},
      {"- {field: face, below: 5}", "5", 0, ""},
      {"- {field: face, at_most: 5}", "5", 1, ""},
      {"- {field: issue_age, between: [30, 70]}", "30", 1, ""},
      {"- {field: issue_age, between: [30, 70]}", "70", 1, ""},
      {"- {field: issue_age, between: [30, 70]}", "70.5", 0, ""},
      {"- {field: status, blank: true}", "", 1, ""},
      {"- {field: status, blank: true}", "x", 0, ""},
      {"- {field: status, blank: false}", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.yaml) + " on \"" + c.value + "\"");
    const KeepRule rule = rulesOf(c.yaml).at(0);
    base::Result<bool> got = rule.test("L1", c.value);
    if (c.want < 0) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.message);
      const layout::FieldError* fe = base::As<layout::FieldError>(got.error());
      ASSERT_NE(fe, nullptr);
      EXPECT_EQ(fe->Fields, std::vector<std::string>{rule.Field});
    } else {
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_EQ(*got, c.want == 1);
    }
  }
}

TEST(KeepRules, KeeperReadsTheFixtureAndTalliesIt) {
  const InforceLayout layout = keepLayout();
  base::Result<keeper> k = newKeeper("L1",
                                     rulesOf("- {field: plan_code, in: [A, B], left_out: [C]}\n"
                                             "- {field: status, in: [active], left_out: [lapsed]}\n"
                                             "- {field: face, at_least: 0}\n"),
                                     layout);
  ASSERT_TRUE(k) << k.error().Message();
  EXPECT_EQ(k->field, (std::vector<int>{f::plan_code, -1, f::face}));

  base::Result<std::string> data = yamlx::ReadFile(QV_TESTDATA "/keep_inforce.csv");
  ASSERT_TRUE(data) << data.error().Message();
  base::Result<std::unique_ptr<layout::Reader>> r =
      layout::NewReaderWithOptions(testkit::SourceOf(*data), layout.Shared(), false, false);
  ASSERT_TRUE(r) << r.error().Message();
  layout::Reader& reader = **r;
  reader.Keep = [&](const layout::Row& row) { return k->keep(row); };
  std::vector<std::string> accepted;
  reader.Accept = [&](const layout::Row& row) -> base::Error {
    accepted.push_back(row.Fields[f::id]);
    return {};
  };
  std::vector<layout::Rejection> rejected;
  reader.Reject = [&](const layout::Rejection& bad) { rejected.push_back(bad); };
  for (;;) {
    base::Error err = reader.Next();
    if (base::Is(err, base::ErrEOF())) break;
    ASSERT_FALSE(err) << err.Message();
  }

  // P1 reads its blank status as active; P6's face did not convert, so it is
  // passed on and rejected for that, not for a rule.
  EXPECT_EQ(accepted, (std::vector<std::string>{"P1", "P7"}));
  ASSERT_EQ(rejected.size(), 3u);
  EXPECT_EQ(rejected[0].Reason, "keep_records of line L1: plan_code value D is in neither in nor left_out; decide it");
  EXPECT_EQ(rejected[0].Fields, std::vector<std::string>{"plan_code"});
  EXPECT_EQ(rejected[1].Reason,
            "keep_records of line L1: plan_code value (blank) is in neither in nor left_out; decide it");
  EXPECT_EQ(rejected[2].Reason, "face: \"x\" is not a number");
  EXPECT_EQ(reader.Stats().LeftOut, 2);

  const KeepTally& t = k->tally;
  EXPECT_EQ(t.Read, 7);
  EXPECT_EQ(t.Kept, 3);  // P1, P6 (passed on), P7
  EXPECT_EQ(t.Undecided, 2);
  EXPECT_EQ(t.LeftOut, (std::vector<int64_t>{1, 1, 0}));  // P3 by the plan rule, P2 by the status rule
  EXPECT_EQ(t.Fields, (std::vector<std::string>{"face", "policy_count"}));
  EXPECT_EQ(t.num, (std::vector<int>{f::face, f::policy_count}));
  EXPECT_EQ(t.File, (std::vector<double>{471500, 9}));
  EXPECT_EQ(t.KeptTotals, (std::vector<double>{101000, 4}));
}

TEST(KeepRules, RulesOnFieldsTheLayoutLacksFailTheLineFirst) {
  base::Result<keeper> k = newKeeper("L1",
                                     rulesOf("- {field: cohort, in: [X], left_out: [Y]}\n"
                                             "- {field: plan_code, not_in: [Z]}\n"
                                             "- {field: region, blank: true}\n"),
                                     keepLayout());
  EXPECT_THAT(k, HasMessage("line L1: keep_records: field cohort is not in layout keep; declare it as an attribute\n"
                            "line L1: keep_records: field region is not in layout keep; declare it as an attribute"));
  base::Result<keepPreview> p = KeepPreview(testkit::SourceOf("id,plan,face,count,status\nP1,A,1,1,\n"), keepLayout(),
                                            "L1", rulesOf("- {field: cohort, blank: true}"), 0);
  EXPECT_THAT(p, HasMessage(::testing::HasSubstr("field cohort is not in layout keep")));
}

TEST(KeepRules, PreviewStopsAtItsMaximum) {
  std::string data = "id,plan,face,count,status\n";
  for (int i = 1; i <= 250; ++i) data += "P" + std::to_string(i) + (i % 5 == 0 ? ",Q," : ",A,") + "10,1,\n";
  const std::vector<KeepRule> rules = rulesOf("- {field: plan_code, in: [A], left_out: [B]}");

  base::Result<keepPreview> capped = KeepPreview(testkit::SourceOf(data), keepLayout(), "L1", rules, 100);
  ASSERT_TRUE(capped) << capped.error().Message();
  EXPECT_EQ(capped->tally.Read, 100);
  EXPECT_TRUE(capped->more);
  EXPECT_EQ(capped->tally.Undecided, 20);  // Q is in neither list: counted, not fatal
  EXPECT_EQ(capped->tally.Kept, 80);
  EXPECT_EQ(capped->tally.File, (std::vector<double>{1000000, 100}));

  base::Result<keepPreview> all = KeepPreview(testkit::SourceOf(data), keepLayout(), "L1", rules, 0);
  ASSERT_TRUE(all) << all.error().Message();
  EXPECT_EQ(all->tally.Read, 250);
  EXPECT_FALSE(all->more);

  base::Result<keepPreview> exact = KeepPreview(testkit::SourceOf(data), keepLayout(), "L1", rules, 250);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->tally.Read, 250);
  EXPECT_FALSE(exact->more);
}

}  // namespace
}  // namespace quorvelin::projection
