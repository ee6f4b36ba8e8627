#include "yamlx/text/upgrade_text.h"

#include <gtest/gtest.h>

namespace quorvelin::yamlx {
namespace {

NodePtr load(const std::string& text) {
  auto tree = ParseText(text, "upgraded.yaml");
  EXPECT_TRUE(tree.has_value()) << text << "\n" << (tree ? "" : tree.error().Message());
  return tree ? *tree : Node::Map();
}

std::string valueAt(const Node& root, const char* path) {
  const Node* n = root.At(path);
  if (!n) return "<absent>";
  return n->Kind == ScalarNode ? n->ScalarText() : n->Kind == MapNode ? "<map>" : "<other>";
}

TEST(RewriteMoves, Cases) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<Move> moves;
    const char* want;
    std::vector<std::string> changes;
  } cases[] = {
      {"nothing present", "a: 1  # c\n", {{"x.y", "z.y"}, {"p", "q"}}, "a: 1  # c\n", {}},
      {"no moves", "a: 1\n", {}, "a: 1\n", {}},
      {"into a present block, after its last content line",
       "a:\n  x: 1  # the x\n  y: 2\nb:\n  k: 1\n  # foot of b\nc: 3\n",
       {{"a.x", "b.x"}},
       "a:\n  y: 2\nb:\n  k: 1\n  x: 1  # the x\n  # foot of b\nc: 3\n",
       {"a.x -> b.x"}},
      {"the only key: its parent goes", "a:\n  # about x\n  x:\n    deep: 1\nb:\n    k: 1\n", {{"a.x", "b.x"}},
       "b:\n    k: 1\n    # about x\n    x:\n      deep: 1\n", {"a.x -> b.x"}},
      {"a new block in place of the last key", "a:\n  w: 0\n  x: 1\nz: 2\n", {{"a.x", "a.y.x"}},
       "a:\n  w: 0\n  y:\n    x: 1\nz: 2\n", {"a.x -> a.y.x"}},
      {"keys after the moved one keep their parent", "a:\n  x: 1\n  w: 0\n", {{"a.x", "a.y.x"}},
       "a:\n  y:\n    x: 1\n  w: 0\n", {"a.x -> a.y.x"}},
      {"a new top block after the enclosing block", "a:\n  x: 1\n  w: 0\nc: 1\n", {{"a.x", "b.x"}},
       "a:\n  w: 0\nb:\n  x: 1\nc: 1\n", {"a.x -> b.x"}},
      {"a top key into a new block", "rate: 1  # yearly\nother: 2\n", {{"rate", "lapse.rate"}},
       "lapse:\n  rate: 1  # yearly\nother: 2\n", {"rate -> lapse.rate"}},
      {"a nested key to the top", "a:\n  x: 1\n  w: 0\nb: 1\n", {{"a.x", "x"}}, "a:\n  w: 0\nx: 1\nb: 1\n",
       {"a.x -> x"}},
      {"into a block outside the ancestor", "p:\n  q:\n    k: 1\n  x: 5\n", {{"p.x", "p.q.r.x"}},
       "p:\n  q:\n    k: 1\n    r:\n      x: 5\n", {"p.x -> p.q.r.x"}},
      {"two moves into one new block", "a: 1\nb: 2\nc: 3\n", {{"a", "g.a"}, {"c", "g.c"}},
       "g:\n  a: 1\n  c: 3\nb: 2\n", {"a -> g.a", "c -> g.c"}},
      {"a parent that receives keys stays", "a:\n  x: 1\n", {{"a.x", "a.b.x"}}, "a:\n  b:\n    x: 1\n",
       {"a.x -> a.b.x"}},
      {"blank lines do not pile up", "a: 1\n\nold:\n  k: 1\n\nz: 2\n", {{"old.k", "new.k"}},
       "a: 1\n\nnew:\n  k: 1\n\nz: 2\n", {"old.k -> new.k"}},
      {"a list part names no key in a move", "items:\n  - x: 1\n", {{"items[].x", "other.x"}},
       "items:\n  - x: 1\n", {}},
      {"renames", "a:\n  old: 1  # note\n  \"q\": 2\nitems:\n  - old: 1\n  - old: 2\n    k: 0\nb: {old: 1}\n",
       {{"a.old", "a.new"}, {"a.q", "a.r"}, {"items[].old", "items[].new"}, {"b.old", "b.new"}},
       "a:\n  new: 1  # note\n  \"q\": 2\nitems:\n  - new: 1\n  - new: 2\n    k: 0\nb: {new: 1}\n",
       {"a.old -> a.new", "a.q -> a.r", "items[].old -> items[].new", "b.old -> b.new"}},
      // The parser drops a byte-order mark opening a line: the key after it is renamed.
      {"a key after a byte-order mark", "\ufeffold: 1\nb: 2\n", {{"old", "new"}}, "\ufeffnew: 1\nb: 2\n",
       {"old -> new"}},
      {"a key after a byte-order mark below a comment", "# c\n\ufeffold: 1\n", {{"old", "new"}},
       "# c\n\ufeffnew: 1\n", {"old -> new"}},
      // The text's encoding mark and one more are passed over; a third is part of the key.
      {"a key after two marks opening the text", "\ufeff\ufeffold: 1\n", {{"old", "new"}}, "\ufeff\ufeffnew: 1\n",
       {"old -> new"}},
      {"a key renamed after two marks", "\ufeff\ufeffa:", {{"a", "-"}}, "\ufeff\ufeff-:", {"a -> -"}},
      {"a key after three marks", "\ufeff\ufeff\ufeffold: 1\n", {{"old", "new"}}, "\ufeff\ufeff\ufeffold: 1\n", {}},
      {"moves before renames", "a:\n  x: 1\nold: 2\n", {{"old", "new"}, {"a.x", "b.x"}}, "b:\n  x: 1\nnew: 2\n",
       {"a.x -> b.x", "old -> new"}},
      {"blocks ending at one line: the deeper first", "a:\n  x: 1\n  y: 2\n  z:\n    deep: 3\nb: 4\n",
       {{"a.y", "g.h"}, {"a.x", "a.z.q"}}, "a:\n  z:\n    deep: 3\n    q: 1\ng:\n  h: 2\nb: 4\n",
       {"a.y -> g.h", "a.x -> a.z.q"}},
      {"carriage returns", "a:\r\n  x: 1\r\n  w: 0\r\n", {{"a.x", "a.y.x"}}, "a:\r\n  y:\r\n    x: 1\r\n  w: 0\r\n",
       {"a.x -> a.y.x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RewriteMoves(c.text, c.moves);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r->text, c.want);
    EXPECT_EQ(r->changes, c.changes);
    load(r->text);
  }
}

// The rewritten text reads as the tree the loader makes by moving the keys.
TEST(RewriteMoves, AgreesWithTheTreeMoves) {
  const std::string text =
      "# lapse file\n"
      "mortality_table: cso  # the table\n"
      "lapse:\n"
      "  base: 0.05\n"
      "  shock: 0.3\n"
      "  dyn:\n"
      "    floor: 0.5\n"
      "  tail: 1\n"
      "expenses:\n"
      "  per_policy: 50\n";
  std::vector<Move> moves = {{"mortality_table", "mortality.table"},
                             {"lapse.shock", "lapse.shock_rate"},
                             {"lapse.dyn.floor", "lapse.dynamic.floor"},
                             {"expenses.per_policy", "lapse.expenses.per_policy"}};
  auto r = RewriteMoves(text, moves);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  NodePtr rewritten = load(r->text);
  NodePtr moved = load(text);
  base::Outcome<std::vector<std::string>> mr = ApplyMoves(*moved, moves);
  ASSERT_TRUE(mr.ok()) << mr.error().Message();
  for (const char* path : {"mortality.table", "lapse.base", "lapse.shock_rate", "lapse.dynamic.floor", "lapse.tail",
                           "lapse.expenses.per_policy", "lapse.dyn", "expenses", "lapse.shock", "mortality_table"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(valueAt(*rewritten, path), valueAt(*moved, path)) << r->text;
  }
  EXPECT_NE(r->text.find("table: cso  # the table"), std::string::npos) << r->text;
}

TEST(RewriteMoves, Refusals) {
  struct Case {
    const char* text;
    std::vector<Move> moves;
    const char* want;
  } cases[] = {
      {"a:\n  x: 1\nb:\n  x: 2\n", {{"a.x", "b.x"}}, "the file has both a.x and b.x: keep one"},
      {"a: {x: 1}\n", {{"a.x", "b.x"}},
       "a.x: line 1: a is written on one line ({...}); write it one key a line to upgrade"},
      {"a:\n  x: 1\nb: 5\n", {{"a.x", "b.x"}}, "b is not a block of keys: move its keys by hand"},
      {"a:\n  x: 1\nb:\n", {{"a.x", "b.x"}}, "b is not a block of keys: move its keys by hand"},
      {"a:\n  x: 1\nb:\n", {{"a.x", "b.c.x"}}, "b is not a block of keys: move its keys by hand"},
      {"a:\n  old: 1\n  new: 2\n", {{"a.old", "a.new"}}, "line 2: the file has both old and new: keep one"},
      {"a:\n  k: 1\nc:\n  x: 2\n", {{"a", "b.a"}, {"c.x", "a.x"}},
       "rewriting these moves would change the file's values: move the keys by hand"},
      {"a:\n  x: 1\n  y: 1\nb:\n  x: 2\n  y: 2\n", {{"a.x", "b.x"}, {"a.y", "b.y"}},
       "the file has both a.x and b.x: keep one\nthe file has both a.y and b.y: keep one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = RewriteMoves(c.text, c.moves);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), c.want);
  }
}

TEST(SetVersion, Cases) {
  struct Case {
    const char* name;
    const char* text;
    int version;
    const char* want;
  } cases[] = {
      {"already written", "format_version: 3\na: 1\n", 3, "format_version: 3\na: 1\n"},
      {"comment dropped", "a: 1\nformat_version: 3  # set by hand\n", 3, "a: 1\nformat_version: 3\n"},
      {"raised", "format_version: 2\na: 1\n", 3, "format_version: 3\na: 1\n"},
      {"below a header", "# header\na: 1\n", 3, "# header\nformat_version: 3\n\na: 1\n"},
      {"above the first key's comments", "# header\n\n# about a\na: 1\n", 3,
       "# header\n\nformat_version: 3\n\n# about a\na: 1\n"},
      {"empty text", "", 3, "format_version: 3\n"},
      {"comments only", "# c\n", 2, "# c\nformat_version: 2\n"},
      {"indented key is not the version", "a:\n  format_version: 1\n", 3, "format_version: 3\n\na:\n  format_version: 1\n"},
      {"carriage return ends the line", "format_version: 2\r\na: 1\r\n", 3, "format_version: 3\r\na: 1\r\n"},
      {"carriage return, same version", "format_version: 3\r\na: 1\r\n", 3, "format_version: 3\r\na: 1\r\n"},
      {"carriage return with a comment", "format_version: 3 # x\r\na: 1\r\n", 3, "format_version: 3\r\na: 1\r\n"},
      {"carriage returns, no version line", "a: 1\r\n", 3, "format_version: 3\r\n\r\na: 1\r\n"},
      // The version is the top map's key as the tree sees it.
      {"a version line inside a quoted text", "a: \"x\nformat_version: 2\"\nb: 1\n", 3,
       "format_version: 3\n\na: \"x\nformat_version: 2\"\nb: 1\n"},
      {"a version line inside a block text", "a: |\n  x\n  format_version: 2\n", 3,
       "format_version: 3\n\na: |\n  x\n  format_version: 2\n"},
      {"the value on the next line", "format_version:\n  2\na: 1\n", 3, "format_version: 3\na: 1\n"},
      {"quoted value", "format_version: \"2\"  # old\na: 1\n", 3, "format_version: 3\na: 1\n"},
      {"value read as text", "a: 1\nformat_version: '3'\n", 3, "a: 1\nformat_version: 3\n"},
      {"an indented top map", "  a: 1\n", 3, "  format_version: 3\n\n  a: 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = SetVersion(c.text, c.version);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(*out, c.want);
    NodePtr tree = load(*out);
    EXPECT_EQ(valueAt(*tree, "format_version"), std::to_string(c.version));
  }
}

TEST(SetVersion, Refusals) {
  struct Case {
    std::string text;
    const char* want;
  } cases[] = {
      {"a: [\n", ": [2:1] did not find expected node content (while parsing a flow node)"},
      {"{a: 1}\n", "line 1: a block written on one line ({...}) cannot be rewritten; write it one key a line"},
      {"{name: x,\nformat_version: 2}\n",
       "line 1: a block written on one line ({...}) cannot be rewritten; write it one key a line"},
      {"{}\n", "cannot write format_version 3 into this file's text: write \"format_version: 3\" at the top by hand"},
      // Line ends the parser counts but this code does not write; before, a
      // heap-buffer-overflow read (CR) and a use-after-free (U+2028).
      {"\r\re:", "line 1 ends with a carriage return alone (CR): save the file with LF or CRLF line ends to edit it here"},
      {"a: 1\u2028\u2028e:",
       "line 1 ends with U+2028 (line separator): save the file with LF or CRLF line ends to edit it here"},
      {"format_version: 2\u2028a: 1\n",
       "line 1 ends with U+2028 (line separator): save the file with LF or CRLF line ends to edit it here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto out = SetVersion(c.text, 3);
    ASSERT_FALSE(out.has_value()) << *out;
    EXPECT_EQ(out.error().Message(), c.want);
  }
}

// Texts with line breaks other than LF and CRLF: read with the parser's
// lines, refused only when something would change, never an exception out
// of the library (a std::out_of_range and an InternalError before).
TEST(RewriteText, OtherLineBreaksAreReadNotRewritten) {
  const std::string lone = "line 2 ends with a carriage return alone (CR): save the file with LF or CRLF line ends to edit it here";
  auto renamed = RewriteMoves("x: 1\n\r\ra:\n  b: 1\n", std::vector<Move>{{"a.b", "a.c"}});
  ASSERT_FALSE(renamed.has_value());
  EXPECT_EQ(renamed.error().Message(), lone);
  auto moved = RewriteMoves("x: 1\n\ra:\n  b: 1\n", std::vector<Move>{{"a.b", "c.b"}});
  ASSERT_FALSE(moved.has_value());
  EXPECT_EQ(moved.error().Message(), lone);
  auto values = RewriteEntryValues("x: 1\n\r\ra: mid\n", "a", {{"mid", "middle"}});
  ASSERT_FALSE(values.has_value());
  EXPECT_EQ(values.error().Message(), lone);
  // Nothing to change: the same bytes.
  const std::string odd = "x: 1\r\r\ra: mid\n";
  auto none = RewriteMoves(odd, std::vector<Move>{{"a.b", "a.c"}, {"p.q", "r.q"}});
  ASSERT_TRUE(none.has_value()) << none.error().Message();
  EXPECT_EQ(none->text, odd);
  EXPECT_TRUE(none->changes.empty());
  auto same = RewriteEntryValues(odd, "a", {{"end", "end_of_month"}});
  ASSERT_TRUE(same.has_value()) << same.error().Message();
  EXPECT_EQ(same->text, odd);
  const std::string versioned = "a: 1\u2028format_version: 3\n";
  auto kept = SetVersion(versioned, 3);
  ASSERT_TRUE(kept.has_value()) << kept.error().Message();
  EXPECT_EQ(*kept, versioned);
  // CRLF stays welcome.
  auto crlf = RewriteEntryValues("x: 1\r\na: mid\r\n", "a", {{"mid", "middle"}});
  ASSERT_TRUE(crlf.has_value()) << crlf.error().Message();
  EXPECT_EQ(crlf->text, "x: 1\r\na: middle\r\n");
}

TEST(Flow, OneLine) {
  NodePtr tree = load(
      "a:\n  b: [1, 'x y', null, 0.050]\n  c: 'yes'\n  d: '.5'\n  e: ok/path.csv\n  \"k k\": {}\n  f: []\n  g: '-x'\n");
  EXPECT_EQ(Flow(*tree),
            "{a: {b: [1, \"x y\", null, 0.050], c: \"yes\", d: \".5\", e: ok/path.csv, \"k k\": {}, f: [], g: \"-x\"}}");
  NodePtr back = load("v: " + Flow(*tree));
  EXPECT_EQ(valueAt(*back, "v.a.d"), ".5");
  EXPECT_EQ(valueAt(*back, "v.a.c"), "yes");
}

}  // namespace
}  // namespace quorvelin::yamlx

#include <random>

namespace quorvelin::yamlx {
namespace {

// Random moves on a commented file: each rewrite either refuses or loads, and
// the loader reads the new text as it read the old one.
TEST(RewriteMoves, RandomMoves) {
  const std::vector<std::string> paths = {"a", "a.x", "a.y", "a.z.deep", "b", "b.k", "c", "d.e.f", "g.h", "a.z.q"};
  int rewritten = 0;
  for (uint32_t seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::string text =
        "# file head\n"
        "a:\n"
        "  # about x\n"
        "  x: 1  # one\n"
        "  y:\n"
        "    - 1\n"
        "    - 2\n"
        "  z:\n"
        "    deep: 3\n"
        "\n"
        "b:\n"
        "  k: 4\n"
        "c: 5  # five\n"
        "# tail\n";
    std::vector<Move> moves;
    for (size_t i = 0, n = 1 + pick(3); i < n; ++i) moves.push_back({paths[pick(paths.size())], paths[pick(paths.size())]});
    auto r = RewriteMoves(text, moves);
    if (!r) {
      // Random lists give both keys of a move, or moves that feed one another.
      std::string m = r.error().Message();
      EXPECT_TRUE(m.find("the file has both") != std::string::npos ||
                  m == "rewriting these moves would change the file's values: move the keys by hand" ||
                  m.find("is not a block of keys") != std::string::npos)
          << m << [&] {
               std::string s;
               for (const Move& mv : moves) s += " " + mv.From + " -> " + mv.To + ";";
               return s;
             }();
      continue;
    }
    NodePtr after = ParseText(r->text, "x.yaml").value_or(nullptr);
    ASSERT_NE(after, nullptr) << r->text;
    if (r->changes.empty()) {
      EXPECT_EQ(r->text, text);
      continue;
    }
    ++rewritten;
    EXPECT_NE(r->text.find("# file head"), std::string::npos);
    EXPECT_NE(r->text.find("# tail"), std::string::npos);
  }
  EXPECT_GT(rewritten, 50);
}

}  // namespace
}  // namespace quorvelin::yamlx
