#include "yamlx/sequence_patch.h"

#include <gtest/gtest.h>

#include "yamlx/node.h"

namespace quorvelin::yamlx {
namespace {

// Every result must load again as a model file.
void expectLoads(const std::string& text) {
  auto tree = ParseText(text, "patched.yaml");
  EXPECT_TRUE(tree.has_value()) << text << "\n" << (tree ? "" : tree.error().Message());
}

const char* const entities =
    "# Entities of the group\n"
    "entities:\n"
    "  # the parent\n"
    "  - name: parent\n"
    "    country: US  # home\n"
    "\n"
    "  # the reinsurer\n"
    "  - name: re\n"
    "    country: BM\n"
    "other: 1  # stays\n";

TEST(PatchNamedSequence, Cases) {
  struct Case {
    const char* name;
    const char* source;
    const char* regenerated;
    const char* want;
  } cases[] = {
      {"same values give the same bytes", entities,
       "entities:\n- name: parent\n  country: US\n- name: re\n  country: BM\nother: 1\n", entities},
      {"re-ordered items keep their comments", entities,
       "entities:\n  - name: re\n    country: BM\n  - name: parent\n    country: US\nother: 1\n",
       "# Entities of the group\n"
       "entities:\n"
       "  # the parent\n"
       "\n"
       "  # the reinsurer\n"
       "  - name: re\n"
       "    country: BM\n"
       "  - name: parent\n"
       "    country: US  # home\n"
       "other: 1  # stays\n"},
      {"one value changed in an item", entities,
       "entities:\n  - name: parent\n    country: CA\n  - name: re\n    country: BM\nother: 1\n",
       "# Entities of the group\nentities:\n  # the parent\n  - name: parent\n    country: CA  # home\n\n"
       "  # the reinsurer\n  - name: re\n    country: BM\nother: 1  # stays\n"},
      {"a name changed in place keeps the item's comments", entities,
       "entities:\n  - name: holding\n    country: US\n  - name: re\n    country: BM\nother: 1\n",
       "# Entities of the group\nentities:\n  # the parent\n  - name: holding\n    country: US  # home\n\n"
       "  # the reinsurer\n  - name: re\n    country: BM\nother: 1  # stays\n"},
      {"a new item at the list's column", entities,
       "entities:\n- name: parent\n  country: US\n- name: re\n  country: BM\n- name: new\n  country: UK\n"
       "  notes:\n    - one\nother: 1\n",
       "# Entities of the group\nentities:\n  # the parent\n  - name: parent\n    country: US  # home\n\n"
       "  # the reinsurer\n  - name: re\n    country: BM\n  - name: new\n    country: UK\n    notes:\n"
       "      - one\nother: 1  # stays\n"},
      {"a key added to an item", "blocks:\n  - name: a  # first\n    share: 1\n",
       "blocks:\n  - name: a\n    share: 1\n    entity: parent\n",
       "blocks:\n  - name: a  # first\n    share: 1\n    entity: parent\n"},
      {"the first key of an item removed", "blocks:\n  - name: a\n    share: 1\n", "blocks:\n  - share: 1\n",
       "blocks:\n  - \n    share: 1\n"},
      {"emptied list", "x: 0\nsegments:\n  - name: a\n  - name: b\n# foot\n", "segments: []\n",
       "x: 0\nsegments:\n  []\n# foot\n"},
      {"emptied list at its key's column", "segments:\n- name: a\ny: 1\n", "segments: []\n",
       "segments:\n  []\ny: 1\n"},
      {"inline list", "segments: [a, b, c]  # x\n", "segments: [c, a]\n", "segments: [ c, a]  # x\n"},
      {"inline list item added", "segments: [a, b]\n", "segments: [a, b, 'c d']\n",
       "segments: [a, b, c d]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string key = std::string(c.regenerated).substr(0, std::string(c.regenerated).find(':'));
    auto out = PatchNamedSequence(c.source, c.regenerated, key);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(*out, c.want);
    expectLoads(*out);
  }
}

TEST(PatchNamedSequence, CarriageReturnsStay) {
  std::string src =
      "# group\r\nentities:\r\n  # the parent\r\n  - name: parent\r\n    country: US\r\n"
      "  # re\r\n  - name: re\r\n    country: BM\r\nother: 1\r\n";
  auto out = PatchNamedSequence(
      src, "entities:\n  - name: re\n    country: BM\n  - name: parent\n    country: US\n  - name: new\nother: 1\n",
      "entities");
  ASSERT_TRUE(out.has_value()) << out.error().Message();
  EXPECT_EQ(*out,
            "# group\r\nentities:\r\n  # the parent\r\n  # re\r\n  - name: re\r\n    country: BM\r\n"
            "  - name: parent\r\n    country: US\r\n  - name: new\r\nother: 1\r\n");
  expectLoads(*out);
}

TEST(PatchNamedSequence, Refusals) {
  struct Case {
    const char* source;
    const char* regenerated;
    const char* want;
  } cases[] = {
      {"a: 1\n", "entities: []\n", "missing sequence entities"},
      {"entities: []\n", "a: 1\n", "missing sequence entities"},
      {"- 1\n", "entities: []\n", "expected YAML map"},
      {"a: 1\n---\nb: 2\n", "entities: []\n", "expected one YAML document"},
      {"", "entities: []\n", "expected one YAML document"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto out = PatchNamedSequence(c.source, c.regenerated, "entities");
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Message(), c.want);
  }
  EXPECT_FALSE(PatchNamedSequence("entities: [\n", "entities: []\n", "entities").has_value());
}

TEST(PatchSourceValues, Cases) {
  struct Case {
    const char* name;
    const char* source;
    const char* regenerated;
    const char* want;
  } cases[] = {
      {"same values", "# c\na: 1.0  # one\nb: 'x'\n", "a: 1.00\nb: x\n", "# c\na: 1.0  # one\nb: 'x'\n"},
      {"one value", "# c\na: 1  # one\nb:\n  c: 2 # two\n", "a: 1\nb:\n  c: 3\n",
       "# c\na: 1  # one\nb:\n  c: 3 # two\n"},
      {"entry removed", "a: 1\n# about b\nb:\n  - 1\nc: 3\n", "a: 1\nc: 3\n", "a: 1\n# about b\nc: 3\n"},
      {"key added in flow style", "a:\n  x: 1\nb: 2\n", "a:\n  x: 1\n  y:\n    - 1\n    - n\nb: 2\n",
       "a:\n  x: 1\n  y: [1, \"n\"]\nb: 2\n"},
      {"key added at the end without a line break", "a: 1", "a: 1\nb: {c: 2}\n", "a: 1\nb: {c: 2}\n"},
      {"null given a value", "a:\nb: 1\n", "a: 5\nb: 1\n", "a: 5\nb: 1\n"},
      {"inline map entries", "p: {a: 1, b: 2, c: 3}  # keep\n", "p: {a: 1, c: 4, d: 5}\n",
       "p: {a: 1, c: 4, d: 5}  # keep\n"},
      {"inline map emptied", "p: {a: 1, b: 2}\n", "p: {}\n", "p: {}\n"},
      {"scalar becomes a map", "p: 1  # was one\n", "p:\n  q: 2\n", "p: {q: 2}  # was one\n"},
      {"block scalar replaced", "t: |\n  old\n  text\nu: 1\n", "t: new\nu: 1\n", "t: new\nu: 1\n"},
      {"carriage returns", "a: 1\r\nb: 2\r\n", "a: 1\nb: 3\nc: 4\n", "a: 1\r\nb: 3\r\nc: 4\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = PatchSourceValues(c.source, c.regenerated);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(*out, c.want);
    expectLoads(*out);
  }
}

TEST(PreserveListComments, Cases) {
  struct Case {
    const char* name;
    const char* source;
    const char* regenerated;
    const char* want;
  } cases[] = {
      {"identical texts", "a: 1  # c\n", "a: 1  # c\n", "a: 1  # c\n"},
      {"items matched by name",
       "# head\nentities:\n  # the parent\n  - name: parent  # top\n    country: US\n  # the re\n  - name: re\n",
       "entities:\n- name: re\n- name: parent\n  country: CA\n- name: new\n",
       "# head\nentities:\n  # the re\n  - name: re\n  # the parent\n  - name: parent  # top\n    country: CA\n"
       "  - name: new\n"},
      {"comments of a gone item go under the list", "l:\n  - a  # first\n  # about b\n  - b\nz: 1\n",
       "l: [a]\nz: 1\n", "l:\n  - a  # first\n  # about b\nz: 1\n"},
      {"an entry's comments follow its key", "# about a\na: 1  # one\nb:\n  c: 2  # two\n",
       "b: {c: 3}\na: 2\n", "b:\n  c: 3  # two\n# about a\na: 2  # one\n"},
      {"comments of a gone key go to the last entry", "a: 1\n# about b\nb: 2  # two\n", "a: 1\n",
       "a: 1\n# about b\n# two\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = PreserveListComments(c.source, c.regenerated);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(*out, c.want);
    expectLoads(*out);
  }
}

TEST(PreserveListComments, Refusals) {
  auto out = PreserveListComments("entities:\n  - name: a\n  - name: b\n", "entities:\n  - name: a\n");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "removing structure items is not supported: retain the item and edit its assignment");
  EXPECT_EQ(PreserveListComments("a: 1\n---\nb: 2\n", "a: 1\n").error().Message(), "expected one YAML document");
  EXPECT_EQ(PreserveListComments("a: 1\n", "").error().Message(), "expected one YAML document");
  // Unnamed items may go: their comments stay under the list.
  auto unnamed = PreserveListComments("l:\n  - x: 1  # one\n  - x: 2\n", "l:\n  - x: 2\n");
  ASSERT_TRUE(unnamed.has_value()) << unnamed.error().Message();
}

}  // namespace
}  // namespace quorvelin::yamlx
