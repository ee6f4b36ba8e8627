#include "assumptions/varying/fieldrules.h"

#include <gtest/gtest.h>

#include "testkit/temp_dir.h"
#include "yamlx/test_helpers.h"

namespace quorvelin::assumptions {
namespace {

using yamlx::testutil::msg;

class FieldRulesTest : public testkit::TempDirTest {
 protected:
  // The rules written at `band:` of a small layout file.
  base::Result<FieldRules> rules(std::string_view yaml, bool text) {
    const std::string base = write("model/layout.yaml", "band: " + std::string(yaml) + "\n");
    base::Result<yamlx::NodePtr> root = yamlx::ParseText("band: " + std::string(yaml), base);
    if (!root) return root.error();
    return NewFieldRules(*(*root)->Get("band"), "band", base, text);
  }
  static Policy planned(std::string plan) {
    Policy p;
    p.PlanCode = std::move(plan);
    p.IssueAge = 40;
    return p;
  }
  static std::string text(const FieldRules& f, const Policy& p) {
    base::Result<std::string> t = f.Text(p);
    return t ? *t : "error: " + t.error().Message();
  }
};

TEST_F(FieldRulesTest, NumbersReadAsCellsAndUnmatchedRecordsAreBlank) {
  base::Result<FieldRules> f =
      rules("[{plan: A, value: 1000000}, {plan: B, value: 0.1}, {plan: C, value: 0.00001}, {plan: D, value: 150000}]",
            false);
  ASSERT_TRUE(f) << msg(f.error());
  EXPECT_EQ(text(*f, planned("A")), "1e+06");
  EXPECT_EQ(text(*f, planned("B")), "0.1");
  EXPECT_EQ(text(*f, planned("C")), "1e-05");
  EXPECT_EQ(text(*f, planned("D")), "150000");
  EXPECT_EQ(text(*f, planned("Z")), "");  // no rule: blank, not an error
  EXPECT_EQ(f->num.Key(), "fields.band");

  base::Result<FieldRules> t = rules("[{zone: [n], value: north}, {from_inforce: x}]", true);
  EXPECT_TRUE(msg(t.error()).ends_with(
      "rule 2: fields.band takes from_inforce only for a number or a list by policy year; for text use codes "
      "(from_inforce with codes)"))
      << msg(t.error());
  t = rules("[{zone: [n], value: north}, {value: other}]", true);
  ASSERT_TRUE(t) << msg(t.error());
  EXPECT_EQ(t->Attributes(), std::vector<std::string>{"zone"});
  Policy north = planned("A");
  north.Attrs = MakeAttrs({{"zone", "n"}});
  EXPECT_EQ(text(*t, north), "north");
}

TEST_F(FieldRulesTest, Refusals) {
  EXPECT_EQ(msg(rules("~", false).error()), "fields.band: give rules or a table");
  EXPECT_EQ(msg(rules("{from_table: missing.csv}", false).error()).substr(0, 22), "fields.band: the file ");
  write("model/bands.csv", "plan,value\nA,1\n");
  base::Result<FieldRules> f = rules("{from_table: bands.csv}", false);
  ASSERT_TRUE(f) << msg(f.error());
  EXPECT_EQ(text(*f, planned("A")), "1");
}

}  // namespace
}  // namespace quorvelin::assumptions
