#include "assumptions/blocks/cash_value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying_tables.h"
#include "assumptions/blocks/block_rules_test.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/numbers.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using ::testing::HasSubstr;
using testkit::HasMessage;
using testkit::IsOk;

using yamlx::testutil::msg;

TEST(CashValueBuild, RefusalsOneBlockAtATime) {
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"", "give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of"},
      {"{}", "give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of"},
      {"nonforfeiture_minimum: null", "give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of"},
      // Which kind was meant is the one question: the missing shares are not reported.
      {"{least_of: [{}], pct_of_face: {}}", "give one kind of cash value in each, not [pct_of_face least_of]"},
      {"greatest_of: []", "greatest_of: give at least one cash value to combine"},
      {"least_of: [{pct_of_face: {}}, {nonforfeiture_minimum: {}}, {}]",
       "least_of: 1: pct_of_face: give by_policy_year, the share of face by policy year\n"
       "3: give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of"},
      {"pct_of_face: {by_policy_year: [0.1, -0.2, -0.3]}", "pct_of_face: by_policy_year[1] = -0.2 must not be negative"},
      {"pct_of_face: {by_policy_year: [0.1, .nan]}", "pct_of_face: by_policy_year[1] = NaN must not be negative"},
      {"pct_of_face: {interpolate: true}", "pct_of_face: give by_policy_year, the share of face by policy year"},
      {"greatest_of:\n- nonforfeiture_minimum: {}\n- least_of:\n  - pct_of_face: {by_policy_year: [0.1]}\n  - greatest_of: []\n",
       "greatest_of: 2: least_of: 2: greatest_of: give at least one cash value to combine"},
      {"greatest_of:\n- nonforfeiture_minimum: {}\n- {pct_of_face: {}, nonforfeiture_minimum: {}}\n",
       "greatest_of: 2: give one kind of cash value in each, not [nonforfeiture_minimum pct_of_face]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    base::Outcome<std::shared_ptr<const CashValueSpec>> got = ReadCashValue(c.yaml);
    EXPECT_EQ(msg(got.error()), c.want);
  }
}

TEST(CashValueBuild, NoNodeForNoKindOrSeveralAndANodeBesideItsOwnError) {
  EXPECT_FALSE(ReadCashValue("{}").has_value());
  EXPECT_FALSE(ReadCashValue("{pct_of_face: {by_policy_year: [0.1]}, least_of: [{}]}").has_value());
  // A member that names no kind keeps its place as an absent member.
  base::Outcome<std::shared_ptr<const CashValueSpec>> group =
      ReadCashValue("least_of: [{nonforfeiture_minimum: {}}, {}]");
  ASSERT_TRUE(group.has_value());
  ASSERT_EQ((*group)->Of.size(), 2u);
  EXPECT_NE((*group)->Of[0], nullptr);
  EXPECT_EQ((*group)->Of[1], nullptr);
}

TEST(CashValueBuild, ATreeAsWritten) {
  base::Outcome<std::shared_ptr<const CashValueSpec>> got = ReadCashValue(
      "greatest_of:\n"
      "- nonforfeiture_minimum: {}\n"
      "- least_of:\n"
      "  - pct_of_face: {label: schedule, by_policy_year: [0, 0.35], interpolate: true}\n"
      "  - nonforfeiture_minimum: {label: floor}\n");
  ASSERT_THAT(got.error(), IsOk());
  const CashValueSpec& top = **got;
  EXPECT_EQ(top.Kind, "greatest_of");
  EXPECT_EQ(top.Label, "");
  ASSERT_EQ(top.Of.size(), 2u);
  EXPECT_EQ(top.Of[0]->Kind, "nonforfeiture_minimum");
  EXPECT_EQ(top.Of[0]->Label, "");
  const CashValueSpec& least = *top.Of[1];
  EXPECT_EQ(least.Kind, "least_of");
  ASSERT_EQ(least.Of.size(), 2u);
  EXPECT_EQ(least.Of[0]->Kind, "pct_of_face");
  EXPECT_EQ(least.Of[0]->Label, "schedule");
  EXPECT_EQ(least.Of[0]->ByPolicyYear, (RepeatingVector{0, 0.35}));
  EXPECT_TRUE(least.Of[0]->Interpolate);
  EXPECT_EQ(least.Of[1]->Label, "floor");
  EXPECT_TRUE(least.Of[1]->ByPolicyYear.empty());
}

// Groups nest to any depth the decoder takes; past its limit the text is
// refused rather than walked.
TEST(CashValueBuild, DeepNesting) {
  auto nested = [](int levels) {
    std::string yaml;
    for (int i = 0; i < levels; ++i) yaml += "{least_of: [";
    yaml += "{pct_of_face: {}}";
    for (int i = 0; i < levels; ++i) yaml += "]}";
    return yaml;
  };
  base::Outcome<std::shared_ptr<const CashValueSpec>> deep = ReadCashValue(nested(60));
  std::string want;
  for (int i = 0; i < 60; ++i) want += "least_of: 1: ";
  EXPECT_EQ(msg(deep.error()), want + "pct_of_face: give by_policy_year, the share of face by policy year");
  EXPECT_THAT(ReadCashValue(nested(150)).error(), HasMessage(HasSubstr("nested more than 200 levels deep")));
  EXPECT_THAT(ReadCashValue(nested(5000)).error(), HasMessage(HasSubstr("over the limit")));
}

TEST(CashValueBuild, DecodingIsStrict) {
  EXPECT_THAT(ReadCashValue("pct_of_face: {by_policy_yr: [0.1]}").error(),
              HasMessage(HasSubstr("unknown field \"by_policy_yr\"")));
  // A read has no place in the block the pages send, nor inside a group's member.
  EXPECT_THAT(ReadCashValue("pct_of_face: {by_policy_year: {from_inforce: cv}}").error(), testing::Not(IsOk()));
  EXPECT_THAT(ReadCashValue("least_of: [{pct_of_face: {by_policy_year: {from_inforce: cv}}}]").error(),
              testing::Not(IsOk()));
}

// The cash-value block as the loader builds it.
struct cashValueBlock {
  using File = cashValueFile;
  using Built = CashValueSpec;
  static constexpr std::string_view key = "cash_values";
  static auto build(Varying<File> f) { return buildCashValues(std::move(f)); }
};

class CashValueRules : public testutil::BlockRules<cashValueBlock> {
 protected:
  std::string failFor(const Policy& p) {
    base::Result<std::shared_ptr<const CashValueSpec>> got = rules.SharedFor(p);
    return got ? "(resolved)" : got.error().Message();
  }
};

TEST_F(CashValueRules, RuleErrorsCarryTheirPositionOnlyAmongSeveral) {
  EXPECT_EQ(load("cash_values: {}\n"),
            "cash_values: give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of");
  EXPECT_EQ(load("cash_values:\n"
                 "- {plan: A, value: {nonforfeiture_minimum: {}}}\n"
                 "- {plan: B, value: {pct_of_face: {by_policy_year: [0.2]}}}\n"
                 "- {plan: C}\n"),
            "cash_values: rule 3: give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of");
  EXPECT_EQ(load("cash_values:\n- {plan: A}\n"),
            "cash_values: give one of nonforfeiture_minimum, pct_of_face, greatest_of or least_of");
}

TEST_F(CashValueRules, ReadsOnlyAtTheTopOfAValue) {
  const char* yamls[] = {
      "cash_values: {least_of: [{pct_of_face: {by_policy_year: {from_inforce: cv}}}]}\n",
      "cash_values: {pct_of_face: {by_policy_year: [{plan: A, value: 0.1}]}}\n",
      "cash_values: {pct_of_face: {by_policy_year: {plan: A}}}\n",
      "cash_values: {pct_of_face: {label: {from_inforce: cv}}}\n",
  };
  for (const char* yaml : yamls) {
    SCOPED_TRACE(yaml);
    EXPECT_THAT(load(yaml), testing::StartsWith("decode: "));
  }
}

TEST_F(CashValueRules, AFixedRuleHandsEveryPolicyItsOwnSpec) {
  ASSERT_EQ(load("cash_values:\n"
                 "- {plan: A, value: {pct_of_face: {by_policy_year: [0.2]}}}\n"
                 "- value: {nonforfeiture_minimum: {}}\n"),
            "");
  base::Result<std::shared_ptr<const CashValueSpec>> a1 = rules.SharedFor(policy("A"));
  base::Result<std::shared_ptr<const CashValueSpec>> a2 = rules.SharedFor(policy("A", {{"x", "1"}}));
  base::Result<std::shared_ptr<const CashValueSpec>> b = rules.SharedFor(policy("B"));
  ASSERT_TRUE(a1 && a2 && b);
  EXPECT_EQ(a1->get(), a2->get());
  EXPECT_EQ(a1->get(), &rules.rules->front().value);
  EXPECT_EQ((*b)->Kind, "nonforfeiture_minimum");
  EXPECT_TRUE(rules.attributeUses().empty());  // no condition on an attribute, no read
  EXPECT_EQ(rules.builtinNames(), (std::vector<std::string>{"plan_code"}));
}

TEST_F(CashValueRules, SharesReadFromInforce) {
  ASSERT_EQ(load("cash_values:\n"
                 "- {plan: A, value: {pct_of_face: {by_policy_year: {from_inforce: cv}}}}\n"
                 "- value: {pct_of_face: {by_policy_year: {from_inforce: cv, default: 0.25, apply: [{times: 2}]}}}\n"),
            "");  // rule 1's shares are known only per policy: its placeholder is not refused
  struct Case {
    Policy p;
    std::vector<double> shares;
    const char* err;
  };
  const Case cases[] = {
      {policy("A", {{"cv", " 0.3 "}}), {0.3}, ""},
      {policy("B", {{"cv", "0.3"}}), {0.6}, ""},
      {policy("B", {{"cv", ""}}), {0.25}, ""},  // a default is not scaled
      {policy("B"), {0.25}, ""},
      {policy("A", {{"cv", ""}}), {},
       "cash_values: pct_of_face.by_policy_year: in-force attribute cv is blank, and from_inforce has no default"},
      {policy("A", {{"cv", "lots"}}), {},
       "cash_values: pct_of_face.by_policy_year: in-force attribute cv = \"lots\" is not a number"},
      {policy("A", {{"cv", "-0.1"}}), {},
       "cash_values: pct_of_face.by_policy_year read from in-force attribute cv = -0.1: pct_of_face: "
       "by_policy_year[0] = -0.1 must not be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p.String());
    base::Result<std::shared_ptr<const CashValueSpec>> got = rules.SharedFor(c.p);
    if (*c.err != '\0') {
      EXPECT_THAT(got, HasMessage(c.err));
      continue;
    }
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ((*got)->ByPolicyYear, RepeatingVector(c.shares));
  }
  // The uses name the leaf under the input.
  std::vector<AttributeUse> uses = rules.attributeUses();
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].Key, "cash_values.pct_of_face.by_policy_year");
  EXPECT_EQ(uses[0].Attribute, "cv");
  EXPECT_TRUE(uses[0].FromInforce);
}

TEST_F(CashValueRules, SharesFromATableThatMissesThePolicy) {
  write("model/cv.csv", "plan,policy_year,rate\nA,1,0.1\nA,2,0.2\n");
  ASSERT_EQ(load("cash_values: {pct_of_face: {by_policy_year: {from_table: cv.csv}}}\n"), "");
  base::Result<std::shared_ptr<const CashValueSpec>> a = rules.SharedFor(policy("A"));
  ASSERT_THAT(a, IsOk());
  EXPECT_EQ((*a)->ByPolicyYear, (RepeatingVector{0.1, 0.2}));
  // No row: the leaf keeps its empty list, and the policy fails on the missing shares.
  EXPECT_THAT(failFor(policy("B")),
              testing::AllOf(testing::StartsWith("cash_values: pct_of_face.by_policy_year from table "),
                             testing::EndsWith("cv.csv: pct_of_face: give by_policy_year, the share of face by "
                                               "policy year")));
}

TEST_F(CashValueRules, ALeafRuleBuildsForEachPolicyAndNeverChangesTheRule) {
  ASSERT_EQ(load("cash_values: {pct_of_face: {label: x, by_policy_year: {from_inforce: cv, default: 0}}}\n"), "");
  const CashValueSpec& fixed = rules.rules->front().value;
  std::atomic<int> wrong = 0;
  std::vector<std::jthread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const double share = 0.01 * ((t + i) % 50);
        base::Result<std::shared_ptr<const CashValueSpec>> got =
            rules.SharedFor(policy("A", {{"cv", yamlx::FormatNumber(share)}}));
        if (!got || got->get() == &fixed || (*got)->ByPolicyYear != RepeatingVector{share} ||
            (*got)->Label != "x")
          ++wrong;
      }
    });
  }
  workers.clear();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(fixed.ByPolicyYear, (RepeatingVector{0}));
}

}  // namespace
}  // namespace quorvelin::assumptions
