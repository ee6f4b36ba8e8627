#include "yamlx/moves.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "yamlx/test_helpers.h"

namespace quorvelin::yamlx {
namespace {

using testutil::parse;

std::string warn(std::string_view from, std::string_view to) {
  return std::string(from) + " is deprecated: it is now " + std::string(to) +
         " (quorvelin upgrade rewrites the file)";
}

TEST(Move, RenameMeansSameParent) {
  EXPECT_TRUE((Move{"a", "b"}.rename()));
  EXPECT_TRUE((Move{"x.a", "x.b"}.rename()));
  EXPECT_TRUE((Move{"x[].a", "x[].b"}.rename()));
  EXPECT_FALSE((Move{"a", "x.a"}.rename()));
  EXPECT_FALSE((Move{"x.a", "y.a"}.rename()));
}

TEST(ApplyMoves, MovesAndWarns) {
  struct Case {
    std::string name, text;
    std::vector<Move> moves;
    std::string want;  // canonical text after the moves
    std::vector<std::string> warnings;
    std::string err;
  } cases[] = {
      {"absent rename does nothing", "a: 1\n", {{"old", "new"}}, "a: 1\n", {}, ""},
      {"rename keeps the place", "a: 1\nold: 2\nz: 3\n", {{"old", "new"}}, "a: 1\nnew: 2\nz: 3\n",
       {warn("old", "new")}, ""},
      {"rename through a list", "b:\n  - {x: 1}\n  - {y: 2}\n  - {x: 3}\n", {{"b[].x", "b[].z"}},
       "b:\n  -\n    z: 1\n  -\n    y: 2\n  -\n    z: 3\n", {warn("b[].x", "b[].z")}, ""},
      {"rename conflict in one item", "b:\n  - {x: 1}\n  - {x: 2, z: 3}\n", {{"b[].x", "b[].z"}},
       "b:\n  -\n    z: 1\n  -\n    x: 2\n    z: 3\n", {},
       "f.yaml:3: x is the deprecated name of z: give one of them"},
      {"move creates the block at the end", "old: 1\nz: 2\n", {{"old", "blk.new"}}, "z: 2\nblk:\n  new: 1\n",
       {warn("old", "blk.new")}, ""},
      {"move fills a null block where it stands", "blk: ~\nold: 1\nz: 2\n", {{"old", "blk.new"}},
       "blk:\n  new: 1\nz: 2\n", {warn("old", "blk.new")}, ""},
      {"move into a number is refused", "blk: 5\nold: 1\n", {{"old", "blk.new"}}, "blk: 5\n", {},
       "f.yaml:2: cannot move old to blk.new: blk is not a block"},
      {"both given is refused", "a: {x: 1}\nb: {x: 2}\n", {{"a.x", "b.x"}}, "a:\n  x: 1\nb:\n  x: 2\n", {},
       "f.yaml:1: a.x is the deprecated name of b.x: give one of them"},
      {"emptied block goes, its parent stays", "g:\n  p:\n    x: 1\nz: 1\n", {{"g.p.x", "z2"}}, "g: {}\nz: 1\nz2: 1\n",
       {warn("g.p.x", "z2")}, ""},
      {"every move is attempted", "old: 1\nnew: 2\nk: 3\n", {{"old", "new"}, {"k", "b.k"}},
       "old: 1\nnew: 2\nb:\n  k: 3\n", {warn("k", "b.k")}, "f.yaml:1: old is the deprecated name of new: give one of them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodePtr tree = parse(c.text);
    base::Outcome<std::vector<std::string>> r = ApplyMoves(*tree, c.moves);
    EXPECT_EQ(tree->Canonical().Text, c.want);
    EXPECT_EQ(*r, c.warnings);  // the warnings hold beside the conflicts
    EXPECT_EQ(r.error() ? r.error().Message() : "", c.err);
  }
}

TEST(ApplyMoves, MovedKeyPointsAtTheOldLine) {
  NodePtr tree = parse("a: 1\nold: 2\n");
  ASSERT_TRUE(ApplyMoves(*tree, std::vector<Move>{{"old", "blk.new"}}).ok());
  KeyRef ref = lookupNode(*tree, "blk.new");
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.map->KeyPos[ref.index].Line, 2);
  EXPECT_EQ(tree->Get("blk")->Line, 2);
}

TEST(HasMove, FindsOldKeysOnly) {
  NodePtr tree = parse("a: {x: 1}\nl:\n  - {o: 1}\n");
  EXPECT_TRUE(hasMove(*tree, std::vector<Move>{{"a.x", "b.x"}}));
  EXPECT_TRUE(hasMove(*tree, std::vector<Move>{{"l[].o", "l[].n"}}));
  EXPECT_FALSE(hasMove(*tree, std::vector<Move>{{"a.y", "b.y"}, {"l[].n", "l[].m"}}));
}

TEST(Lookups, PlainAndListParts) {
  NodePtr tree = parse("a:\n  b: 1\nl:\n  - {x: 1}\n  - 5\n  - {x: 2}\n");
  KeyRef r = lookupNode(*tree, "a.b");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value()->Raw, "1");
  EXPECT_FALSE(lookupNode(*tree, "a.c"));
  EXPECT_FALSE(lookupNode(*tree, "a.b.c"));
  EXPECT_EQ(lookupNode(*tree, "zz").index, -1);
  std::vector<KeyRef> all = lookupAll(*tree, "l[].x");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].value()->Raw, "1");
  EXPECT_EQ(all[1].value()->Raw, "2");
  // A tree read through a const reference (a shared, loaded one) hands out
  // only const nodes: the same places, none of them writable.
  const Node& shared = *tree;
  ConstKeyRef c = lookupNode(shared, "a.b");
  EXPECT_EQ(c.map, r.map);
  std::vector<ConstKeyRef> constAll = lookupAll(shared, "l[].x");
  ASSERT_EQ(constAll.size(), 2u);
  EXPECT_EQ(constAll[1].map, all[1].map);
  static_assert(std::is_same_v<decltype(lookupNode(shared, "")), ConstKeyRef>);
  static_assert(std::is_same_v<decltype(shared.Get("a")), const Node*>);
  static_assert(std::is_same_v<decltype(shared.At("a.b")), const Node*>);
}

TEST(MoveMap, SilentMovesOnAPlainMap) {
  struct Case {
    std::string name, text;
    std::vector<Move> moves;
    std::string want;
    std::vector<std::string> made;
  } cases[] = {
      {"rename", "old: 1\n", {{"old", "new"}}, "new: 1\n", {"old -> new"}},
      {"rename with both keeps the new", "old: 1\nnew: 2\n", {{"old", "new"}}, "new: 2\n", {"old -> new"}},
      {"move with both keeps the new", "a: {x: 1}\nb: {x: 2}\n", {{"a.x", "b.x"}}, "b:\n  x: 2\n", {}},
      {"move replaces a scalar on the way", "a: {x: 1}\nb: 5\n", {{"a.x", "b.x"}}, "b:\n  x: 1\n", {"a.x -> b.x"}},
      {"absent", "a: 1\n", {{"q.x", "b.x"}, {"q", "r"}}, "a: 1\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NodePtr tree = parse(c.text);
    EXPECT_EQ(MoveMap(*tree, c.moves), c.made);
    EXPECT_EQ(tree->Canonical().Text, c.want);
  }
}

}  // namespace
}  // namespace quorvelin::yamlx
