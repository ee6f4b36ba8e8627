#include "assumptions/table_ref.h"

#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::assumptions {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

// The value of key `v` in the one-line YAML text.
yamlx::NodePtr valueOf(std::string_view yaml) {
  base::Result<yamlx::NodePtr> root = yamlx::ParseText(yaml, "t.yaml");
  EXPECT_THAT(root, IsOk());
  return root ? (*root)->Values.at(0) : yamlx::Node::Null();
}

TEST(PastRulesTest, ReadTheWordInAnyCaseOrWordTheChoice) {
  struct Case {
    const char* yaml;
    bool column;  // past_last_column, else past_last_row
    const char* want;
    const char* err;
  };
  const Case cases[] = {
      {"v: HOLD", false, "hold", ""},
      {"v: ' hold '", false, "hold", ""},
      {"v: hold", true, "hold", ""},
      {"v: ' Continue_By_Attained_Age'", true, "continue_by_attained_age", ""},
      {"v: continue_by_attained_age", false, "", R"(past_last_row "continue_by_attained_age" must be hold)"},
      {"v: wrap", true, "", R"(past_last_column "wrap" must be hold or continue_by_attained_age)"},
      {"v: 0x1F", false, "", R"(past_last_row "31" must be hold)"},
      {"v: 1.50", true, "", R"(past_last_column "1.5" must be hold or continue_by_attained_age)"},
      {"v: [hold]", false, "", R"(past_last_row "[hold]" must be hold)"},
      {"v: {a: 1}", false, "", R"(past_last_row "map[a:1]" must be hold)"},
      {"v:", false, "", R"(past_last_row "<nil>" must be hold)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    yamlx::NodePtr v = valueOf(c.yaml);
    base::Result<std::string> got = c.column ? pastColumnRule(v.get()) : pastRowRule(v.get());
    if (*c.err != '\0') {
      EXPECT_THAT(got, HasMessage(c.err));
    } else {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(PastRulesTest, AnAbsentValueIsNoRule) {
  EXPECT_EQ(pastRowRule(nullptr).value(), "");
  EXPECT_EQ(pastColumnRule(nullptr).value(), "");
}

}  // namespace
}  // namespace quorvelin::assumptions
