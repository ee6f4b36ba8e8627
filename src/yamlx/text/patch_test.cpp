#include "yamlx/test_helpers.h"
#include "yamlx/text/patch.h"

#include <gtest/gtest.h>

#include <map>
#include <functional>
#include <random>

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::yamlx {
namespace {

Render value(std::string text) {
  return [text](std::string_view) { return text; };
}

// A list rendered as a block below the key.
Render block(std::vector<std::string> items) {
  return [items](std::string_view indent) {
    std::string out;
    for (const std::string& it : items) out += "\n" + std::string(indent) + "  - " + it;
    return out;
  };
}


struct SetCase {
  const char* name;
  const char* text;
  const char* path;
  Render render;
  std::vector<std::string> before;
  const char* want;
};

TEST(PatchSet, Cases) {
  const SetCase cases[] = {
      {"shorter value keeps the comment column", "rate: 1  # annual\n", "rate", value(" 0.5"), {},
       "rate: 0.5 # annual\n"},
      {"comment after one space when longer", "rate: 1  # annual\n", "rate", value(" 2"), {}, "rate: 2  # annual\n"},
      {"nested key", "# head\nlapse:\n  # the base\n  base: 0.05 # yearly\n  shock: 0.2\n", "lapse.base",
       value(" 0.06"), {}, "# head\nlapse:\n  # the base\n  base: 0.06 # yearly\n  shock: 0.2\n"},
      {"block rendering drops the old trailing comment", "a: 1  # old\nb: 2\n", "a", block({"1", "2"}), {},
       "a:\n  - 1\n  - 2\nb: 2\n"},
      {"old block replaced, comments above stay, those inside go",
       "# about a\na:\n  # inside\n  - 1\n  - 2\nb: 2\n", "a", value(" []"), {}, "# about a\na: []\nb: 2\n"},
      {"inline empty parent opened", "p: {}\nq: 1\n", "p.k", value(" 1"), {}, "p:\n  k: 1\nq: 1\n"},
      {"inline empty parent with comment", "p: {}  # later\n", "p.k", value(" 1"), {}, "p:   # later\n  k: 1\n"},
      {"null parent", "p:\nq: 1\n", "p.k", value(" 1"), {}, "p:\n  k: 1\nq: 1\n"},
      {"three new levels above trailing comments", "a: 1\n\n# tail\n", "x.y.z", value(" 5"), {},
       "a: 1\nx:\n  y:\n    z: 5\n\n# tail\n"},
      {"new top block after a nested one", "a:\n  b: 1\n", "c", value(" 2"), {}, "a:\n  b: 1\n\nc: 2\n"},
      {"new top key after a list", "a:\n- 1\n", "c", value(" 2"), {}, "a:\n- 1\n\nc: 2\n"},
      {"after the later of the preceding keys", "a:\n  b: 1\n  c:\n    x: 1\n  e: 3\n", "a.d", value(" 4"),
       {"a.b", "a.c"}, "a:\n  b: 1\n  c:\n    x: 1\n  d: 4\n  e: 3\n"},
      {"after the one preceding key present", "a:\n  b: 1\n  e: 3\n", "a.d", value(" 4"), {"a.b", "a.c"},
       "a:\n  b: 1\n  d: 4\n  e: 3\n"},
      {"after the last entry without preceding keys", "a:\n  b: 1\n  e: 3\n# foot\n", "a.d", value(" 4"),
       {"a.x"}, "a:\n  b: 1\n  e: 3\n  d: 4\n# foot\n"},
      {"empty text", "", "k", value(" 1"), {}, "\nk: 1"},
      {"comments only", "# only\n", "k", value(" 1"), {}, "# only\n\nk: 1"},
      {"null value", "a: 1\n", "a", value(""), {}, "a:\n"},
      {"key that must be quoted", "a: 1\n", "a b: c", value(" 1"), {}, "a: 1\n\"a b: c\": 1\n"},
      {"key read back as written", "a: 1\n", "no", value(" 1"), {}, "a: 1\nno: 1\n"},
      {"quote in the line keeps no comment", "a: \"x # y\"\n", "a", value(" 2"), {}, "a: 2\n"},
      {"carriage returns", "a: 1  # c\r\nb: 2\r\n", "a", value(" 3"), {}, "a: 3  # c\r\nb: 2\r\n"},
      {"carriage returns, block and new keys", "a: 1\r\np: {}\r\n", "p.k", block({"1", "2"}), {},
       "a: 1\r\np:\r\n  k:\r\n    - 1\r\n    - 2\r\n"},
      {"carriage returns, value replaced", "a: 1\r\nb: 2\r\n", "a", block({"x"}), {}, "a:\r\n  - x\r\nb: 2\r\n"},
      // Lines written at the end of the text: no carriage return is left alone there.
      {"carriage returns, new key at the end", "\r\n", "a.k", value(" 1"), {}, "\r\n\r\na:\r\n  k: 1"},
      {"carriage returns, last key replaced", "a: 1\r\nb:\r\n  - x", "b", value(" 2"), {}, "a: 1\r\nb: 2"},
      // A byte-order mark the parser passes over at a line's start counts as
      // a column (except the text's encoding mark): new keys line up with it.
      {"keys after a byte-order mark on a later line", "\n\ufeffa: 1", "b", value(" 2"), {}, "\n\ufeffa: 1\n b: 2"},
      {"keys after two marks opening the text", "\ufeff\ufeffa:\n b: 1\n", "a2", value(" 2"), {},
       "\ufeff\ufeffa:\n b: 1\n a2: 2\n"},
      {"keys after the text's encoding mark", "\ufeffa:\nb: 1\n", "a2", value(" 2"), {}, "\ufeffa:\nb: 1\na2: 2\n"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = NewPatch(c.text);
    ASSERT_TRUE(p.has_value()) << p.error().Message();
    base::Error err = p->Set(c.path, c.render, c.before);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(p->Bytes(), c.want);
    testutil::expectLoads(p->Bytes());
  }
}

TEST(PatchSet, Refusals) {
  struct Case {
    const char* text;
    const char* path;
    const char* want;
  } cases[] = {
      {"p: 5\n", "p.k", "p is not a block of keys"},
      {"p:\n  - 1\n", "p.k", "p is not a block of keys"},
      {"p: {a: 1}\n", "p.k", "line 1: p is written on one line ({...}); write it one key a line to upgrade"},
      {"x: 1\np:\n  q: {a: 1}\n", "p.q.a",
       "line 3: p.q is written on one line ({...}); write it one key a line to upgrade"},
      {"{a: 1, b: 2}\n", "a",
       "line 1: a block written on one line ({...}) cannot be rewritten; write it one key a line"},
      {"p: ~\n", "p.k", ": [2:4] mapping values are not allowed in this context"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = NewPatch(c.text);
    ASSERT_TRUE(p.has_value());
    base::Error err = p->Set(c.path, value(" 1"));
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.want);
    EXPECT_EQ(p->Bytes(), c.text);  // nothing changed
  }
}

// Line breaks the parser counts but the patches do not write (a lone CR,
// NEL, U+2028, U+2029): the patch reads such a text with the parser's lines
// and refuses to change it, naming the line. Before, key lines ran past the
// line table and Has/Set/Delete threw out of the library.
TEST(Patch, ReadsButDoesNotRewriteOtherLineBreaks) {
  struct Case {
    std::string text;
    const char* has;  // a key that is there
    const char* want;
  } cases[] = {
      {"\ra:", "a", "line 1 ends with a carriage return alone (CR): save the file with LF or CRLF line ends to edit it here"},
      {"a: 1\xC2\x85" "b: 2", "b", "line 1 ends with U+0085 (NEL): save the file with LF or CRLF line ends to edit it here"},
      {"a: 1\r\nb: 2\n\u2028c: 3", "c",
       "line 3 ends with U+2028 (line separator): save the file with LF or CRLF line ends to edit it here"},
      {"a: \"x\u2029y\"\n", "a",
       "line 1 ends with U+2029 (paragraph separator): save the file with LF or CRLF line ends to edit it here"},
      {"# \ra: 1\n", "a", "line 1 ends with a carriage return alone (CR): save the file with LF or CRLF line ends to edit it here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    auto p = NewPatch(c.text);
    ASSERT_TRUE(p.has_value()) << p.error().Message();
    EXPECT_TRUE(p->Has(c.has));
    EXPECT_FALSE(p->Has("zz"));
    EXPECT_EQ(testutil::msg(p->Set(c.has, value(" 5"))), c.want);
    EXPECT_EQ(testutil::msg(p->Set("zz", value(" 5"))), c.want);
    EXPECT_EQ(testutil::msg(p->Delete(c.has)), c.want);
    EXPECT_EQ(testutil::msg(p->Delete("zz")), "");  // nothing to change
    EXPECT_EQ(p->Bytes(), c.text);
  }
  // A rendering is cut where the parser cuts it, so its lines cannot slip
  // another key in either.
  auto p = NewPatch("a: 1\n");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(testutil::msg(p->Set("b", value(" 1\rc: 2"))),
            "setting b here would change other keys of the file: set it by hand");
  EXPECT_EQ(p->Bytes(), "a: 1\n");
}

// Every edit keeps the promise: the result parses, the key reads back, every
// other key keeps its value, and a refusal changes nothing.
TEST(PatchSet, KeepsOtherValues) {
  const SetCase cases[] = {
      // A block scalar ending the text without a line break would gain one
      // (and its value a "\n") from the line written after it.
      {"block scalar at the end, no final break", "a: |\n  x", "b", value(" 1"), {}, "a: |-\n  x\n\nb: 1"},
      {"kept block scalar at the end", "a: >+\n  x", "b", value(" 1"), {}, "a: >-\n  x\n\nb: 1"},
      {"block scalar with indentation indicator", "p:\n  a: |2 # c\n    x", "p.b", value(" 1"), {},
       "p:\n  a: |-2 # c\n    x\n  b: 1"},
      {"stripped block scalar stays", "a: |-\n  x", "b", value(" 1"), {}, "a: |-\n  x\n\nb: 1"},
      {"null parent two levels up", "p:\nz: 1\n", "p.q.k", value(" 1"), {}, "p:\n  q:\n    k: 1\nz: 1\n"},
      // A blank line holding a tab stays with the entry above: below a new
      // key a tab there would indent its value.
      {"new parent after a blank line holding a tab", "a:\n  b\n \t\n", "q.r", value(" 1"), {},
       "a:\n  b\n \t\nq:\n  r: 1\n"},
      {"new null key there, before the next one", "p:\n  a: x\n   \t\n \n\n  c: 2\n", "p.b", value(""), {"p.a"},
       "p:\n  a: x\n   \t\n  b:\n \n\n  c: 2\n"},
      {"null parent below a block", "a:\n  p:\n", "a.p.q.k", value(" 1"), {}, "a:\n  p:\n    q:\n      k: 1\n"},
      {"block scalar with a final break stays", "a: |\n  x\n", "b", value(" 1"), {}, "a: |\n  x\n\nb: 1\n"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = NewPatch(c.text);
    ASSERT_TRUE(p.has_value()) << p.error().Message();
    base::Error err = p->Set(c.path, c.render, c.before);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(p->Bytes(), c.want);
    NodePtr before = testutil::parse(c.text), after = testutil::parse(p->Bytes());
    EXPECT_TRUE(sameValuesBesides(*before, *after, c.path)) << p->Bytes();
  }
}

TEST(PatchSet, FailedSetChangesNothing) {
  struct Case {
    const char* text;
    const char* path;
    Render render;
    const char* want;
  } cases[] = {
      // The parent "new" was created before the value failed to parse.
      {"a: 1\n", "new.k", value(" [unclosed"), ": [4:1] did not find expected ',' or ']' (while parsing a flow sequence)"},
      // "{}" was opened before the value failed.
      {"p: {}\n", "p.k", value(" [unclosed"), ": [3:1] did not find expected ',' or ']' (while parsing a flow sequence)"},
      // An inline map continued at column 0: a key written below it would
      // land in the top map.
      {"a: {\nc: 1}\nd: 2\n", "a.b", value(" 5"),
       "line 1: a is written on one line ({...}); write it one key a line to upgrade"},
      {"{a: 1,\nb: 2}\n", "a", value(" 5"),
       "line 1: a block written on one line ({...}) cannot be rewritten; write it one key a line"},
      // A rendering that writes another key too.
      {"a: 1\nb: 2\n", "a", value(" 1\nb: 3"), ":3: key \"b\" is given twice"},
      {"a: 1\n", "b", value(" 1\nc: 3"), "setting b here would change other keys of the file: set it by hand"},
      // A key below an explicit key without a value line would join the key.
      {"x: 1\n? a\n", "a.n", value(" 1"),
       "line 2: a is written as an explicit key (? ...) without a value; write it as a: first"},
      // A block scalar key ending the text: no line can follow it unchanged.
      {"? |\n  x", "n", value(" 1"), "setting n here would change other keys of the file: set it by hand"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto p = NewPatch(c.text);
    ASSERT_TRUE(p.has_value()) << p.error().Message();
    EXPECT_EQ(testutil::msg(p->Set(c.path, c.render)), c.want);
    EXPECT_EQ(p->Bytes(), c.text);
  }
}

TEST(PatchDelete, Cases) {
  struct Case {
    const char* name;
    const char* text;
    const char* path;
    const char* want;
  } cases[] = {
      {"with its comment lines and block", "a: 1\n# about b\nb:\n  c: 1\n  # inner\n  d: 2\ne: 3\n", "b",
       "a: 1\ne: 3\n"},
      {"only key removes the parents", "top: 1\np:\n  q:\n    k: 1\nz: 2\n", "p.q.k", "top: 1\nz: 2\n"},
      {"a parent with other keys stays", "p:\n  k: 1\n  j: 2\n", "p.k", "p:\n  j: 2\n"},
      {"between blank lines leaves one", "a: 1\n\nb: 2\n\nc: 3\n", "b", "a: 1\n\nc: 3\n"},
      {"absent key", "a: 1  # keep\n\n\n", "zz", "a: 1  # keep\n\n\n"},
      {"absent below a scalar", "a: 1\n", "a.b", "a: 1\n"},
      {"foot comments stay", "a:\n  b: 1\n  # foot of a\nc: 2\n", "a.b", "  # foot of a\nc: 2\n"},
      {"last key without line break", "a: 1\nb: 2", "b", "a: 1"},
      {"last key without line break, carriage returns", "a: 1\r\nb: 2", "b", "a: 1"},
      {"last key after a block scalar, carriage returns", "a: |\r\n  x\r\nb: 1", "b", "a: |\r\n  x\r\n"},
      {"the whole text", "a: 1", "a", ""},
      // The block scalar above keeps the line break that ended it.
      {"last key after a block scalar", "a: |\n  x\nb: 1", "b", "a: |\n  x\n"},
      {"last key after a kept block scalar", "a: |+\n  x\n\nb: 1", "b", "a: |+\n  x\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = NewPatch(c.text);
    ASSERT_TRUE(p.has_value());
    base::Error err = p->Delete(c.path);
    ASSERT_FALSE(err) << err.Message();
    EXPECT_EQ(p->Bytes(), c.want);
    NodePtr before = testutil::parse(c.text), after = testutil::parse(p->Bytes());
    EXPECT_TRUE(sameValuesBesides(*before, *after, c.path)) << p->Bytes();
  }
}

TEST(Patch, HasAndParseErrors) {
  auto p = NewPatch("a:\n  b: 1\nc: {d: 1}\n");
  ASSERT_TRUE(p.has_value());
  EXPECT_TRUE(p->Has("a.b"));
  EXPECT_TRUE(p->Has("a"));
  EXPECT_FALSE(p->Has("a.x"));
  EXPECT_FALSE(p->Has("c.d"));  // refused: written inline
  EXPECT_EQ(NewPatch("- 1\n").error().Message(), ": the file must be a mapping of keys");
  EXPECT_EQ(NewPatch("a: 1\n---\nb: 2\n").error().Message(), ": one YAML document per file");
}

// The entries' lines: comments above a key belong to it only at its column,
// and blank or comment lines at the foot of a block belong to what follows.
TEST(TextLines, Entries) {
  const char* text =
      "# file header\n"
      "\n"
      "# about a\n"
      "a:\n"
      "  x: 1\n"
      "  # foot of a\n"
      "\n"
      "   # not b's (column)\n"
      "# about b\n"
      "b: 2\n";
  auto t = textLines::make(text);
  ASSERT_TRUE(t.has_value());
  auto ents = t->entries(*t->doc, t->count() - 1);
  ASSERT_TRUE(ents.has_value());
  ASSERT_EQ(ents->size(), 2u);
  EXPECT_EQ((*ents)[0].start, 2);
  EXPECT_EQ((*ents)[0].keyLine, 3);
  EXPECT_EQ((*ents)[0].end, 4);
  EXPECT_EQ((*ents)[1].start, 8);
  EXPECT_EQ((*ents)[1].keyLine, 9);
  EXPECT_EQ((*ents)[1].end, 9);
  auto x = t->find("a.x");
  ASSERT_TRUE(x.has_value() && x->has_value());
  EXPECT_EQ((*x)->col, 2);
  EXPECT_EQ((*x)->end, 4);
}

TEST(TrailingComment, Pattern) {
  struct Case {
    const char* line;
    size_t start, hash;
  } cases[] = {
      {"a: 1  # c", 4, 6},
      {"a: b#c", std::string::npos, std::string::npos},
      {"a: b#c #d", 6, 7},
      {"a: 'x' # c", 6, 7},
      {"a: 1 # it's", std::string::npos, std::string::npos},
      {"# whole", std::string::npos, std::string::npos},
      {"a:\t# tab", 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    trailingComment tc = findTrailingComment(c.line);
    EXPECT_EQ(tc.start, c.start);
    EXPECT_EQ(tc.hash, c.hash);
  }
}

// Random sets and deletes on a commented file: every result loads and holds
// exactly the values set, and the file's comments outside the touched keys
// stay.
TEST(Patch, RandomEditsKeepValuesAndLoad) {
  const std::string startLF =
      "# Lapse assumptions\n"
      "# written by hand\n"
      "\n"
      "rate: 0.05  # annual\n"
      "\n"
      "# the lapse block\n"
      "lapse:\n"
      "  base: 0.1\n"
      "  # shock at the end of the level term\n"
      "  shock: 0.3\n"
      "  dyn:\n"
      "    floor: 0.5 # never below\n"
      "    cap: 2\n"
      "\n"
      "mort:\n"
      "  table: cso\n"
      "\n"
      "# end of file\n";
  const std::vector<std::string> leaves = {"rate",          "lapse.base", "lapse.shock", "lapse.dyn.floor",
                                           "lapse.dyn.cap", "mort.table", "mort.scale.name", "notes",
                                           "extra.deep.key.leaf"};
  std::mt19937 rng(20261217);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const bool crlf = round % 2 == 1;
    const std::string start = crlf ? base::ReplaceAll(startLF, "\n", "\r\n") : startLF;
    auto p = NewPatch(start);
    ASSERT_TRUE(p.has_value());
    std::map<std::string, std::string> want = {{"rate", "0.05"},         {"lapse.base", "0.1"},
                                               {"lapse.shock", "0.3"},   {"lapse.dyn.floor", "0.5"},
                                               {"lapse.dyn.cap", "2"},   {"mort.table", "cso"}};
    std::map<std::string, std::vector<std::string>> lists;
    for (int step = 0; step < 25; ++step) {
      const std::string& path = leaves[rng() % leaves.size()];
      std::string before = leaves[rng() % leaves.size()];
      SCOPED_TRACE(path);
      int what = static_cast<int>(rng() % 4);
      base::Error err;
      if (what == 0) {
        err = p->Delete(path);
        want.erase(path);
        lists.erase(path);
      } else if (what == 3) {
        std::vector<std::string> items = {std::to_string(rng() % 100), "x" + std::to_string(rng() % 10)};
        err = p->Set(path, block(items), {before});
        want.erase(path);
        lists[path] = items;
      } else {
        std::string v = what == 1 ? std::to_string(rng() % 1000) : "t" + std::to_string(rng() % 1000);
        err = p->Set(path, value(" " + v), {before});
        want[path] = v;
        lists.erase(path);
      }
      ASSERT_FALSE(err) << err.Message() << "\n" << p->Bytes();
      const std::string raw = p->Bytes();
      // Line ends stay those of the file.
      if (crlf) {
        EXPECT_EQ(base::ReplaceAll(raw, "\r\n", "").find('\n'), std::string::npos) << raw;
      } else {
        EXPECT_EQ(raw.find('\r'), std::string::npos) << raw;
      }
      const std::string text = base::ReplaceAll(raw, "\r\n", "\n");
      auto tree = ParseText(raw, "patched.yaml");
      ASSERT_TRUE(tree.has_value()) << text << "\n" << tree.error().Message();
      for (const std::string& leaf : leaves) {
        const Node* n = (*tree)->At(leaf);
        if (auto w = want.find(leaf); w != want.end()) {
          ASSERT_NE(n, nullptr) << leaf << "\n" << text;
          EXPECT_EQ(n->ScalarText(), w->second) << leaf << "\n" << text;
        } else if (auto l = lists.find(leaf); l != lists.end()) {
          ASSERT_NE(n, nullptr) << leaf << "\n" << text;
          ASSERT_EQ(n->Kind, SeqNode) << text;
          ASSERT_EQ(n->Items.size(), 2u);
          EXPECT_EQ(n->Items[1]->Str, l->second[1]);
        } else {
          EXPECT_EQ(n, nullptr) << leaf << "\n" << text;
        }
      }
      // A parent with nothing left below it is gone.
      for (std::string parent : {"lapse", "lapse.dyn", "mort", "mort.scale", "extra"}) {
        bool any = false;
        for (const auto& [k, v] : want) any = any || k.starts_with(parent + ".");
        for (const auto& [k, v] : lists) any = any || k.starts_with(parent + ".");
        EXPECT_EQ((*tree)->At(parent) != nullptr, any) << parent << "\n" << text;
      }
      EXPECT_TRUE(text.starts_with("# Lapse assumptions\n# written by hand\n")) << text;
      EXPECT_NE(text.find("# end of file"), std::string::npos) << text;
      EXPECT_EQ(text.find("\n\n\n"), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace quorvelin::yamlx

namespace quorvelin::yamlx {
namespace {

TEST(ExpandFlowParents, Cases) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> paths;
    const char* want;
  } cases[] = {
      {"one parent", "p: {a: 1, b: 2}\n", {"p.k"}, "p:\n  a: 1\n  b: 2\n"},
      {"the key alone", "p: {a: 1, b: 2}\n", {"p"}, "p: {a: 1, b: 2}\n"},
      {"block parents", "p:\n  a: {x: 1}\n", {"p.k"}, "p:\n  a: {x: 1}\n"},
      {"nested, with a comment after it", "x: 1\np: {q: {a: 1}, r: 'two'}  # c\n", {"p.q.k"},
       "x: 1\np:\n  q:\n    a: 1\n  r: 'two'  # c\n"},
      {"inline below a block", "p:\n  q: {a: 1}\n  z: 0\n", {"p.q.k"}, "p:\n  q:\n    a: 1\n  z: 0\n"},
      {"unmarked inline map stays", "p: {a: {x: 1}, b: [1, 2]}\n", {"p.k"}, "p:\n  a: {x: 1}\n  b: [1, 2]\n"},
      {"inside a list item", "l:\n  - p: {a: 1}\n", {"l.p.k"}, "l:\n  - p: {a: 1}\n"},
      {"over several lines with a comment", "p: {a: 1,  # one\n   b: 2}\n", {"p.k"},
       "p:\n  # one\n  a: 1\n  b: 2\n"},
      {"carriage returns", "p: {a: 1}\r\nq: 2\r\n", {"p.k"}, "p:\r\n  a: 1\r\nq: 2\r\n"},
      {"a top map written inline stays", "{b: 1}\n", {"a"}, "{b: 1}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = ExpandFlowParents(c.text, c.paths);
    ASSERT_TRUE(out.has_value()) << out.error().Message();
    EXPECT_EQ(*out, c.want);
    testutil::expectLoads(*out);
  }
}

TEST(ExpandFlowParents, ThenPatch) {
  auto out = ExpandFlowParents("# rates\np: {a: 1}  # inline\n", {"p.k"});
  ASSERT_TRUE(out.has_value());
  auto p = NewPatch(*out);
  ASSERT_TRUE(p.has_value());
  ASSERT_FALSE(p->Set("p.k", value(" 2")));
  EXPECT_EQ(p->Bytes(), "# rates\np:\n  a: 1  # inline\n  k: 2\n");
}

TEST(ExpandFlowParents, Refusals) {
  auto out = ExpandFlowParents("{p: {a: 1}}\n", {"p.k"});
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().Message().starts_with("expand inline map: ")) << out.error().Message();
  EXPECT_FALSE(ExpandFlowParents("a: [\n", {"a.b"}).has_value());
  auto same = ExpandFlowParents("- 1\n", {"a.b"});
  ASSERT_TRUE(same.has_value());
  EXPECT_EQ(*same, "- 1\n");
  // Lines are written with the file's LF or CRLF: other line ends are refused
  // once there is something to write, and left alone otherwise.
  auto cr = ExpandFlowParents("x: 1\np: {a: 1}\rq: 2\n", {"p.k"});
  ASSERT_FALSE(cr.has_value());
  EXPECT_EQ(cr.error().Message(),
            "line 2 ends with a carriage return alone (CR): save the file with LF or CRLF line ends to edit it here");
  auto untouched = ExpandFlowParents("p:\r  a: 1\n", {"p.k"});
  ASSERT_TRUE(untouched.has_value());
  EXPECT_EQ(*untouched, "p:\r  a: 1\n");
}

}  // namespace
}  // namespace quorvelin::yamlx

namespace quorvelin::yamlx {
namespace {

// Inline parents of random depth are expanded so that the key below them can
// be set; the other keys and the comments stay.
TEST(ExpandFlowParents, RandomInlineParentsThenSet) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // p0: {p1: {p2: {...}}}, each level inline or block, with a sibling.
    const int depth = 1 + pick(4);
    std::vector<bool> inlineAt(depth);
    for (size_t i = 0; i < inlineAt.size(); ++i) inlineAt[i] = pick(2) == 0;
    std::function<std::string(int, int, bool)> write = [&](int level, int indent, bool flow) -> std::string {
      std::string key = "p" + std::to_string(level);
      std::string sib = "s" + std::to_string(level) + ": " + std::to_string(level);
      if (level == depth) return flow ? sib : std::string(indent, ' ') + sib + "\n";
      bool in = flow || inlineAt[level];
      std::string inner = write(level + 1, indent + 2, in);
      if (flow) return key + ": {" + inner + "}, " + sib;
      std::string sp(indent, ' ');
      if (in) return sp + "# about " + key + "\n" + sp + key + ": {" + inner + "}  # " + key + "\n" + sp + sib + "\n";
      return sp + "# about " + key + "\n" + sp + key + ":\n" + inner + sp + sib + "\n";
    };
    const std::string text = "# head\n" + write(0, 0, false) + "# tail\n";
    std::string path;
    for (int l = 0; l < depth; ++l) path += "p" + std::to_string(l) + ".";
    path += "new";
    auto expanded = ExpandFlowParents(text, {path});
    ASSERT_TRUE(expanded.has_value()) << text << expanded.error().Message();
    auto p = NewPatch(*expanded);
    ASSERT_TRUE(p.has_value()) << *expanded;
    base::Error err = p->Set(path, value(" 42"));
    ASSERT_FALSE(err) << err.Message() << "\n" << text << "----\n" << *expanded;
    auto tree = ParseText(p->Bytes(), "x.yaml");
    ASSERT_TRUE(tree.has_value()) << p->Bytes();
    EXPECT_EQ((*tree)->At(path)->Raw, "42") << p->Bytes();
    for (int l = 0; l <= depth; ++l) {
      std::string sib;
      for (int k = 0; k < l; ++k) sib += "p" + std::to_string(k) + ".";
      sib += "s" + std::to_string(l);
      ASSERT_NE((*tree)->At(sib), nullptr) << sib << "\n" << p->Bytes();
      EXPECT_EQ((*tree)->At(sib)->Raw, std::to_string(l));
    }
    // The comment after the outermost inline parent stays.
    for (int l = 0; l < depth; ++l) {
      if (inlineAt[l]) {
        EXPECT_NE(p->Bytes().find("# p" + std::to_string(l)), std::string::npos) << p->Bytes();
        break;
      }
    }
    EXPECT_TRUE(p->Bytes().starts_with("# head\n")) << p->Bytes();
    EXPECT_NE(p->Bytes().find("# tail"), std::string::npos) << p->Bytes();
  }
}

}  // namespace
}  // namespace quorvelin::yamlx

