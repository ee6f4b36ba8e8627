#include "yamlx/text/syntax.h"

#include <gtest/gtest.h>

namespace quorvelin::yamlx {
namespace {

SynDoc parse(std::string_view text) {
  auto d = ParseSyntax(text);
  EXPECT_TRUE(d.has_value()) << text << (d ? "" : d.error().Message());
  return d ? std::move(*d) : SynDoc{};
}

// Printing a tree keeps its comments where they were and its values.
TEST(PrintSyntax, KeepsCommentsAndValues) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"# head\n\n# about a\na: 1  # one\nb:\n  c: 'x'\n# tail\n",
       "# head\n\n# about a\na: 1  # one\nb:\n  c: 'x'\n# tail\n"},
      {"items:\n  # first\n  - name: a  # the a\n    share: 1\n  - name: b\n",
       "items:\n  # first\n  - name: a  # the a\n    share: 1\n  - name: b\n"},
      {"a: {x: 1, y: [1, 2]}\nb: !!str 5\nc: &k v\nd: *k\n", "a: {x: 1, y: [1, 2]}\nb: !!str 5\nc: &k v\nd: *k\n"},
      {"t: |\n  line one\n  line two\nu: >-\n  folded\n  text\n", "t: |\n  line one\n  line two\nu: \"folded text\"\n"},
      {"a:\n- 1\n-\n- - x\n  - y\n", "a:\n  - 1\n  -\n  -\n    - x\n    - y\n"},
      {"a: \"two\n  lines\"\n", "a: \"two lines\"\n"},
      {"k: |  # header comment\n  x\n", "k: |  # header comment\n  x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SynDoc d = parse(c.text);
    std::string out = PrintSyntax(d);
    EXPECT_EQ(out, c.want);
    SynDoc again = parse(out);
    EXPECT_TRUE(plainEqual(d.root(), again.root()));
  }
}

TEST(PlainEqual, CoreSchemaValues) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"x: 1.0", "x: 1.00", true},
      {"x: a", "x: \"a\"", true},
      {"x: 1", "x: 1.0", false},
      {"x: 1", "x: \"1\"", false},
      {"x: 0x1F", "x: 31", true},
      {"x: ~", "x:", true},
      {"x: True", "x: true", true},
      {"{a: 1, b: 2}", "b: 2\na: 1", true},
      {"a: [1, 2]", "a: [2, 1]", false},
      {"b: &m {x: 1}\nc:\n  <<: *m\n  y: 2", "b: {x: 1}\nc: {x: 1, y: 2}", true},
      {"a: !!str 5", "a: '5'", true},
      {"a: -0.0", "a: 0.0", true},
      {"a: |\n  t\n", "a: \"t\\n\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    SynDoc a = parse(c.a), b = parse(c.b);
    EXPECT_EQ(plainEqual(a.root(), b.root()), c.equal);
  }
}

TEST(FlowText, OneLine) {
  SynDoc d = parse("a:\n  name: x, y\n  n: 0.050\n  t: 'yes'\n  l:\n    - 1\n    - null\n  e:\n");
  EXPECT_EQ(flowText(*d.root(), d.text), "{a: {name: \"x, y\", \"n\": 0.050, t: \"yes\", l: [1, null], e: null}}");
}

TEST(Spans, BytesOfEachNode) {
  SynDoc d = parse("a: 'q''x'  # c\nb:\n  - 1\n  - x\nc: {k: v}\nd: |\n  t\n\ne: plain  \n");
  const SynNode& r = *d.root();
  auto span = [&](const char* key) { return std::string(r.entry(key)->value->text(d.text)); };
  EXPECT_EQ(span("a"), "'q''x'");
  EXPECT_EQ(span("b"), "- 1\n  - x");
  EXPECT_EQ(span("c"), "{k: v}");
  EXPECT_EQ(span("d"), "|\n  t");
  EXPECT_EQ(span("e"), "plain");
  EXPECT_EQ(r.entry("a")->line, "# c");
}

}  // namespace
}  // namespace quorvelin::yamlx
