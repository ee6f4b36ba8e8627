#include "assumptions/blocks/endowment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying_tables.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using yamlx::testutil::msg;

Policy planPolicy(std::string plan) {
  Policy p;
  p.IssueAge = 40;
  p.PlanCode = std::move(plan);
  return p;
}

TEST(EndowmentRead, DefaultsWithoutTheKey) {
  for (const char* yaml : {"", "endowment: {}", "endowment: {face_after_survival_benefit: null}"}) {
    SCOPED_TRACE(yaml);
    base::Outcome<Endowment> e = ReadEndowment(yaml);
    ASSERT_THAT(e.error(), IsOk());
    EXPECT_EQ(e->FaceAfterSurvival, "unchanged");
    EXPECT_EQ(e->DeathBenefit, "face");
    base::Result<PolicyEndowment> pe = e->For(planPolicy("A"));
    ASSERT_THAT(pe, IsOk());
    EXPECT_EQ(pe->MaturityPct, 1);
    EXPECT_TRUE(pe->SurvivalBenefits->empty());
    EXPECT_FALSE(pe->Reduced);
    EXPECT_FALSE(pe->NoDeathBenefit);
  }
  EXPECT_THAT(ReadEndowment("endowment: {maturity: 1}").error(), HasMessage(testing::HasSubstr("unknown field")));
  EXPECT_THAT(ReadEndowment("other: 1").error(), HasMessage(testing::HasSubstr("unknown field")));
}

TEST(EndowmentRead, WordsAndSchedule) {
  base::Outcome<Endowment> e = ReadEndowment(
      "endowment:\n"
      "  maturity_pct_of_face: 0.5\n"
      "  face_after_survival_benefit: ' Reduced '\n"
      "  death_benefit: NONE\n"
      "  survival_benefits: [{policy_year: 5, pct_of_face: 0.2}, {policy_year: 10, pct_of_face: 0.3}]\n");
  ASSERT_THAT(e.error(), IsOk());
  EXPECT_EQ(e->FaceAfterSurvival, "reduced");
  EXPECT_EQ(e->DeathBenefit, "none");
  base::Result<PolicyEndowment> pe = e->For(planPolicy("A"));
  ASSERT_THAT(pe, IsOk());
  EXPECT_EQ(pe->MaturityPct, 0.5);
  EXPECT_TRUE(pe->Reduced);
  EXPECT_TRUE(pe->NoDeathBenefit);
  EXPECT_EQ(*pe->SurvivalBenefits, (std::vector<SurvivalBenefit>{{5, 0.2}, {10, 0.3}}));
  // The schedule is the rule's own list, the same at every month.
  EXPECT_EQ(pe->SurvivalBenefits.get(), &e->SurvivalBenefits.rules->front().value);
  EXPECT_EQ(e->SurvivalBenefits.SharedFor(planPolicy("A"), 600).value().get(), pe->SurvivalBenefits.get());
}

TEST(EndowmentBuild, Refusals) {
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"{maturity_pct_of_face: -0.5, face_after_survival_benefit: '', death_benefit: cash}",
       "endowment.maturity_pct_of_face = -0.5 must not be negative\n"
       "endowment.face_after_survival_benefit \"\" must be unchanged or reduced\n"
       "endowment.death_benefit \"cash\" must be face or none"},
      {"{maturity_pct_of_face: [{plan: A, value: -1}, {value: 1}]}",
       "endowment.maturity_pct_of_face = -1 must not be negative"},
      {"{face_after_survival_benefit: reduced, survival_benefits: [{policy_year: 5, pct_of_face: 0.6}, "
       "{policy_year: 10, pct_of_face: 0.5}]}",
       "endowment.survival_benefits: the survival benefits add up to 1.1 of the face; with "
       "face_after_survival_benefit: reduced they must add up to at most 1"},
      {"{survival_benefits: [{policy_year: 5, pct_of_face: 0.1}, {policy_year: 5, pct_of_face: 0.1}]}",
       "endowment.survival_benefits: [1]: policy_year 5 must be after the one before (5): list them in increasing "
       "policy years"},
      {"{survival_benefits: [{policy_year: 10, pct_of_face: 0.1}, {policy_year: 5, pct_of_face: 0.1}, "
       "{policy_year: 7, pct_of_face: 0.1}]}",
       "endowment.survival_benefits: [1]: policy_year 5 must be after the one before (10): list them in increasing "
       "policy years"},
      {"{survival_benefits: [{policy_year: 0, pct_of_face: -0.1}, {pct_of_face: 0.1}, {policy_year: 3, "
       "pct_of_face: .nan}]}",
       "endowment.survival_benefits: [0]: policy_year = 0 must be at least 1\n"
       "[0]: pct_of_face = -0.1 must not be negative\n"
       "[1]: give policy_year and pct_of_face\n"
       "[2]: pct_of_face = NaN must not be negative"},
      {"{survival_benefits: [{plan: A, value: [{policy_year: 2, pct_of_face: -1}]}, {value: []}]}",
       "endowment.survival_benefits: rule 1: [0]: pct_of_face = -1 must not be negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(msg(ReadEndowment(std::string("endowment: ") + c.yaml).error()), c.want);
  }
  // Unchanged, the same schedule loads; a reduced total of exactly 1 plus the tolerance passes.
  EXPECT_THAT(ReadEndowment("endowment: {survival_benefits: [{policy_year: 5, pct_of_face: 0.6}, "
                            "{policy_year: 10, pct_of_face: 0.5}]}")
                  .error(),
              IsOk());
  EXPECT_THAT(buildSurvivalBenefits({{.PolicyYear = 1, .PctOfFace = 1.000000000001}}, true).error(), IsOk());
  EXPECT_THAT(buildSurvivalBenefits({{.PolicyYear = 1, .PctOfFace = 1.0000000000011}}, true).error(),
              testing::Not(IsOk()));
}

TEST(EndowmentBuild, SharesAboveOneWarnOnceThroughTheSink) {
  endowmentFile f;
  ASSERT_THAT(yamlx::Decode("survival_benefits:\n"
                            "- {plan: A, value: [{policy_year: 1, pct_of_face: 1.5}]}\n"
                            "- {value: [{policy_year: 1, pct_of_face: 1.5}, {policy_year: 2, pct_of_face: 1}]}\n",
                            f),
              IsOk());
  scenarioSource src;
  src.warn("%s", "earlier");
  base::Outcome<Endowment> e = f.build(&src);
  ASSERT_THAT(e.error(), IsOk());
  EXPECT_EQ(src.Warnings, (std::vector<std::string>{
                              "earlier",
                              "endowment.survival_benefits[0]: pct_of_face 1.5 is above 1 of the face (a 5% "
                              "benefit is 0.05)"}));
  EXPECT_THAT(f.build(nullptr).error(), IsOk());
}

TEST(EndowmentResolve, RulesAndFailures) {
  endowmentFile f;
  ASSERT_THAT(yamlx::Decode("maturity_pct_of_face: [{plan: A, value: 0.5}]\n"
                            "survival_benefits: [{plan: B, value: [{policy_year: 3, pct_of_face: 0.1}]}]\n",
                            f),
              IsOk());
  base::Outcome<Endowment> e = f.build(nullptr);
  ASSERT_THAT(e.error(), IsOk());
  EXPECT_THAT(e->For(planPolicy("C")),
              HasMessage(testing::MatchesRegex("endowment.maturity_pct_of_face: no rule matches .*\n"
                                               "endowment.survival_benefits: no rule matches .*")));
  EXPECT_THAT(e->For(planPolicy("A")), HasMessage(testing::StartsWith("endowment.survival_benefits: no rule")));

  // A list whose first item has no policy_year is a rule list: pct_of_face is then a condition.
  endowmentFile rules;
  ASSERT_THAT(yamlx::Decode("survival_benefits: [{pct_of_face: 0.05}]\n", rules), IsOk());
  ASSERT_TRUE(rules.SurvivalBenefits && rules.SurvivalBenefits->rules);
  EXPECT_FALSE(rules.SurvivalBenefits->IsFlat());
  // A plain schedule is one match-all rule without a name or a path.
  endowmentFile plain;
  ASSERT_THAT(yamlx::Decode("survival_benefits: [{policy_year: 2, pct_of_face: 0.05}]\n", plain), IsOk());
  EXPECT_TRUE(plain.SurvivalBenefits->IsFlat());
  EXPECT_EQ(plain.SurvivalBenefits->path, "");
  EXPECT_EQ(plain.SurvivalBenefits->name, "");
}

// The liability file's endowment key alone.
struct endowmentHolder {
  std::optional<endowmentFile> endowment;
  template <class V>
  void visitFields(V&& v) {
    v("endowment", endowment);
  }
};

class SurvivalTables : public testkit::TempDirTest {};

// Tables and operators of the schedule reach the loader's walks: refused,
// never passed over as if the schedule were empty.
TEST_F(SurvivalTables, TablesAndOperatorsAreRefused) {
  write("model/sb.csv", "plan,value\nA,0.1\n");
  struct Case {
    const char* yaml;
    const char* want;
  };
  const Case cases[] = {
      {"endowment: {survival_benefits: {from_table: sb.csv}}\n",
       "endowment.survival_benefits: from_table takes a number, a text or a list by policy year; this key's value "
       "is none of them"},
      {"endowment:\n  survival_benefits:\n  - {plan: A, from_table: sb.csv}\n  - {value: []}\n",
       "endowment.survival_benefits rule 1: from_table takes a number, a text or a list by policy year; this key's "
       "value is none of them\n"
       "endowment.survival_benefits rule 1: the table sb.csv was not read"},
      {"endowment: {survival_benefits: {times: 1.1}}\n",
       "endowment.survival_benefits: {times: 1.1} has nothing to apply to (the base does not set it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const std::string path = write("model/basis.yaml", c.yaml);
    endowmentHolder h;
    ASSERT_THAT(yamlx::Decode(c.yaml, h), IsOk());
    std::vector<base::Error> errs = resolveTables(h, path);
    for (base::Error& e : PendingTables(h)) errs.push_back(std::move(e));
    for (const base::Error& e : unusedOperators(h).errors) errs.push_back(e);
    EXPECT_EQ(msg(base::Join(errs)), c.want);
  }
}

}  // namespace
}  // namespace quorvelin::assumptions
