#include "yamlx/text/syntax.h"

#include <gtest/gtest.h>

#include "testkit/aliasing_texts.h"
#include "yamlx/text/patch.h"
#include "yamlx/text/sequence_patch.h"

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
      // An empty key in {...} stays empty (as "null" it would read as that text).
      {"{a,?}", "{a: null, ? : null}\n"},
      // U+FEFF opening a line would be dropped as a byte-order mark.
      {" \ufeff", "\"\\ufeff\"\n"},
      {"\ufeffa: \ufeffb\nc: 1\n", "a: \"\\ufeffb\"\nc: 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SynDoc d = parse(c.text);
    std::string out = PrintSyntax(d);
    EXPECT_EQ(out, c.want);
    SynDoc again = parse(out);
    Expansion work;
    EXPECT_EQ(plainEqual(d.root(), again.root(), work), true);
  }
}

// Texts the printer once got wrong: each printed text must read as the same
// values and hold the same comments, each a comment of its own.
TEST(PrintSyntax, SameValuesSameComments) {
  const char* texts[] = {
      "a: \"x\\n\\u0080y\"\n",           // a C1 control in a text printed as a literal block
      "a: \"x\\ny\\u2028z\\n\"\n",        // a line separator there
      "? \n: 1\n",                           // an empty key
      "? !!str\n: 1\n",                      // a key that is only a tag
      "? &k\n: 1\nb: *k\n",                  // or only an anchor
      "a:\n  ? \n  : 1\n",                   // an empty key below the top
      "# head\n5  # five\n# tail\n",         // comments of a scalar top node
      "# only a comment\n",                   // of an empty document
      "{}  # empty\n# below\n",               // of an empty map
      "- # x\n  a: 1  # y\n",                 // two comments on an item's first key
      "a: {x: 1,  # one\n  }  # two\n",        // two end-of-line comments for one entry
      "l: [1,  # one\n  2]  # two\n",
      "# \ra##s:",                            // a comment ended by a lone carriage return
      "# c\r\na: 1\r\n",
      "# c\xC2\x85" "a: 1\n",                // by U+0085
      "# c\xE2\x80\xA8" "a: 1\n",            // by U+2028
      "a: 1 # c\xE2\x80\xA9" "b: 2\n",        // by U+2029
      "a: {!!str : x}\n",
      "a: {? : x}\n",
      "a: [!!str , &q ]\n",
      "a: {x: 1  # c\n  }\n",
      "- |\n  t\n  # not a comment\n- 2  # two\n",
      "---\n",                                // an empty top node
      "   --- \n",                             // a text that would start a document at column 0
      "  ...  [1,]  # c\n",                    // or end one
      "? ... x\n: 1\n",
      "a: {b: 1,\n  c: -,2}  # c\n",            // a lone indicator from [...] or {...} printed in a block
      "[1, 2\xC2\x85" "a]  # c\n",              // a plain text over a U+0085 line break likewise
      "l: [1,!!str ]  # c\n",                  // a tag-only item
      "a: !\nb: 1\n",                          // the non-specific tag: a text
      "# h\n! # one\n# b\na: 1\n",              // comments around a top map's tag line
      "&l # c\n# d\n- 1\n",                    // a top list's anchor line
      "--- # c\n# b\na: 1\n",                  // after a document start
      "a: #1\n# b\n 9 # c\n",                 // comment lines between a key and its value
      "a:\n# b\n 9 # c\nd: 1\n",
      "- #1\n# b\n  9 # c\n- 2\n",               // between a \"-\" and its value
      "a: #1\n# b\n [] # c\n",
      "- a # x\r# y\r- b # z\r",                // lines ended by lone carriage returns
      "-\r#\r- ##\r -",                        // a comment line above a "-" there
      "-\n-\r-\r#\xC2\x85 E # ",                 // a comment line above an item's value
      "a: 1 # x\xC2\x85" "# y\xC2\x85\xC2\x85" "b: 2 # z\n",
      "- -\n # h\n\xEF\xBB\xBF # i\n",           // a comment line behind a byte-order mark
      "\xEF\xBB\xBF\xEF\xBB\xBF# h\na: 1 # i\n",  // behind the two marks a text may open with
      "{0\n#r\n} #\n",                          // a comment line after an inline map's last entry
      "a: [1, {b: 2\n# r\n}, 3\n# s\n]  # t\n",
  };
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    SynDoc d = parse(t);
    std::string out = PrintSyntax(d);
    auto again = ParseSyntax(out);
    auto before = decodePlain(t);
    auto after = decodePlain(out);
    if (!again || !before || !after) {
      ADD_FAILURE() << out << "\n" << (again ? "" : again.error().Message()) << (before ? "" : before.error().Message())
                    << (after ? "" : after.error().Message());
      continue;
    }
    Expansion work;
    EXPECT_EQ(plainEqual(before->root(), after->root(), work), true) << out;
    std::vector<std::string> want, got;
    for (const SynComment& c : d.comments) want.push_back(c.text);
    for (const SynComment& c : again->comments) got.push_back(c.text);
    EXPECT_EQ(got, want) << out;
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
    Expansion work;
    EXPECT_EQ(plainEqual(a.root(), b.root(), work), c.equal);
  }
}

TEST(FlowText, OneLine) {
  SynDoc d = parse("a:\n  name: x, y\n  n: 0.050\n  t: 'yes'\n  l:\n    - 1\n    - null\n  e:\n");
  Expansion work;
  EXPECT_EQ(flowText(*d.root(), work), "{a: {name: \"x, y\", \"n\": 0.050, t: \"yes\", l: [1, null], e: null}}");
}

// A scalar that is not a text keeps its kind on one line: a whole number
// tagged as a float gains ".0", other mismatches keep their tag.
TEST(FlowText, KeepsTheTagsMeaning) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a: !!float 2", "{a: 2.0}"},
      {"a: !!float -7", "{a: -7.0}"},
      {"a: !!float 0x1F", "{a: !!float \"0x1F\"}"},
      {"a: !!float 2.5", "{a: 2.5}"},
      {"a: !!int 2", "{a: 2}"},
      {"a: !!bool yes", "{a: !!bool \"yes\"}"},
      {"a: !!bool", "{a: !!bool \"\"}"},
      {"a: !!str 2", "{a: \"2\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SynDoc d = parse(c.text);
    Expansion work;
    auto flow = flowText(*d.root(), work);
    ASSERT_TRUE(flow.has_value()) << flow.error().Message();
    EXPECT_EQ(*flow, c.want);
    SynDoc again = parse(*flow);
    EXPECT_EQ(plainEqual(d.root(), again.root(), work), true) << *flow;
  }
}

// Texts whose aliases or merge keys stand for exponentially many nodes: every
// tool that follows them refuses within one budget instead of running for
// hours (five levels of aliases in a few hundred bytes made
// ExpandFlowParents take 19 s and 1.3 GB). A merge chain whose maps each
// merge the one before twice is work linear in its length. The limits are
// passed in small, so each refusal takes little work; bench/limits_bench.cpp
// refuses the same texts at the production limits.
TEST(Expansion, RefusesExponentialWork) {
  const std::string refusal = "document contains excessive aliasing";
  const TextLimits small{.expandedNodes = 1'000, .expandedBytes = 8'192, .decodedNodes = 20'000};
  // Whether each tool refuses within the small limits: flowText and
  // plainEqual on the syntax tree, ExpandFlowParents and PatchSourceValues on
  // the text. A text marked `production` is within the production limits, so
  // there none of them refuses: what refused it was the limit passed in.
  struct Case {
    const char* name;
    std::string text;
    bool flow, equal, tools, production;
  } cases[] = {
      {"five alias levels", testkit::AliasLevels(5, 9, "p: {k: [*l5,\n  *l5]}\n"), true, true, true, false},
      {"nine alias levels", testkit::AliasLevels(9, 9, "p: {k: [*l9,\n  *l9]}\n"), true, true, true, false},
      {"two alias levels", testkit::AliasLevels(2, 9, "p: {k: [*l2,\n  *l2]}\n"), true, true, true, true},
      // The tree walks are linear in the chain; the decoder, which copies
      // merged keys, refuses it as it would refuse loading it.
      {"a merge chain of 12 levels, each merging the one before twice",
       testkit::MergeChain(12, "p: {k: *m12}\n"), false, false, true, true},
      {"a few aliases", testkit::AliasLevels(2, 3, "p: {k: [*l2,\n  *l2]}\n"), false, false, false, true},
  };
  // A result is refused with the budget's message or not refused at all.
  auto expect = [&](const auto& r, bool refused, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(!r.has_value(), refused);
    if (!r.has_value()) {
      EXPECT_TRUE(r.error().Message().ends_with(refusal)) << r.error().Message();
    }
  };
  auto run = [&](const Case& c, const TextLimits& limits, bool flow, bool equal, bool tools) {
    SynDoc d = parse(c.text);
    SynDoc e = parse(c.text);
    Expansion forFlow(limits), forEqual(limits);
    expect(flowText(*d.root()->entry("p")->value, forFlow), flow, "flowText");
    expect(plainEqual(d.root(), e.root(), forEqual), equal, "plainEqual");
    expect(ExpandFlowParents(c.text, {"p.k.x"}, limits), tools, "ExpandFlowParents");
    expect(PatchSourceValues(c.text, c.text + "z: 1\n", limits), tools, "PatchSourceValues");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.text.size(), 2000u);
    {
      SCOPED_TRACE("small limits");
      run(c, small, c.flow, c.equal, c.tools);
    }
    if (c.production) {
      SCOPED_TRACE("production limits");
      run(c, TextLimits{}, false, false, false);
    }
  }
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
