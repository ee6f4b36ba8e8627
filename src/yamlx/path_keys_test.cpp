#include "yamlx/path_keys.h"

#include <gtest/gtest.h>
#include "yamlx/test_helpers.h"

namespace quorvelin::yamlx {
namespace {

using testutil::parse;

std::vector<std::string> found(const Node& tree, std::vector<std::string> keys) {
  std::vector<std::string> out;
  eachPath(tree, keys, [&](std::string_view key, const Node& v) { out.push_back(std::string(key) + "=" + v.Str); });
  return out;
}

TEST(EachPath, FindsPathValues) {
  struct Case {
    std::string name, text;
    std::vector<std::string> keys;
    std::vector<std::string> want;
  } cases[] = {
      {"words are left alone", "a: ' None '\nb: x.csv\n", {"a:none", "b:none"}, {"b=x.csv"}},
      {"a word may hold a colon", "a: 'std:v2'\n", {"a:std:v2"}, {}},
      {"numbers are no paths", "a: '0.5'\nb: 7\n", {"a", "b"}, {}},
      {"star", "t:\n  x: a.csv\n  y: b.csv\n  z: ''\n", {"t.*"}, {"t.*=a.csv", "t.*=b.csv"}},
      {"rule list values", "m:\n  - {when: {sex: F}, value: f.csv}\n  - {when: {sex: M}}\n  - {value: m.csv}\n",
       {"m"},
       {"m=f.csv", "m=m.csv"}},
      {"list part", "s:\n  files: [a.csv, 5, b.csv]\n", {"s.files[]"}, {"s.files[]=a.csv", "s.files[]=b.csv"}},
      {"a list of texts without []", "s:\n  files: [a.csv, b.csv]\n", {"s.files"}, {}},
      {"list part then key", "l:\n  - {f: a.csv}\n  - {g: b.csv}\n", {"l[].f"}, {"l[].f=a.csv"}},
      {"any from_table in tree order",
       "a:\n  - {from_table: one.csv}\n  - {from_table: 3}\nb: {c: {from_table: two.csv}}\nfrom_table: three.csv\n",
       {"**.from_table"},
       {"**.from_table=one.csv", "**.from_table=two.csv", "**.from_table=three.csv"}},
      {"path-key order first", "a: 1.csv\nb: 2.csv\n", {"b", "a"}, {"b=2.csv", "a=1.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(*parse(c.text), c.keys), c.want);
  }
}

TEST(PathsAt, ResolvesAndListsEachFileOnce) {
  NodePtr tree = parse("a: ' t.csv '\nb: ./t.csv\nc: /abs/u.csv\nd: ../v.csv\n");
  std::vector<PathValue> got = PathsAt(*tree, std::vector<std::string>{"a", "b", "c", "d"}, "model/lob/f.yaml");
  std::vector<PathValue> want = {{"a", "model/lob/t.csv"}, {"c", "/abs/u.csv"}, {"d", "model/v.csv"}};
  EXPECT_EQ(got, want);
}

TEST(RewritePaths, RebasesRelativePaths) {
  NodePtr tree = parse("a: t.csv\nb: /abs/u.csv\nc: sub/w.csv\nn: none\n");
  RewritePaths(*tree, std::vector<std::string>{"a", "b", "c", "n:none"}, "model/base", "model/lob");
  EXPECT_EQ(tree->Get("a")->Str, "../base/t.csv");
  EXPECT_EQ(tree->Get("b")->Str, "/abs/u.csv");
  EXPECT_EQ(tree->Get("c")->Str, "../base/sub/w.csv");
  EXPECT_EQ(tree->Get("n")->Str, "none");

  // One folder absolute and the other not: no relative path, the value stays.
  RewritePaths(*tree, std::vector<std::string>{"a"}, "/x", "model");
  EXPECT_EQ(tree->Get("a")->Str, "../base/t.csv");
}

TEST(EachPath, DeeplyNestedRuleListsDoNotOverflow) {
  // value: [ {value: [ {value: ... } ] } ] nested far beyond any file.
  NodePtr root = Node::Map("f.yaml", 1);
  NodePtr cur = Node::Map("f.yaml", 1);
  cur->Kind = SeqNode;
  root->set("m", cur, Pos{"f.yaml", 1});
  for (int i = 0; i < 20000; ++i) {
    NodePtr item = Node::Map("f.yaml", 1);
    NodePtr list = Node::Map("f.yaml", 1);
    list->Kind = SeqNode;
    item->set("value", list, Pos{"f.yaml", 1});
    cur->Items.push_back(item);
    cur = list;
  }
  NodePtr item = Node::Map("f.yaml", 1);
  item->set("value", Node::Text("deep.csv", "f.yaml", 1), Pos{"f.yaml", 1});
  cur->Items.push_back(item);
  EXPECT_EQ(found(*root, {"m"}), std::vector<std::string>{"m=deep.csv"});
}

}  // namespace
}  // namespace quorvelin::yamlx
