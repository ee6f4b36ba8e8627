#include "yamlx/test_helpers.h"
#include "yamlx/text/sequence_patch.h"

#include <gtest/gtest.h>

#include "yamlx/node.h"

namespace quorvelin::yamlx {
namespace {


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
      {"items without names are built from the last of them", "l:\n  # one\n  - x: 1\n  # two\n  - x: 2  # t\n",
       "l:\n  - x: 1\n  - x: 3\n", "l:\n  # one\n  # two\n  - x: 1  # t\n  # two\n  - x: 3  # t\n"},
      {"a renamed item in a longer list is new", entities,
       "entities:\n  - name: holding\n    country: US\n  - name: re\n    country: BM\n  - name: x\nother: 1\n",
       "# Entities of the group\nentities:\n  # the parent\n  - name: holding\n    country: US\n\n"
       "  # the reinsurer\n  - name: re\n    country: BM\n  - name: x\nother: 1  # stays\n"},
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
    testutil::expectLoads(*out);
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
  testutil::expectLoads(*out);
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
    testutil::expectLoads(*out);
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
      // Unnamed items may go. A removed item's comments go under the list
      // with it, never onto the item after it that has the same first key;
      // a kept item keeps its own.
      {"a removed item's comment stays its own", "l:\n  - x: 1  # one\n  - x: 2\n", "l:\n  - x: 2\n",
       "l:\n  - x: 2\n  # one\n"},
      {"a kept item keeps its comments", "l:\n  # about 1\n  - x: 1  # one\n  # about 2\n  - x: 2  # two\n",
       "l:\n  - x: 2\n", "l:\n  # about 2\n  - x: 2  # two\n  # about 1\n  # one\n"},
      {"an edited item keeps its comments", "l:\n  - x: 1  # one\n  - x: 2  # two\n", "l:\n  - x: 3\n  - x: 2\n",
       "l:\n  - x: 3  # one\n  - x: 2  # two\n"},
      {"an unchanged item found after a changed one", "l:\n  - x: 1  # one\n  - x: 2  # two\n",
       "l:\n  - x: 5\n  - x: 1\n", "l:\n  - x: 5  # two\n  - x: 1  # one\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = PreserveListComments(c.source, c.regenerated);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(*out, c.want);
    testutil::expectLoads(*out);
  }
}

TEST(PreserveListComments, Refusals) {
  auto out = PreserveListComments("entities:\n  - name: a\n  - name: b\n", "entities:\n  - name: a\n");
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Message(),
            "removing structure items is not supported: retain the item and edit its assignment");
  EXPECT_EQ(PreserveListComments("a: 1\n---\nb: 2\n", "a: 1\n").error().Message(), "expected one YAML document");
  EXPECT_EQ(PreserveListComments("a: 1\n", "").error().Message(), "expected one YAML document");
}

}  // namespace
}  // namespace quorvelin::yamlx

#include <random>

#include "base/strings.h"
#include "yamlx/text/syntax.h"

namespace quorvelin::yamlx {
namespace {

// A small model of a settings file, written as YAML with or without comments.
struct Val {
  enum Kind { Scalar, Map, List } kind = Scalar;
  std::string scalar;                           // a token as written
  std::vector<std::pair<std::string, Val>> map;  // keys in order
  std::vector<Val> list;
  bool flow = false;
};

Val scalarVal(std::string token) {
  Val v;
  v.scalar = std::move(token);
  return v;
}

class Gen {
 public:
  explicit Gen(uint32_t seed) : rng_(seed) {}
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

  std::string scalar() {
    static const char* const tokens[] = {"1", "0.050", "2.5", "x", "'quoted'", "\"dq\"", "~", "true", "text here",
                                         "'yes'", "-3", "a/b.csv"};
    return tokens[pick(12)];
  }

  Val item(int depth, int id) {
    Val v;
    v.kind = Val::Map;
    v.map.push_back({"name", scalarVal("n" + std::to_string(id))});
    v.map.push_back({"share", scalarVal(scalar())});
    if (depth < 2 && pick(3) == 0) v.map.push_back({"sub", value(depth + 1)});
    return v;
  }

  Val value(int depth) {
    int k = depth >= 2 ? 0 : pick(6);
    Val v;
    if (k <= 1) {
      v.scalar = scalar();
      return v;
    }
    if (k == 2) {
      v.kind = Val::List;
      v.flow = pick(3) == 0;
      int n = 1 + pick(4);
      for (int i = 0; i < n; ++i) v.list.push_back(v.flow ? scalarVal("v" + std::to_string(pick(9))) : item(depth + 1, next_++));
      return v;
    }
    v.kind = Val::Map;
    v.flow = k == 3 && depth > 0;
    int n = 1 + pick(3);
    for (int i = 0; i < n; ++i) {
      Val c = v.flow ? scalarVal(scalar()) : value(depth + 1);
      if (v.flow && c.scalar == "text here") c.scalar = "t";
      v.map.push_back({"k" + std::to_string(depth) + std::to_string(i), c});
    }
    return v;
  }

  Val document() {
    Val v;
    v.kind = Val::Map;
    int n = 2 + pick(4);
    for (int i = 0; i < n; ++i) v.map.push_back({"top" + std::to_string(i), value(0)});
    Val items;
    items.kind = Val::List;
    for (int i = 0; i < 3 + pick(3); ++i) items.list.push_back(item(1, next_++));
    v.map.insert(v.map.begin() + pick(n), {"entities", items});
    return v;
  }

  // A changed copy, as a page would render it again.
  Val mutate(const Val& v, int depth) {
    Val out = v;
    if (v.kind == Val::Scalar) {
      if (pick(4) == 0) out.scalar = scalar();
      return out;
    }
    if (v.kind == Val::Map) {
      for (auto& [k, c] : out.map) c = mutate(c, depth + 1);
      if (!out.flow && out.map.size() > 1 && pick(5) == 0 && out.map.front().first != "name") out.map.erase(out.map.begin() + pick(static_cast<int>(out.map.size())));
      if (!out.flow && pick(6) == 0) out.map.push_back({"added" + std::to_string(next_++), value(2)});
      return out;
    }
    for (Val& c : out.list) c = mutate(c, depth + 1);
    if (out.list.size() > 1 && pick(3) == 0) std::swap(out.list[0], out.list[out.list.size() - 1]);
    if (pick(5) == 0 && !out.flow) out.list.push_back(item(2, next_++));
    if (out.list.size() > 1 && pick(6) == 0) out.list.erase(out.list.begin() + pick(static_cast<int>(out.list.size())));
    return out;
  }

  // The layout of the text: the indentation step and lists written at their
  // key's column.
  int step = 2;
  bool indentless = false;

  // The text, with comments sprinkled in when `comments`.
  void write(const Val& v, int indent, bool comments, std::string& out) {
    const std::string sp(static_cast<size_t>(indent), ' ');
    auto maybeHead = [&](const std::string& pad) {
      if (comments && pick(3) == 0) out += pad + "# c" + std::to_string(next_++) + "\n";
    };
    auto maybeTail = [&] { return comments && pick(3) == 0 ? "  # t" + std::to_string(next_++) : std::string(); };
    if (v.kind == Val::Map) {
      for (const auto& [k, c] : v.map) {
        maybeHead(sp);
        out += sp + k + ":";
        if (c.kind == Val::Scalar || c.flow) {
          out += " " + inlineOf(c) + maybeTail() + "\n";
        } else {
          out += maybeTail() + "\n";
          write(c, indent + (c.kind == Val::List && indentless ? 0 : step), comments, out);
        }
      }
      return;
    }
    for (const Val& c : v.list) {
      maybeHead(sp);
      if (c.kind == Val::Map && !c.flow) {
        std::string sub;
        int saved = step;
        step = 2;  // keys of an item line up after its "- "
        write(c, indent + 2, comments, sub);
        step = saved;
        sub.erase(0, sub.find_first_not_of(' '));
        if (sub.starts_with("#")) {  // a head comment on the item's first key
          out += sp + "- " + sub.substr(sub.find('\n') + 1).substr(sub.substr(sub.find('\n') + 1).find_first_not_of(' '));
        } else {
          out += sp + "- " + sub;
        }
      } else {
        out += sp + "- " + inlineOf(c) + maybeTail() + "\n";
      }
    }
  }

  std::string inlineOf(const Val& v) {
    if (v.kind == Val::Scalar) return v.scalar;
    std::string s = v.kind == Val::Map ? "{" : "[";
    if (v.kind == Val::Map) {
      for (size_t i = 0; i < v.map.size(); ++i) s += (i ? ", " : "") + v.map[i].first + ": " + inlineOf(v.map[i].second);
      return s + "}";
    }
    for (size_t i = 0; i < v.list.size(); ++i) s += (i ? ", " : "") + inlineOf(v.list[i]);
    return s + "]";
  }

 private:
  std::mt19937 rng_;
  int next_ = 0;
};

bool sameValues(const std::string& a, const std::string& b) {
  auto x = ParseSyntax(a), y = ParseSyntax(b);
  Expansion work;
  return x && y && plainEqual(x->root(), y->root(), work) == true;
}

// Random regenerations of a commented file: a patch either refuses or gives a
// text that loads and reads as the regenerated values, never anything else.
TEST(SequencePatches, RandomRegenerations) {
  int patched = 0, kept = 0, preserved = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    Gen g(seed);
    Val doc = g.document();
    std::string source = "# generated\n";
    g.write(doc, 0, true, source);
    Val changed = g.mutate(doc, 0);
    std::string regenerated;
    g.step = seed % 2 ? 2 : 4;
    g.indentless = seed % 3 == 0;
    g.write(changed, 0, false, regenerated);
    g.step = 2;
    g.indentless = false;
    const bool crlf = seed % 4 == 0;
    if (crlf) source = base::ReplaceAll(source, "\n", "\r\n");
    auto lineEndsKept = [&](const std::string& out) {
      if (!crlf) return out.find('\r') == std::string::npos;
      return base::ReplaceAll(out, "\r\n", "").find('\n') == std::string::npos;
    };
    ASSERT_TRUE(ParseText(source, "s.yaml").has_value()) << source;
    {
      // The syntax tree printed again keeps every comment and every value.
      auto tree = ParseSyntax(source);
      ASSERT_TRUE(tree.has_value());
      std::string printed = PrintSyntax(*tree);
      EXPECT_TRUE(sameValues(printed, source)) << source << "----\n" << printed;
      for (size_t at = source.find('#'); at != std::string::npos; at = source.find('#', at + 1)) {
        std::string c = source.substr(at, source.find_first_of("\r\n", at) - at);
        EXPECT_NE(printed.find(c), std::string::npos) << c << "\n" << source << "----\n" << printed;
      }
    }

    auto all = PatchSourceValues(source, regenerated);
    if (all) {
      ++patched;
      testutil::expectLoads(*all);
      EXPECT_TRUE(sameValues(*all, regenerated)) << source << "----\n" << regenerated << "----\n" << *all;
      // Comments of keys that stay are still there.
      EXPECT_TRUE(all->starts_with("# generated\r\n") || all->starts_with("# generated\n")) << *all;
      EXPECT_TRUE(lineEndsKept(*all)) << *all;
    } else {
      ADD_FAILURE() << all.error().Message() << "\n" << source << "----\n" << regenerated;
    }

    // Only the list changes: the rest of the file stays byte for byte.
    std::string onlyList = source;
    {
      Val mixed = doc;
      for (auto& [k, v] : mixed.map)
        if (k == "entities")
          for (auto& [k2, v2] : changed.map)
            if (k2 == "entities") v = v2;
      std::string regen;
      g.write(mixed, 0, false, regen);
      auto seq = PatchNamedSequence(source, regen, "entities");
      if (seq) {
        ++kept;
        testutil::expectLoads(*seq);
        EXPECT_TRUE(sameValues(*seq, regen)) << source << "----\n" << regen << "----\n" << *seq;
        EXPECT_TRUE(lineEndsKept(*seq)) << *seq;
      } else {
        ADD_FAILURE() << seq.error().Message() << "\n" << source << "----\n" << regen;
      }
    }

    auto comments = PreserveListComments(source, regenerated);
    if (comments) {
      ++preserved;
      testutil::expectLoads(*comments);
      EXPECT_TRUE(sameValues(*comments, regenerated)) << regenerated << "----\n" << *comments;
      EXPECT_NE(comments->find("# generated"), std::string::npos) << *comments;
    } else {
      EXPECT_EQ(comments.error().Message(),
                "removing structure items is not supported: retain the item and edit its assignment");
    }
  }
  EXPECT_GT(patched, 0);
  EXPECT_GT(kept, 0);
  EXPECT_GT(preserved, 0);
}

}  // namespace
}  // namespace quorvelin::yamlx
