#include "yamlx/extends.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "yamlx/operators.h"
#include "yamlx/test_helpers.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::yamlx {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

using testutil::msg;

Options withOperators() {
  Options o;
  o.Operators = true;
  return o;
}

Options withLayer(const std::string& path) {
  Options o;
  o.Layers = {{path, nullptr}};
  return o;
}

TEST(Extends, BasePathOrRefusal) {
  struct Case {
    std::string text, want, err;
  } cases[] = {
      {"a: 1\n", "", ""},
      {"extends: '  base.yaml '\n", "base.yaml", ""},
      {"a: 1\nextends: ''\n", "", "f.yaml:2: \"extends\" must be the path of one base file"},
      {"extends: 5\n", "", "f.yaml:1: \"extends\" must be the path of one base file"},
      {"extends: [a.yaml]\n", "", "f.yaml:1: \"extends\" must be the path of one base file"},
      {"extends:\n", "", "f.yaml:1: \"extends\" must be the path of one base file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    base::Result<NodePtr> tree = ParseText(c.text, "f.yaml");
    ASSERT_THAT(tree, IsOk());
    base::Result<std::string> got = Extends(**tree);
    if (c.err.empty()) {
      ASSERT_THAT(got, IsOk());
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_THAT(got, HasMessage(c.err));
    }
  }
}

TEST(Merge, ChildOverBase) {
  base::Result<NodePtr> b = ParseText("a: 1\nm: {x: 1, y: [1, 2]}\nl: [1]\nk: {z: 1}\n", "base.yaml");
  base::Result<NodePtr> c = ParseText("n: 2\nm: {y: [3], w: ~}\nl: {q: 1}\na: ~\nk: 5\n", "child.yaml");
  ASSERT_THAT(b, IsOk());
  ASSERT_THAT(c, IsOk());
  NodePtr m = Merge(*b, *c);
  EXPECT_EQ(m->Canonical().Text,
            "m:\n  x: 1\n  y:\n    - 3\nl:\n  q: 1\nk: 5\nn: 2\n");
  EXPECT_EQ(m->KeyPos[0].File, "child.yaml");  // m keeps its place, points at the child
}

TEST(Merge, DeepTreesDoNotOverflow) {
  NodePtr base = Node::Map("b", 1);
  NodePtr child = Node::Map("c", 1);
  Node* b = base.get();
  Node* c = child.get();
  for (int i = 0; i < 50000; ++i) {
    NodePtr nb = Node::Map("b", 1);
    NodePtr nc = Node::Map("c", 1);
    b->set("k", nb, Pos{"b", 1});
    c->set("k", nc, Pos{"c", 1});
    b = nb.get();
    c = nc.get();
  }
  c->set("leaf", Node::Scalar("1", "c", 1), Pos{"c", 1});
  NodePtr m = Merge(base, child);
  const Node* n = m.get();
  for (int i = 0; i < 50000; ++i) n = n->Get("k");
  ASSERT_NE(n->Get("leaf"), nullptr);
}

TEST(LoadMerged, ChainOfThreeWithOperators) {
  testkit::TempDir d;
  d.write("base/base.yaml", "lapse:\n  scalar: 0.65\n  table: rates.csv\nname: base\n");
  d.write("lob/file.yaml", "extends: ../base/base.yaml\nlapse:\n  scalar: {times: 1.1}\n");
  d.write("sens/layer.yaml", "lapse:\n  scalar: {times: 1.2}\n");
  Options opts;
  opts.Operators = true;
  opts.PathKeys = {"lapse.table"};
  opts.Layers = {{d.path("sens/layer.yaml"), nullptr}};
  base::Result<MergedTree> r = LoadMergedWith(d.path("lob/file.yaml"), opts);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->tree->At("lapse.scalar")->Raw, FormatNumber(0.65 * 1.1 * 1.2));
  EXPECT_EQ(r->tree->At("lapse.table")->Str, "../base/rates.csv");
  EXPECT_EQ(r->sources, (std::vector<std::string>{d.path("sens/layer.yaml"), d.path("lob/file.yaml"),
                                                 d.path("base/base.yaml")}));
  EXPECT_EQ(r->hash, platform::SHA256Hex(r->tree->Canonical().Text));
}

TEST(LoadMerged, ChainHashIgnoresCommentsAndSingleFileHashesBytes) {
  testkit::TempDir d;
  std::string base = d.write("base.yaml", "a: 1\nb: [1, 2]\n");
  std::string child = d.write("child.yaml", "extends: base.yaml\nb: [3]\n");
  base::Result<MergedTree> first = LoadMerged(child, {});
  ASSERT_THAT(first, IsOk());
  d.write("base.yaml", "# a comment\na:   1   # here too\nb: [1, 2]\n");
  base::Result<MergedTree> second = LoadMerged(child, {});
  ASSERT_THAT(second, IsOk());
  EXPECT_EQ(first->hash, second->hash);

  std::string raw = "# only one file\na: 1\n";
  std::string single = d.write("single.yaml", raw);
  base::Result<MergedTree> one = LoadMerged(single, {});
  ASSERT_THAT(one, IsOk());
  EXPECT_EQ(one->hash, platform::SHA256Hex(raw));
  EXPECT_EQ(one->sources, std::vector<std::string>{single});
}

TEST(LoadMerged, ChainOfEightLoadsAndNineIsRefused) {
  testkit::TempDir d;
  d.write("f1.yaml", "k1: 1\n");
  for (int i = 2; i <= 9; ++i) {
    d.write(base::Sprintf("f%d.yaml", i), base::Sprintf("extends: f%d.yaml\nk%d: %d\n", i - 1, i, i));
  }
  base::Result<MergedTree> eight = LoadMerged(d.path("f8.yaml"), {});
  ASSERT_THAT(eight, IsOk());
  EXPECT_EQ(eight->sources.size(), 8u);
  EXPECT_EQ(eight->tree->Keys.size(), 8u);

  base::Result<MergedTree> nine = LoadMerged(d.path("f9.yaml"), {});
  std::string list;
  for (int i = 9; i >= 1; --i) list += (list.empty() ? "" : " -> ") + d.path(base::Sprintf("f%d.yaml", i));
  EXPECT_EQ(msg(nine), d.path("f1.yaml") + ": extends chain longer than 8 files: " + list);
}

TEST(LoadMerged, CycleIsWrittenOutInAbsolutePaths) {
  testkit::TempDir d;
  d.write("a.yaml", "extends: b.yaml\n");
  d.write("b.yaml", "extends: a.yaml\n");
  d.write("self.yaml", "extends: ./self.yaml\n");
  base::Result<MergedTree> r = LoadMerged(d.path("a.yaml"), {});
  EXPECT_EQ(msg(r), d.path("a.yaml") + ": extends cycle: " + d.path("a.yaml") + " -> " + d.path("b.yaml") +
                            " -> " + d.path("a.yaml"));
  base::Result<MergedTree> self = LoadMerged(d.path("self.yaml"), {});
  EXPECT_EQ(msg(self), d.path("self.yaml") + ": extends cycle: " + d.path("self.yaml") + " -> " +
                               d.path("self.yaml"));
}

TEST(LoadMerged, RefusalsNameTheirFile) {
  testkit::TempDir d;
  d.write("base.yaml", "a: 1\n");
  d.write("opbase.yaml", "a: {times: 2}\n");
  d.write("layer.yaml", "b: 1\nextends: base.yaml\n");
  d.write("child.yaml", "extends: base.yaml\na: {times: 2}\n");
  d.write("twoops.yaml", "extends: base.yaml\na: {times: 1.2, plus: 0.01}\n");
  d.write("inf.yaml", "extends: base.yaml\na: .inf\n");
  d.write("new.yaml", "extends: base.yaml\nformat_version: 9\n");
  struct Case {
    std::string name, file;
    Options opts;
    std::string err;
  } cases[] = {
      {"operator in a file that may not have them", "child.yaml", {},
       d.path("child.yaml") + ":2: a: times/plus are only allowed in liability (and asset) assumption files"},
      {"operator at the root of a chain", "opbase.yaml", withOperators(),
       d.path("opbase.yaml") + ":1: a: {times: 2} needs a base: this file extends nothing"},
      {"two operators in one map", "twoops.yaml", withOperators(),
       d.path("twoops.yaml") + ":2: a: one operator per key (times or plus); chain files to combine"},
      {"a layer that extends", "base.yaml", withLayer(d.path("layer.yaml")),
       d.path("layer.yaml") + ":2: \"extends\" is not supported in this file: it is merged over another, and "
                              "extends none"},
      {"a non-finite number", "inf.yaml", {}, d.path("inf.yaml") + ":2: a = .inf is not a finite number"},
      {"a newer format_version", "new.yaml", {},
       d.path("new.yaml") + ":2: format_version 9 is newer than this version of quorvelin reads (3): upgrade quorvelin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<MergedTree> r = LoadMergedWith(d.path(c.file), c.opts);
    EXPECT_EQ(msg(r), c.err);
  }
}

TEST(LoadMerged, DependentsAndLayerEdits) {
  testkit::TempDir d;
  d.write("base.yaml", "sg: {on: true}\nsg_premium: 5\nsg_fund: 6\nkeep: 1\n");
  d.write("child.yaml", "extends: base.yaml\nsg: ~\nsg_fund: 7\n");
  Options opts;
  opts.Dependents = {{"sg", {"sg_premium", "sg_fund"}}};
  base::Result<MergedTree> r = LoadMergedWith(d.path("child.yaml"), opts);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->tree->Canonical().Text, "sg_fund: 7\nkeep: 1\n");

  d.write("layer.yaml", "keep: 2\n");
  opts.Layers = {{d.path("layer.yaml"), [](Node& tree) {
                    if (tree.Get("keep") != nullptr) return base::New("layer refused");
                    return base::Error();
                  }}};
  EXPECT_EQ(msg(LoadMergedWith(d.path("child.yaml"), opts)), "layer refused");
}

// A record that takes any content.
struct AnyContent {
  base::Error decodeYAML(const Node&, Decoder&) { return base::Error(); }
};

TEST(LoadWith, ShortListsNameTheItemsLeftOut) {
  testkit::TempDir d;
  d.write("base.yaml",
          "name: b\n"
          "lapse: {table: t.csv}\n"
          "classes:\n"
          "  - {name: a}\n"
          "  - {name: 7}\n"
          "  - {other: 1}\n"
          "  - {name: c}\n"
          "blocks: {inner: [{name: x}, {name: y}]}\n"
          "after: [{name: z}]\n");
  d.write("child.yaml",
          "extends: base.yaml\nblocks: {inner: [{name: y}]}\nclasses: [{name: c}]\nafter: []\n");
  d.write("layer.yaml", "classes: []\n");
  Options opts = withLayer(d.path("layer.yaml"));
  AnyContent record;
  base::Outcome<Loaded> r = LoadWith(d.path("child.yaml"), opts, record);
  ASSERT_THAT(r, IsOk());
  std::vector<ShortList> want = {{"blocks.inner", d.path("child.yaml"), {"x"}},
                                 {"classes", d.path("child.yaml"), {"a", "7"}},
                                 {"after", d.path("child.yaml"), {"z"}},
                                 {"classes", d.path("layer.yaml"), {"c"}}};
  EXPECT_EQ(r->ShortLists, want);
}

TEST(ReadLayer, MovesWarnWithTheFileName) {
  testkit::TempDir d;
  std::string path = d.write("sub/old.yaml", "format_version: 2\nshock: 0.1\n");
  Options opts;
  opts.Moves = {{"shock", "lapse.shock"}};
  base::Result<LayerTree> r = ReadLayer(path, opts);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->tree->Canonical().Text, "lapse:\n  shock: 0.1\n");
  EXPECT_EQ(r->warnings, std::vector<std::string>{
                            "old.yaml: shock is deprecated: it is now lapse.shock (quorvelin upgrade rewrites the file)"});

  d.write("both.yaml", "shock: 0.1\nlapse: {shock: 0.2}\n");
  EXPECT_EQ(msg(ReadLayer(d.path("both.yaml"), opts)),
            d.path("both.yaml") + ":1: shock is the deprecated name of lapse.shock: give one of them");
}

TEST(Layered, GroupsAndFlattens) {
  EXPECT_THAT(Layered("f.yaml", {{"keys", {}}, {"checks", {base::Error()}}}), IsOk());
  base::Error one = Layered("f.yaml", {{"keys", {base::New("a is wrong")}}, {"checks", {}}});
  EXPECT_EQ(msg(one), "f.yaml: a is wrong");
  // An error that names the file already is not prefixed again.
  struct Case {
    std::string err, want;
  } cases[] = {
      {"f.yaml: [1:1] unknown field \"name\"", "f.yaml: [1:1] unknown field \"name\""},
      {"f.yaml:3: lapse.scalar: not a number", "f.yaml:3: lapse.scalar: not a number"},
      {"f.yaml.bak: gone", "f.yaml: f.yaml.bak: gone"},
      {"f.yaml", "f.yaml: f.yaml"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(msg(Layered("f.yaml", {{"keys", {base::New(c.err)}}})), c.want) << c.err;
  base::Error many = Layered("f.yaml", {{"keys", {base::Join({base::New("a"), base::New("b\nc")})}},
                                        {"empty", {}},
                                        {"checks", {base::New("d")}}});
  EXPECT_EQ(msg(many), "f.yaml: 3 errors\n  keys:\n    a\n    b\n    c\n  checks:\n    d");
  std::vector<base::Error> flat = Flatten(many);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[1].Message(), "b\nc");
  base::Error wrapped = base::Errorf("%s: %w", "x", base::New("y"));
  EXPECT_EQ(Flatten(wrapped).size(), 1u);
  EXPECT_TRUE(Flatten(base::Error()).empty());
}


// The record of the tests' kind of file.
struct Rates {
  double scalar = 0;
  std::string table;
  template <class V>
  void visitFields(V&& v) {
    v("scalar", scalar);
    v("table", table);
  }
};

struct Plan {
  std::string name;
  Rates lapse;
  std::vector<double> curve;
  double x = 0;
  template <class V>
  void visitFields(V&& v) {
    v("name", name);
    v("lapse", lapse);
    v("curve", curve);
    v("x", x);
  }
};

TEST(LoadWith, ChainWithLayerMovesOperatorsAndPaths) {
  testkit::TempDir d;
  d.write("base/base.yaml",
          "format_version: 2\n"
          "name: base\n"
          "shock: 0.65\n"  // deprecated: lapse.scalar
          "lapse:\n"
          "  table: rates.csv\n"
          "curve: [1, 2]\n");
  d.write("lob/file.yaml",
          "# the product file\n"
          "extends: ../base/base.yaml\n"
          "format_version: 3\n"
          "lapse:\n"
          "  scalar: {times: 1.1}\n");
  d.write("sens/layer.yaml", "lapse:\n  scalar: {times: 1.2}\ncurve: {times: 2}\n");
  Options opts;
  opts.Operators = true;
  opts.PathKeys = {"lapse.table"};
  opts.Moves = {{"shock", "lapse.scalar"}};
  opts.Layers = {{d.path("sens/layer.yaml"), nullptr}};
  Plan plan;
  base::Outcome<Loaded> r = LoadWith(d.path("lob/file.yaml"), opts, plan);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(plan.name, "base");
  EXPECT_EQ(plan.lapse.scalar, 0.65 * 1.1 * 1.2);
  EXPECT_EQ(plan.lapse.table, "../base/rates.csv");
  EXPECT_EQ(plan.curve, (std::vector<double>{2, 4}));
  const Loaded& l = *r;
  EXPECT_EQ(l.Version, 3);
  EXPECT_EQ(l.Sources, (std::vector<std::string>{d.path("sens/layer.yaml"), d.path("lob/file.yaml"),
                                                 d.path("base/base.yaml")}));
  EXPECT_EQ(l.Warnings, std::vector<std::string>{"base.yaml: shock is deprecated: it is now lapse.scalar "
                                                 "(quorvelin upgrade rewrites the file)"});
  EXPECT_EQ(l.Operators, (std::vector<std::string>{"lapse.scalar 0.65 × 1.1 = 0.7150000000000001",
                                                   "lapse.scalar 0.7150000000000001 × 1.2 = " +
                                                       FormatNumber(0.65 * 1.1 * 1.2),
                                                   "curve: each of 2 values × 2"}));
  EXPECT_EQ(l.Paths, (std::vector<PathValue>{{"lapse.table", d.path("base/rates.csv")}}));
  EXPECT_EQ(l.File.Path, d.path("lob/file.yaml"));
  EXPECT_EQ(l.File.SHA256, platform::SHA256Hex(l.File.Raw));
  EXPECT_EQ(l.File.Raw,
            "name: \"base\"\n"
            "lapse:\n"
            "  table: \"../base/rates.csv\"\n"
            "  scalar: " + FormatNumber(0.65 * 1.1 * 1.2) + "\n"
            "curve:\n"
            "  - 2\n"
            "  - 4\n");
}

TEST(LoadWith, PlainFileHashesItsBytes) {
  testkit::TempDir d;
  std::string raw = "format_version: 2   # kept\nname: one\nlapse: {table: t.csv}\n";
  std::string path = d.write("one.yaml", raw);
  Options opts;
  opts.PathKeys = {"lapse.table"};
  opts.Moves = {{"old", "new"}};
  Plan plan;
  base::Outcome<Loaded> r = LoadWith(path, opts, plan);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(r->File.Raw, raw);
  EXPECT_EQ(r->File.SHA256, platform::SHA256Hex(raw));
  EXPECT_EQ(r->Sources, std::vector<std::string>{path});
  EXPECT_EQ(r->Version, 2);
  EXPECT_EQ(r->Paths, (std::vector<PathValue>{{"lapse.table", d.path("t.csv")}}));
  EXPECT_TRUE(r->Warnings.empty());
}

TEST(LoadWith, DeprecatedKeyTakesTheChainRoadButHashesTheBytes) {
  testkit::TempDir d;
  std::string raw = "name: one\nshock: 0.5\n";
  std::string path = d.write("one.yaml", raw);
  Options opts;
  opts.Moves = {{"shock", "lapse.scalar"}};
  Plan plan;
  base::Outcome<Loaded> r = LoadWith(path, opts, plan);
  ASSERT_THAT(r, IsOk());
  EXPECT_EQ(plan.lapse.scalar, 0.5);
  EXPECT_EQ(r->File.SHA256, platform::SHA256Hex(raw));
  EXPECT_EQ(r->File.Raw, "name: \"one\"\nlapse:\n  scalar: 0.5\n");
  EXPECT_EQ(r->Warnings.size(), 1u);
}

TEST(LoadWith, CarriageReturnLinesKeepTheirVersion) {
  testkit::TempDir d;
  std::string plainPath = d.write("crlf.yaml", "format_version: 2\r\nname: one\r\n");
  std::string basePath = d.write("crlfbase.yaml", "format_version: 3\r\nname: base\r\n");
  std::string childPath = d.write("crlfchild.yaml", "extends: crlfbase.yaml\r\nformat_version: 2\r\nx: 1\r\n");
  for (const std::string& path : {plainPath, childPath}) {
    SCOPED_TRACE(path);
    Plan plan;
    base::Outcome<Loaded> r = LoadWith(path, Options{}, plan);
    ASSERT_THAT(r, IsOk());
    EXPECT_EQ(r->Version, 2);
  }
  (void)basePath;
}

TEST(LoadWith, PendingOperatorsHaveNothingToApplyTo) {
  testkit::TempDir d;
  d.write("base.yaml", "name: b\n");
  d.write("one.yaml", "extends: base.yaml\nx: {times: 1.1}\n");
  d.write("two.yaml", "extends: one.yaml\nname: two\nx: {plus: 0.01}\n");
  Options opts;
  opts.Operators = true;
  Plan plan;
  base::Outcome<Loaded> r = LoadWith(d.path("two.yaml"), opts, plan);
  ASSERT_TRUE(completeDecode(r.error())) << msg(r);
  EXPECT_EQ(msg(r), d.path("two.yaml") +
                            ":3: x: {times: 1.1} then {plus: 0.01} has nothing to apply to (the base does not set it)");
  EXPECT_EQ(plan.name, "two");
  EXPECT_EQ(r->Sources.size(), 3u);

  // The error lies under the pending key (an unknown field `times` of the
  // block): the enclosing key is the one named.
  d.write("block.yaml", "extends: base.yaml\nlapse: {times: 1.1}\n");
  Plan other;
  base::Outcome<Loaded> b = LoadWith(d.path("block.yaml"), opts, other);
  EXPECT_EQ(msg(b),
            d.path("block.yaml") + ":2: lapse: {times: 1.1} has nothing to apply to (the base does not set it)");
}

TEST(LoadWith, RefusalsOnBothRoads) {
  testkit::TempDir d;
  d.write("ops.yaml", "name: a\nx: {times: 2}\n");
  d.write("alias.yaml", "name: &n a\ncurve: [1]\nx: *n\n");
  struct Case {
    std::string file;
    Options opts;
    std::string err;
  } cases[] = {
      {"ops.yaml", withOperators(), d.path("ops.yaml") + ":2: x: {times: 2} needs a base: this file extends nothing"},
      {"alias.yaml", {}, d.path("alias.yaml") + ":3: aliases are not supported in a file that extends or is extended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Plan plan;
    base::Outcome<Loaded> r = LoadWith(d.path(c.file), c.opts, plan);
    EXPECT_EQ(msg(r), c.err);
    EXPECT_FALSE(r.has_value());
  }
}

TEST(LoadExtends, DecodeErrorsEndTheChainLoad) {
  testkit::TempDir d;
  d.write("base.yaml", "name: b\nlapse: {table: t.csv}\n");
  std::string child = d.write("child.yaml", "extends: base.yaml\nx: 2\n");
  std::string bad = d.write("bad.yaml", "extends: base.yaml\nunknown: 2\n");
  Plan plan;
  base::Outcome<ExtendedFile> ok = LoadExtends(child, std::vector<std::string>{"lapse.table"}, plan);
  ASSERT_THAT(ok, IsOk());
  EXPECT_EQ(plan.x, 2);
  EXPECT_EQ(ok->sources, (std::vector<std::string>{child, d.path("base.yaml")}));
  EXPECT_EQ(ok->file.Raw, "name: \"b\"\nlapse:\n  table: \"t.csv\"\nx: 2\n");

  Plan other;
  base::Outcome<ExtendedFile> r = LoadExtends(bad, {}, other);
  EXPECT_THAT(r, Not(IsOk()));
  EXPECT_FALSE(r.has_value());
}

}  // namespace
}  // namespace quorvelin::yamlx
