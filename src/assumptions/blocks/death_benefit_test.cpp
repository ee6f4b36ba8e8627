#include "assumptions/blocks/death_benefit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying_tables.h"
#include "assumptions/blocks/block_rules_test.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using ::testing::HasSubstr;
using testkit::HasMessage;
using testkit::IsOk;
using yamlx::testutil::msg;

TEST(DeathBenefitBuild, Refusals) {
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"", "give one of face_growth or face_by_policy_year"},
      {"{}", "give one of face_growth or face_by_policy_year"},
      {"face_growth: null", "give one of face_growth or face_by_policy_year"},
      // Nothing else of a block with both keys is looked at.
      {"{face_growth: {basis: x}, face_by_policy_year: [1, -1]}", "give face_growth or face_by_policy_year, not both"},
      {"face_by_policy_year: []", "face_by_policy_year: give the face multiple for each policy year"},
      {"face_by_policy_year: [1, 1, -1, -2]", "face_by_policy_year[2] = -1 must not be negative"},
      {"face_growth: {basis: bad, step: Weekly, to_policy_year: -1, max_multiple: -2}",
       "face_growth.basis \"bad\" must be compound or simple\n"
       "face_growth.step \"Weekly\" must be monthly or annual\n"
       "face_growth.to_policy_year = -1 must not be negative\n"
       "face_growth.max_multiple = -2 must not be negative"},
      {"face_growth: {max_multiple: .nan}", "face_growth.max_multiple = NaN must not be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(msg(ReadDeathBenefit(c.yaml).error()), c.want);
  }
  EXPECT_FALSE(ReadDeathBenefit("{face_growth: {}, face_by_policy_year: [1]}").has_value());
  // A refused word leaves its switch off.
  base::Outcome<std::shared_ptr<const DeathBenefitSpec>> bad = ReadDeathBenefit("face_growth: {basis: linear}");
  ASSERT_TRUE(bad.has_value());
  EXPECT_FALSE((*bad)->Simple);
  EXPECT_THAT(ReadDeathBenefit("face_growth: {to_policy_year: 12.5}").error(), testing::Not(IsOk()));
  EXPECT_THAT(ReadDeathBenefit("face_growth: {rate: 0.03}").error(), HasMessage(HasSubstr("unknown field \"rate\"")));
}

TEST(DeathBenefitBuild, SpecsAsWritten) {
  struct Case {
    const char* yaml;
    DeathBenefitSpec want;
  };
  const Case cases[] = {
      {"face_growth: {}", {}},  // compound, monthly, no end, no cap
      {"face_growth: {basis: ' Simple ', step: ANNUAL, to_policy_year: 10, max_multiple: 0.5}",
       {.Simple = true, .Annual = true, .ToPolicyYear = 10, .MaxMultiple = 0.5, .FaceByPolicyYear = {}}},
      {"face_growth: {basis: compound, step: monthly}", {}},
      {"face_by_policy_year: [1]", {.FaceByPolicyYear = {1}}},
      {"face_by_policy_year: [1, 1.5, 2]", {.FaceByPolicyYear = {1, 1.5, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    base::Outcome<std::shared_ptr<const DeathBenefitSpec>> got = ReadDeathBenefit(c.yaml);
    ASSERT_THAT(got.error(), IsOk());
    EXPECT_EQ((*got)->Simple, c.want.Simple);
    EXPECT_EQ((*got)->Annual, c.want.Annual);
    EXPECT_EQ((*got)->ToPolicyYear, c.want.ToPolicyYear);
    EXPECT_EQ((*got)->MaxMultiple, c.want.MaxMultiple);
    EXPECT_EQ((*got)->FaceByPolicyYear, c.want.FaceByPolicyYear);
  }
}

// The death-benefit block as the loader builds it.
struct deathBenefitBlock {
  using File = deathBenefitFile;
  using Built = DeathBenefitSpec;
  static constexpr std::string_view key = "death_benefit";
  static auto build(Varying<File> f) { return buildDeathBenefits(std::move(f)); }
};

class DeathBenefitRules : public testutil::BlockRules<deathBenefitBlock> {};

TEST_F(DeathBenefitRules, RuleErrorsAndFixedRules) {
  EXPECT_EQ(load("death_benefit: {face_growth: {}, face_by_policy_year: [-1]}\n"),
            "death_benefit: give face_growth or face_by_policy_year, not both");
  EXPECT_EQ(load("death_benefit:\n- {plan: A, value: {face_by_policy_year: [1]}}\n- {plan: B}\n"),
            "death_benefit: rule 2: give one of face_growth or face_by_policy_year");
  EXPECT_EQ(load("death_benefit:\n- {plan: A, from_inforce: face}\n"),
            "decode: rule 1: death_benefit takes from_inforce only for a number or a list by policy year; for text "
            "use codes (from_inforce with codes)");

  ASSERT_EQ(load("death_benefit:\n- {plan: A, value: {face_growth: {step: annual}}}\n"
                 "- value: {face_by_policy_year: [1]}\n"),
            "");
  base::Result<std::shared_ptr<const DeathBenefitSpec>> a1 = rules.SharedFor(policy("A"));
  base::Result<std::shared_ptr<const DeathBenefitSpec>> a2 = rules.SharedFor(policy("A", {{"g", "0.03"}}));
  base::Result<std::shared_ptr<const DeathBenefitSpec>> b = rules.SharedFor(policy("B"));
  ASSERT_TRUE(a1 && a2 && b);
  EXPECT_EQ(a1->get(), a2->get());  // one spec for every policy of the rule
  EXPECT_TRUE((*a1)->Annual);
  EXPECT_EQ((*b)->FaceByPolicyYear, (RepeatingVector{1}));
  EXPECT_TRUE(rules.attributeUses().empty());
}

TEST_F(DeathBenefitRules, LeavesReadFromInforce) {
  ASSERT_EQ(load("death_benefit:\n"
                 "  face_growth:\n"
                 "    to_policy_year: {from_inforce: g, apply: [{times: 2}]}\n"
                 "    max_multiple: {from_inforce: m, default: 3}\n"),
            "");
  struct Case {
    Policy p;
    int64_t years;
    double cap;
    const char* err;
  };
  const Case cases[] = {
      {policy("A", {{"g", "12"}, {"m", "1.5"}}), 24, 1.5, ""},
      {policy("A", {{"g", "12"}}), 24, 3, ""},
      {policy("A", {{"g", "12.5"}}), 25, 3, ""},  // whole once the operators are applied
      {policy("A", {{"g", "12.25"}}), 0, 0,
       "death_benefit: face_growth.to_policy_year: in-force attribute g = \"12.25\" is not a whole number"},
      {policy("A", {{"g", "1e30"}}), 0, 0,
       "death_benefit: face_growth.to_policy_year: in-force attribute g = \"1e30\" is not a whole number"},
      {policy("A"), 0, 0,
       "death_benefit: face_growth.to_policy_year: in-force attribute g is blank, and from_inforce has no default"},
      {policy("A", {{"g", "1"}, {"m", "-1"}}), 0, 0,
       "death_benefit: face_growth.to_policy_year read from in-force attribute g = 1, face_growth.max_multiple read "
       "from in-force attribute m = -1: face_growth.max_multiple = -1 must not be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p.String());
    base::Result<std::shared_ptr<const DeathBenefitSpec>> got = rules.SharedFor(c.p);
    if (*c.err != '\0') {
      EXPECT_THAT(got, HasMessage(c.err));
      continue;
    }
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ((*got)->ToPolicyYear, c.years);
    EXPECT_EQ((*got)->MaxMultiple, c.cap);
    EXPECT_NE(got->get(), &rules.rules->front().value);  // built for the policy
  }
  // The rule's own value stays as built around its placeholders.
  EXPECT_EQ(rules.rules->front().value.ToPolicyYear, 0);
  EXPECT_EQ(rules.rules->front().value.MaxMultiple, 3);

  std::vector<std::string> uses;
  for (const AttributeUse& u : rules.attributeUses())
    uses.push_back(base::Sprintf("%s %s %t", u.Key, u.Attribute, u.FromInforce));
  EXPECT_EQ(uses, (std::vector<std::string>{"death_benefit.face_growth.to_policy_year g true",
                                            "death_benefit.face_growth.max_multiple m true"}));
}

TEST_F(DeathBenefitRules, LeavesReadFromTablesAndRules) {
  write("model/ten.csv", "plan,value\nA,10\nB,10.5\n");
  write("model/faces.csv", "plan,policy_year,rate\nD,1,1\nD,2,1.5\n");
  ASSERT_EQ(load("death_benefit:\n"
                 "- plan: [A, B]\n"
                 "  value:\n"
                 "    face_growth:\n"
                 "      to_policy_year: {from_table: ten.csv}\n"
                 "      max_multiple: [{plan: A, value: 2}, {plan: B, value: 4}]\n"
                 "- plan: C\n"
                 "  value: {face_growth: {max_multiple: {from_table: ten.csv}}}\n"
                 "- plan: [D, E]\n"
                 "  value: {face_by_policy_year: {from_table: faces.csv}}\n"
                 "- value: {face_growth: {max_multiple: [{plan: A, value: 2}]}}\n"),
            "");
  base::Result<std::shared_ptr<const DeathBenefitSpec>> a = rules.SharedFor(policy("A"));
  ASSERT_THAT(a, IsOk());
  EXPECT_EQ((*a)->ToPolicyYear, 10);
  EXPECT_EQ((*a)->MaxMultiple, 2);
  EXPECT_THAT(rules.SharedFor(policy("B")),
              HasMessage("death_benefit: face_growth.to_policy_year: the table's value 10.5 is not a whole number"));
  // A number leaf whose table misses the policy keeps 0, what its blank means: no cap.
  base::Result<std::shared_ptr<const DeathBenefitSpec>> c = rules.SharedFor(policy("C"));
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ((*c)->MaxMultiple, 0);
  // The schedule's table: the policy's list, or, with no row, the empty list, which is refused.
  base::Result<std::shared_ptr<const DeathBenefitSpec>> d = rules.SharedFor(policy("D"));
  ASSERT_THAT(d, IsOk());
  EXPECT_EQ((*d)->FaceByPolicyYear, (RepeatingVector{1, 1.5}));
  EXPECT_THAT(rules.SharedFor(policy("E")),
              HasMessage(testing::EndsWith("faces.csv: face_by_policy_year: give the face multiple for each policy year")));
  // A rule list that matches no rule fails the policy behind the leaf key.
  EXPECT_THAT(rules.SharedFor(policy("F")),
              HasMessage(testing::StartsWith("death_benefit: face_growth.max_multiple: face_growth.max_multiple: no "
                                             "rule matches sex")));
}

TEST_F(DeathBenefitRules, TheTableOfAMaxMultipleTakesAFraction) {
  write("model/ten.csv", "plan,value\nB,10.5\n");
  ASSERT_EQ(load("death_benefit: {face_growth: {max_multiple: {from_table: ten.csv}}}\n"), "");
  base::Result<std::shared_ptr<const DeathBenefitSpec>> b = rules.SharedFor(policy("B"));
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ((*b)->MaxMultiple, 10.5);
  // A policy the table has no row for runs without a cap, and is counted among the table's misses.
  base::Result<std::shared_ptr<const DeathBenefitSpec>> c = rules.SharedFor(policy("C"));
  ASSERT_THAT(c, IsOk());
  EXPECT_EQ((*c)->MaxMultiple, 0);
  std::unique_ptr<TableMisses> misses = TableMisses::Of(rules.readTables());
  ASSERT_NE(misses, nullptr);
  EXPECT_FALSE(misses->Add("b1", policy("B")));
  EXPECT_TRUE(misses->Add("c1", policy("C")));
  EXPECT_EQ(misses->Notes().size(), 1u);
  EXPECT_THAT(load("death_benefit: {face_growth: {to_policy_year: {from_inforce: g, default: 1.5}}}\n"),
              HasSubstr("face_growth.to_policy_year: default 1.5 is not a whole number"));
  ASSERT_EQ(load("death_benefit: {face_growth: {to_policy_year: {from_inforce: g}}}\n"), "");
  EXPECT_THAT(rules.SharedFor(policy("A", {{"g", "12.5"}})),
              HasMessage("death_benefit: face_growth.to_policy_year: in-force attribute g = \"12.5\" is not a whole "
                         "number"));
}

TEST_F(DeathBenefitRules, PlacesThatTakeNoReadAreRefusedWhenTheFileIsRead) {
  const char* yamls[] = {
      "death_benefit: {face_by_policy_year: [{plan: A, value: 1}]}\n",
      "death_benefit: {face_growth: {basis: {from_inforce: b}}}\n",
      "death_benefit: {face_by_policy_year: {plan: A}}\n",
      "death_benefit: {from_table: db.csv}\n",
  };
  for (const char* yaml : yamls) {
    SCOPED_TRACE(yaml);
    EXPECT_THAT(load(yaml), testing::StartsWith(std::string_view(yaml).find("from_table: db") != std::string_view::npos
                                                    ? "tables: death_benefit: from_table takes a number"
                                                    : "decode: "));
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
