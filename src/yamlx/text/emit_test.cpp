#include "yamlx/text/emit.h"

#include <gtest/gtest.h>

#include "base/strconv.h"
#include "yamlx/node.h"
#include "yamlx/numbers.h"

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
      {"inf", false, "\"inf\""},
      {"+Inf", false, "\"+Inf\""},
      {"nan", false, "\"nan\""},
      {"Infinity", false, "\"Infinity\""},
      {"infinite", false, "infinite"},
      {"... ..", false, "\"... ..\""},
      {"---", false, "\"---\""},
      {"...x", false, "...x"},
      {"a\u2028b", false, "\"a\\u2028b\""},
      {"a\u2029b", false, "\"a\\u2029b\""},
      {"a\u0085b", false, "\"a\\u0085b\""},
      {"a\u0080b", false, "\"a\\u0080b\""},
      {"a\uFFFEb", false, "\"a\\ufffeb\""},
      {"a\uFEFFb", false, "\"a\\ufeffb\""},
      {"caf\u00e9 \u20ac", false, "caf\u00e9 \u20ac"},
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

// Whatever the emitter writes reads back through the parser as the same text:
// as a value, in a flow list and as a key at the start of a line. What goes
// out plain is no number to the number reader either (not even a non-finite
// one, which the loader refuses).
TEST(EmitText, ReadsBackTheSameText) {
  const char* texts[] = {
      "annual", "", "null", "no", "1.0", "0x1F", "-5", ".inf", "inf", "+Inf", "-inf", "nan", "NaN", "Infinity",
      "0x1p-2", "1_000", "a: b", "a #b", "- x", "? x", "... ..", "...", "--- x", "---", "a\u2028b", "a\u2029b",
      "\u2028", "a\u0085b", "a\u0080b", "a\u009fb", "a\uFFFEb", "a\uFFFFb", "\uFEFFa", "tab\there", "cr\rlf\n",
      "quote \" and \\", "'single'", "a, b", "[x]", "{y}", "a:b", "#c", "&a", "*a", "!t", "|", ">", "%x", "@x",
      "`x", " lead", "trail ", "ends:", "\x7f", "line\nbreak",
  };
  for (const char* t : texts) {
    const std::string text = t;
    SCOPED_TRACE(base::Quote(text));
    for (bool flow : {false, true}) {
      std::string out = EmitText(text, flow);
      std::string doc = flow ? "k: [" + out + "]\n" : "k: " + out + "\n";
      base::Result<NodePtr> tree = ParseText(doc, "e.yaml");
      ASSERT_TRUE(tree.has_value()) << doc << tree.error().Message();
      const Node* v = (*tree)->Get("k");
      ASSERT_NE(v, nullptr);
      if (flow) {
        ASSERT_EQ(v->Items.size(), 1u) << doc;
        v = v->Items[0].get();
      }
      EXPECT_TRUE(v->Kind == ScalarNode && v->IsStr) << doc;
      EXPECT_EQ(v->Str, text) << doc;
      if (!out.starts_with('"')) {
        EXPECT_FALSE(ParseFinite(text).has_value() || isNumberText(text)) << doc;
      }
    }
    std::string key = EmitKey(text);
    base::Result<NodePtr> tree = ParseText(key + ": 1\n", "e.yaml");
    ASSERT_TRUE(tree.has_value()) << key << tree.error().Message();
    ASSERT_EQ((*tree)->Keys.size(), 1u) << key;
    EXPECT_EQ((*tree)->Keys[0], text) << key;
  }
}

}  // namespace
}  // namespace quorvelin::yamlx
