#include "yamlx/text/emit.h"

#include <gtest/gtest.h>

namespace quorvelin::yamlx {
namespace {

TEST(EmitText, PlainOnlyWhenItReadsBackTheSame) {
  struct Case {
    const char* text;
    bool flow;
    const char* want;
  } cases[] = {
      {"annual", false, "annual"},
      {"cso_2017.csv", false, "cso_2017.csv"},
      {"two words", false, "two words"},
      {"", false, "\"\""},
      {"null", false, "\"null\""},
      {"~", false, "\"~\""},
      {"true", false, "\"true\""},
      {"no", false, "\"no\""},
      {"Off", false, "\"Off\""},
      {"1.0", false, "\"1.0\""},
      {"0x1F", false, "\"0x1F\""},
      {"1_000", false, "\"1_000\""},
      {"2024-01-31", false, "\"2024-01-31\""},
      {"-5", false, "\"-5\""},
      {".inf", false, "\".inf\""},
      {"a: b", false, "\"a: b\""},
      {"a #b", false, "\"a #b\""},
      {"a#b", false, "a#b"},
      {"- x", false, "\"- x\""},
      {"*x", false, "\"*x\""},
      {" lead", false, "\" lead\""},
      {"line\nbreak", false, "\"line\\u000abreak\""},
      {"a, b", false, "a, b"},
      {"a, b", true, "\"a, b\""},
      {"[x]", false, "\"[x]\""},
      {"a:b", true, "\"a:b\""},
      {"ends:", false, "\"ends:\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EmitText(c.text, c.flow), c.want);
  }
  EXPECT_EQ(EmitKey("no"), "no");
  EXPECT_EQ(EmitKey("2024"), "2024");
  EXPECT_EQ(EmitKey("a: b"), "\"a: b\"");
  EXPECT_EQ(EmitKey("<<"), "\"<<\"");
}

}  // namespace
}  // namespace quorvelin::yamlx
