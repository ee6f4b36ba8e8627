#include "assumptions/mortality/improvement_rules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "assumptions/mortality/prudent_estimate.h"
#include "assumptions/varying/varying_tables.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/decode.h"

namespace quorvelin::assumptions {
namespace {

using testing::HasSubstr;
using testkit::HasMessage;
using testkit::IsOk;

struct improvementHolder {
  Varying<improvementFile> Improvement;
  template <class V>
  void visitFields(V&& v) {
    v("improvement", Improvement);
  }
};
struct improvementBasis {
  improvementHolder Mortality;
  template <class V>
  void visitFields(V&& v) {
    v("mortality", Mortality);
  }
};

// The decoded input, its tables read relative to `path`.
base::Result<Varying<improvementFile>> improvementInput(std::string_view yaml, std::string_view path = "basis.yaml") {
  improvementBasis b;
  QV_TRY(yamlx::Decode(yaml, b));
  std::vector<base::Error> errs = resolveTables(b, path);
  if (!errs.empty()) return base::Join(std::move(errs));
  return b.Mortality.Improvement.Named("mortality.improvement");
}

Policy withAttr(std::string name, std::string value, Sex sex = Sex::Male) {
  Policy p;
  p.Sex = sex;
  p.Attrs = std::make_shared<const AttrMap>(AttrMap{{std::move(name), std::move(value)}});
  return p;
}

TEST(ImprovementRulesTest, LeafReadFromTheInforceFile) {
  base::Result<Varying<improvementFile>> in =
      improvementInput("mortality:\n  improvement:\n    rate: {from_inforce: imp, default: 0.005}\n    base_year: 2015\n");
  ASSERT_THAT(in, IsOk());
  ASSERT_EQ(in->rules->size(), 1u);
  EXPECT_EQ(in->Values().at(0).Rate, 0.005);
  EXPECT_FALSE(in->IsFlat());
  EXPECT_EQ(in->attributeUses(), (std::vector<AttributeUse>{{"mortality.improvement.rate", "imp", true, false, "", ""}}));

  auto [built, err] = convertImprovement(*in, "basis.yaml");
  ASSERT_FALSE(err) << err.Message();
  EXPECT_DOUBLE_EQ((*built.For(withAttr("imp", "0.02")))->Factor(60, 2016, 2016), 0.98);
  // A blank cell takes the default, without operators.
  EXPECT_DOUBLE_EQ((*built.For(withAttr("imp", " ")))->Rate, 0.005);
  EXPECT_THAT(built.For(withAttr("imp", "abc")), HasMessage(HasSubstr("is not a number")));
  EXPECT_THAT(built.For(withAttr("imp", "NaN")), HasMessage(HasSubstr("is not a finite number")));
  // A read value the builder refuses names the policy's reads.
  EXPECT_THAT(built.For(withAttr("imp", "3")), HasMessage(HasSubstr("rate must be between -1 and 1")));
}

TEST(ImprovementRulesTest, BuildErrorsByRule) {
  base::Result<Varying<improvementFile>> one = improvementInput("mortality:\n  improvement: {rate: 2}\n");
  ASSERT_THAT(one, IsOk());
  EXPECT_THAT(convertImprovement(*one, "basis.yaml").second, HasMessage("rate must be between -1 and 1"));
  base::Result<Varying<improvementFile>> two = improvementInput(
      "mortality:\n  improvement:\n    - {sex: M, value: {rate: 0.01}}\n    - {value: {rate: 2}}\n");
  ASSERT_THAT(two, IsOk());
  auto [built, err] = convertImprovement(*two, "basis.yaml");
  EXPECT_THAT(err, HasMessage("rule 2: rate must be between -1 and 1"));
  EXPECT_DOUBLE_EQ((*built.For(Policy{}))->Factor(50, 2025, 2025), std::pow(0.99, 10));
  EXPECT_EQ(built.rules->back().value.Rate, 2);  // a failed block keeps what was built of it

  auto [zero, none] = convertImprovement(defaultImprovementInput().Named("mortality.improvement"), "basis.yaml");
  ASSERT_FALSE(none);
  EXPECT_TRUE(zero.IsFlat());
  EXPECT_TRUE((*zero.For(Policy{}))->IsZero());
  EXPECT_EQ((*zero.For(Policy{}))->BaseYear, 2015);
  EXPECT_TRUE(zero.builtinUses().empty());
  EXPECT_TRUE(zero.attributeUses().empty());

  // The prudent estimate takes the one flat improvement, or every rule's.
  mortalityToward t;
  t.improveFrom(zero);
  ASSERT_TRUE(t.improvement.has_value());
  t.improveFrom(built);
  EXPECT_EQ(t.varying.size(), 2u);
}

TEST(ImprovementRulesTest, ScalesAreReadOnceAndSexDistinctScalesAreListed) {
  testkit::TempDir d;
  d.write("lob/f.csv", "sex,attained_age,rate\nF,60,0.02\n");
  const std::string basis = d.path("lob/basis.yaml");
  base::Result<Varying<improvementFile>> in = improvementInput(
      "mortality:\n  improvement:\n    - {issue_age: [0, 40], value: {scale: f.csv}}\n"
      "    - {value: {scale: ./f.csv, base_year: 2010}}\n",
      basis);
  ASSERT_THAT(in, IsOk());
  auto [built, err] = convertImprovement(*in, basis);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(built.builtinUses(), (std::vector<AttributeUse>{{"mortality.improvement", "issue_age", false, false, "", ""},
                                                            {"improvement scale", "sex", false, false, "", ""}}));
  // A male policy is unimproved; a female one reads the female rates.
  Policy p;
  p.IssueAge = 30;
  EXPECT_TRUE((*built.For(p))->ForSex(Sex::Male).IsZero());
  EXPECT_DOUBLE_EQ((*built.For(p))->ForSex(Sex::Female).Factor(60, 2016, 2016), 0.98);

  // Two rules naming one unreadable scale: the failure is reported once.
  base::Result<Varying<improvementFile>> bad = improvementInput(
      "mortality:\n  improvement:\n    - {sex: F, value: {scale: nope.csv}}\n    - {value: {scale: nope.csv}}\n",
      basis);
  ASSERT_THAT(bad, IsOk());
  const base::Error e = convertImprovement(*bad, basis).second;
  EXPECT_THAT(e, HasMessage(testing::StartsWith("rule 1: scale: ")));
  EXPECT_EQ(base::Unjoin(e).size(), 1u);
}

TEST(ImprovementRulesTest, RefusedForms) {
  EXPECT_THAT(improvementInput("mortality:\n  improvement: {from_table: nowhere.csv}\n"),
              HasMessage(HasSubstr("from_table takes a number, a text or a list by policy year; this key's value is "
                                   "none of them")));
  EXPECT_THAT(improvementInput("mortality:\n  improvement: {from_inforce: imp}\n"),
              HasMessage(HasSubstr("takes from_inforce only for a number or a list by policy year")));
  EXPECT_THAT(improvementInput("mortality:\n  improvement:\n    base_year: {from_inforce: y, default: 2015.5}\n"),
              HasMessage(HasSubstr("base_year: default 2015.5 is not a whole number")));
  EXPECT_THAT(improvementInput("mortality:\n  improvement: 0.01\n"), HasMessage(testing::_));
}

}  // namespace
}  // namespace quorvelin::assumptions
