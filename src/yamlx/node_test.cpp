#include "yamlx/node.h"

#include <gtest/gtest.h>
#include "yamlx/test_helpers.h"


namespace quorvelin::yamlx {
namespace {

using testutil::parse;

std::string parseError(std::string_view text) {
  auto r = ParseText(text, "f.yaml");
  return r.has_value() ? std::string("<no error>") : r.error().Message();
}

TEST(ResolvePlain, CoreSchema) {
  struct Case {
    const char* text;
    ScalarTag tag;
  } cases[] = {
      {"", ScalarTag::Null},       {"~", ScalarTag::Null},        {"null", ScalarTag::Null},
      {"NULL", ScalarTag::Null},   {"nULL", ScalarTag::Str},      {"true", ScalarTag::Bool},
      {"False", ScalarTag::Bool},  {"yes", ScalarTag::Str},       {"on", ScalarTag::Str},
      {"007", ScalarTag::Int},     {"-12", ScalarTag::Int},       {"+3", ScalarTag::Int},
      {"0x1F", ScalarTag::Int},    {"0o17", ScalarTag::Int},      {"0o18", ScalarTag::Str},
      {"0.050", ScalarTag::Float}, {"1e3", ScalarTag::Float},     {".5", ScalarTag::Float},
      {"5.", ScalarTag::Float},    {"1e", ScalarTag::Str},        {".", ScalarTag::Str},
      {".inf", ScalarTag::Inf},    {"-.Inf", ScalarTag::Inf},     {".nan", ScalarTag::NaN},
      {"nan", ScalarTag::Str},     {"2024-01-31", ScalarTag::Str}, {"1_000", ScalarTag::Str},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ResolvePlain(c.text), c.tag);
  }
}

TEST(ParseText, ScalarsKeepTheirWrittenForm) {
  NodePtr root = parse(
      "rate: 0.050\n"
      "code: 007\n"
      "quoted: \"0.06\"\n"
      "hex: 0x1F\n"
      "flag: true\n"
      "none: ~\n"
      "empty:\n"
      "block: |\n  two\n  lines\n"
      "anchored: &a 5\n");
  ASSERT_EQ(root->Keys.size(), 9u);
  EXPECT_EQ(root->Get("rate")->Raw, "0.050");
  EXPECT_FALSE(root->Get("rate")->IsStr);
  EXPECT_EQ(root->Get("code")->Raw, "007");
  EXPECT_TRUE(root->Get("quoted")->IsStr);
  EXPECT_EQ(root->Get("quoted")->Str, "0.06");
  EXPECT_TRUE(root->Get("quoted")->Raw.empty());
  EXPECT_EQ(root->Get("hex")->Raw, "0x1F");
  EXPECT_EQ(root->Get("flag")->Raw, "true");
  EXPECT_EQ(root->Get("none")->Kind, NullNode);
  EXPECT_EQ(root->Get("empty")->Kind, NullNode);
  EXPECT_EQ(root->Get("block")->Str, "two\nlines\n");
  EXPECT_EQ(root->Get("anchored")->Raw, "5");
  EXPECT_EQ(root->KeyPos[3], (Pos{"f.yaml", 4}));
  EXPECT_EQ(root->KeyPos[3].Column, 1);
  EXPECT_EQ(root->KeyPos[3].Offset, 37);
  EXPECT_EQ(root->Get("block")->File, "f.yaml");
}

TEST(ParseText, OffsetsAreBytes) {
  NodePtr root = parse("\xC3\xA9t\xC3\xA9: \"\xE2\x82\xAC\"\nb: 2\n");
  EXPECT_EQ(root->KeyPos[1].Offset, 13);
  EXPECT_EQ(root->KeyPos[1].Column, 1);
  EXPECT_EQ(root->Values[0]->Offset, 7);
  EXPECT_EQ(root->Values[0]->EndOffset, 12);
  EXPECT_EQ(root->Values[0]->Column, 6);
  NodePtr bom = parse("\xEF\xBB\xBF" "a: 1\nb: [1, 2]\n");
  EXPECT_EQ(bom->KeyPos[1].Offset, 8);
  EXPECT_EQ(bom->Values[1]->Offset, 11);
  EXPECT_EQ(bom->Values[1]->EndOffset, 17);
  EXPECT_TRUE(bom->Values[1]->Flow);
}

TEST(ParseText, Structure) {
  NodePtr root = parse(
      "lapse:\n"
      "  rate: 1\n"
      "  bands:\n"
      "    - {from: 1, rate: 0.1}\n"
      "    - [1, 2]\n");
  EXPECT_EQ(root->Line, 1);
  const Node* bands = root->At("lapse.bands");
  ASSERT_NE(bands, nullptr);
  EXPECT_EQ(bands->Kind, SeqNode);
  EXPECT_EQ(bands->Line, 4);
  ASSERT_EQ(bands->Items.size(), 2u);
  EXPECT_TRUE(bands->Items[0]->Flow);
  EXPECT_EQ(bands->Items[0]->Keys, (std::vector<std::string>{"from", "rate"}));
  EXPECT_EQ(bands->Items[1]->Items[1]->Raw, "2");
  EXPECT_EQ(root->At("lapse.rate")->Raw, "1");
  EXPECT_EQ(root->At("lapse.rate.x"), nullptr);
  EXPECT_EQ(root->At("nope.rate"), nullptr);
  EXPECT_EQ(root->At("lapse.bands.from"), nullptr);
}

TEST(ParseText, EmptyTexts) {
  for (const char* text : {"", "# only a comment\n", "---\n", "\n\n"}) {
    SCOPED_TRACE(text);
    NodePtr root = parse(text);
    EXPECT_EQ(root->Kind, MapNode);
    EXPECT_TRUE(root->Keys.empty());
    EXPECT_EQ(root->Line, 1);
    EXPECT_EQ(root->File, "f.yaml");
    auto c = root->Canonical();
    EXPECT_EQ(c.Text, "{}\n");
    ASSERT_EQ(c.Lines.size(), 1u);
    EXPECT_EQ(c.Lines[0], (Pos{"f.yaml", 1}));
  }
}

TEST(ParseText, Refusals) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a: 1\n---\nb: 2\n", "f.yaml: one YAML document per file"},
      {"- a\n- b\n", "f.yaml: the file must be a mapping of keys"},
      {"plain\n", "f.yaml: the file must be a mapping of keys"},
      {"a: &x 1\nb: *x\n", "f.yaml:2: aliases are not supported in a file that extends or is extended"},
      {"base: &b {x: 1}\nc:\n  <<: *b\n",
       "f.yaml:3: merge keys (<<) are not supported in a file that extends or is extended"},
      {"a: !!str 5\n", "f.yaml:1: tags are not supported in a file that extends or is extended"},
      {"a:\n  b: 1\n  c: 2\n  b: 3\n", "f.yaml:4: key \"b\" is given twice"},
      {"a: [1, 2\n", "f.yaml: [2:1] did not find expected ',' or ']' (while parsing a flow sequence)"},
      // A syntax error anywhere comes before the conversion's refusals.
      {"a: *x\nb: [\n", "f.yaml: [3:1] did not find expected node content (while parsing a flow node)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseError(c.text), c.message);
  }
}

// Model files are UTF-8: a text marked as UTF-16 or UTF-32 is refused at the
// reader, before any mark counts into text the program does not hold; a
// reader error counts lines as the parser does (a lone CR ends one).
TEST(ParseText, EncodingsAndReaderErrorLines) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"\xFF\xFE" + std::string("a\0:\0 \0" "1\0", 8), "f.yaml: the file is UTF-16: save it as UTF-8"},
      {"\xFE\xFF" + std::string("\0a\0:", 4), "f.yaml: the file is UTF-16: save it as UTF-8"},
      {std::string("\xFF\xFE\0\0" "a\0\0\0", 8), "f.yaml: the file is UTF-32: save it as UTF-8"},
      {std::string("\0\0\xFE\xFF\0\0\0a", 8), "f.yaml: the file is UTF-32: save it as UTF-8"},
      {"a: 1\rb: \xFF\n", "f.yaml: [2:4] invalid leading UTF-8 octet (#FF)"},
      {"a: 1\u2028b: \xFF\n", "f.yaml: [2:4] invalid leading UTF-8 octet (#FF)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(parseError(c.text), c.message);
  }
  // A UTF-8 byte-order mark is fine.
  EXPECT_EQ(parseError("\xEF\xBB\xBF" "a: 1\n"), "<no error>");
}

TEST(ParseText, RepeatedKeyInABigMapIsFoundQuickly) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  NodePtr root = parse(text);
  EXPECT_EQ(root->Keys.size(), 20000u);
  text += "k19999: 1\n";
  EXPECT_EQ(parseError(text), "f.yaml:20001: key \"k19999\" is given twice");
}

TEST(ParseText, DeepNestingIsRefusedNotACrash) {
  std::string text = "a: " + std::string(100000, '[');
  EXPECT_EQ(parseError(text),
            "f.yaml:1: nesting = more than 1000 levels is over the limit of 1000 (flatten the file)");
  std::string block = "a:\n";
  for (int i = 1; i < 1200; ++i) block += std::string(2 * i, ' ') + "b:\n";
  EXPECT_NE(parseError(block).find("is over the limit of 1000"), std::string::npos);
}

TEST(Node, DeepTreesAreClonedRenderedAndFreedWithoutRecursion) {
  NodePtr root = Node::Map("f", 1);
  Node* n = root.get();
  for (int i = 0; i < 3000; ++i) {
    NodePtr child = Node::Map("f", i + 2);
    Node* next = child.get();
    n->set("k", std::move(child), Pos{"f", i + 1});
    n = next;
  }
  n->set("leaf", Node::Scalar("1"), Pos{"f", 0});
  NodePtr copy = root->clone();
  EXPECT_EQ(copy->Canonical().Lines.size(), 3001u);
  root.reset();
  copy.reset();
}

TEST(Node, AMillionLevelsAreFreedWithoutRecursion) {
  NodePtr root = Node::Map();
  Node* n = root.get();
  for (int i = 0; i < 1000000; ++i) {
    n->Kind = SeqNode;
    n->Items.push_back(Node::Map());
    n = n->Items.back().get();
  }
  EXPECT_THROW(root->clone(), base::InternalError);  // the walks stop at their depth guard
  root.reset();
}

TEST(Node, Edits) {
  NodePtr root = parse("a: 1\nb: 2\nc: 3\n");
  root->Delete("b");
  root->Delete("missing");
  EXPECT_EQ(root->Keys, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(root->KeyPos[1].Line, 3);
  root->set("a", Node::Text("x"), Pos{"g", 9});
  root->set("d", Node::Null(), Pos{"g", 10});
  EXPECT_EQ(root->Keys, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(root->KeyPos[0], (Pos{"g", 9}));
  EXPECT_EQ(root->Get("a")->Str, "x");
  EXPECT_EQ(root->Values.size(), root->KeyPos.size());

  NodePtr copy = root->clone();
  copy->Get("a")->Str = "changed";
  copy->Delete("c");
  EXPECT_EQ(root->Get("a")->Str, "x");
  EXPECT_EQ(root->Keys.size(), 3u);

  Node scalar = *Node::Scalar("1");
  EXPECT_EQ(scalar.Get("a"), nullptr);
  scalar.Delete("a");

  root->eraseKey(0);
  EXPECT_EQ(root->Keys, (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(root->KeyPos[0].Line, 3);
  EXPECT_EQ(root->Values[1]->Kind, NullNode);
  EXPECT_THROW(root->eraseKey(2), base::InternalError);
}

// clone copies every field, the layout ones too, of every node, and shares
// no child with the original.
TEST(Node, CloneCopiesEveryFieldDeeply) {
  NodePtr root = parse("a: {x: 'q', y: [1, 2]}\n");
  NodePtr copy = root->clone();
  const Node* orig = root->At("a");
  const Node* cloned = copy->At("a");
  ASSERT_NE(cloned, nullptr);
  EXPECT_NE(cloned, orig);
  using Pair = std::pair<const Node*, const Node*>;
  for (auto [o, c] : {Pair{orig, cloned}, Pair{orig->Get("x"), cloned->Get("x")},
                      Pair{orig->Get("y")->Items[1].get(), cloned->Get("y")->Items[1].get()}}) {
    EXPECT_NE(o, c);
    EXPECT_EQ(c->Kind, o->Kind);
    EXPECT_EQ(c->Keys, o->Keys);
    EXPECT_EQ(c->Str, o->Str);
    EXPECT_EQ(c->IsStr, o->IsStr);
    EXPECT_EQ(c->Raw, o->Raw);
    EXPECT_EQ(c->File, o->File);
    EXPECT_EQ(c->Line, o->Line);
    EXPECT_EQ(c->Column, o->Column);
    EXPECT_EQ(c->Offset, o->Offset);
    EXPECT_EQ(c->EndOffset, o->EndOffset);
    EXPECT_EQ(c->Flow, o->Flow);
    EXPECT_EQ(c->Style, o->Style);
  }
  EXPECT_TRUE(cloned->Flow);
  EXPECT_EQ(cloned->Get("x")->Style, ScalarStyle::SingleQuoted);
  EXPECT_GT(cloned->Get("y")->Items[1]->Offset, 0);
}

TEST(Canonical, Rendering) {
  NodePtr root = parse(
      "name: Plan A\n"
      "rate: 0.050\n"
      "quoted: '0.050'\n"
      "\"key with blank\": 1\n"
      "_ok.key-1: 2\n"
      "1abc: 3\n"
      "empty_map: {}\n"
      "empty_list: []\n"
      "nothing:\n"
      "text: \"a\\nb\\\"c\\\\\\x7f\"\n"
      "rules:\n"
      "  - value: 1\n"
      "    when: {sex: M}\n"
      "  - 2\n"
      "  - - x\n");
  auto c = root->Canonical();
  EXPECT_EQ(c.Text,
            "name: \"Plan A\"\n"
            "rate: 0.050\n"
            "quoted: \"0.050\"\n"
            "\"key with blank\": 1\n"
            "_ok.key-1: 2\n"
            "\"1abc\": 3\n"
            "empty_map: {}\n"
            "empty_list: []\n"
            "nothing: null\n"
            "text: \"a\\u000ab\\\"c\\\\\\u007f\"\n"
            "rules:\n"
            "  -\n"
            "    value: 1\n"
            "    when:\n"
            "      sex: \"M\"\n"
            "  - 2\n"
            "  -\n"
            "    - \"x\"\n");
  std::vector<int> lines;
  for (const Pos& p : c.Lines) lines.push_back(p.Line);
  EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 13, 13, 14, 15, 15}));
}

TEST(Canonical, ReparsesToTheSameValues) {
  NodePtr root = parse("a: {x: 1, y: [1, 'two', ~]}\nb: \"\\u00e9\\t\\N\\x80\\ufeff\"\n");
  auto c = root->Canonical();
  NodePtr again = parse(c.Text);
  EXPECT_EQ(again->Canonical().Text, c.Text);
  EXPECT_EQ(again->At("b")->Str, "\xC3\xA9\t\xC2\x85\xC2\x80\xEF\xBB\xBF");
}

TEST(SmallFunctions, QuoteKeyTextJoinInline) {
  EXPECT_EQ(quote("a\"b\\c\x01"), "\"a\\\"b\\\\c\\u0001\"");
  EXPECT_EQ(quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
  EXPECT_EQ(quote("bad\xFF!"), "\"bad\xEF\xBF\xBD!\"");
  EXPECT_EQ(quote("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_EQ(quote("a\xC2\x85" "b\xC2\x80" "c\xEF\xBB\xBF" "d\xEF\xBF\xBF" "e\xC2\xA0"),
            "\"a\\u0085b\\u0080c\\ufeffd\\uffffe\xC2\xA0\"");
  EXPECT_EQ(keyText("rate"), "rate");
  EXPECT_EQ(keyText(""), "\"\"");
  EXPECT_EQ(keyText("a b"), "\"a b\"");
  EXPECT_EQ(join("", "a"), "a");
  EXPECT_EQ(join("a.b", "c"), "a.b.c");
  EXPECT_TRUE(containsKey({"a", "b"}, "b"));
  EXPECT_FALSE(containsKey({"a", "b"}, "B"));
  EXPECT_TRUE(isNumberText(" 0.5 "));
  EXPECT_TRUE(isNumberText("1e3"));
  EXPECT_FALSE(isNumberText("nan"));
  EXPECT_FALSE(isNumberText("  "));
  EXPECT_FALSE(isNumberText("1 2"));
  EXPECT_EQ(inline_(*Node::Map()), "{}");
  EXPECT_EQ(inline_(*Node::Null()), "null");
  EXPECT_EQ(inline_(*Node::Text("x")), "\"x\"");
  EXPECT_EQ(inline_(*Node::Scalar(".inf")), ".inf");
}

}  // namespace
}  // namespace quorvelin::yamlx
