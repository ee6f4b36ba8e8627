// Deprecated keys and their new places.
//
// Each kind of model file that renamed or moved keys lists its moves; a load
// changes the file's tree as if the new keys had been written and warns once
// per move made:
//
//   std::vector<Move> moves = {{"lapse.shock", "lapse.shock_rate"},   // a rename
//                              {"mortality_table", "mortality.table"}};  // a move
//   MovesResult r = ApplyMoves(*tree, moves);
//   // r.warnings: "lapse.shock is deprecated: it is now lapse.shock_rate
//   //              (quorvelin upgrade rewrites the file)", ...
//   // r.err: every conflict (a file giving both keys), one per line
//
// A path part ending in "[]" names a list whose items the rest of the path
// applies to; renames honour it, moves between parents read parts as plain
// keys.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

// A deprecated dotted key path and the dotted path where its value now
// belongs.
struct Move {
  std::string From;
  std::string To;

  // Whether both paths have the same parent, so that only the key's name
  // changes where it stands.
  bool rename() const;
};

// Applies the moves one after the other to the tree (changed in place) and
// gives the warnings of the moves made, in order, and beside them every
// conflict joined: every move is attempted even after a conflict.
base::Outcome<std::vector<std::string>> ApplyMoves(Node& root, std::span<const Move> moves);

// Whether some move's old key is present in the tree.
bool hasMove(const Node& root, std::span<const Move> moves);

// A key of a map: the map that holds it and its index there. `N` is Node
// for a tree that may be changed through it, const Node for one only read.
template <class N>
struct BasicKeyRef {
  N* map = nullptr;
  int index = -1;

  explicit operator bool() const { return map != nullptr; }
  const NodePtr& value() const { return map->Values.at(static_cast<size_t>(index)); }
};
using KeyRef = BasicKeyRef<Node>;
using ConstKeyRef = BasicKeyRef<const Node>;

// The map that holds the last part of the dotted path and the key's index in
// it (parts read as plain keys), or nothing and -1.
KeyRef lookupNode(Node& root, std::string_view path);
ConstKeyRef lookupNode(const Node& root, std::string_view path);

// Every place a dotted path with list parts reaches, in tree order.
std::vector<KeyRef> lookupAll(Node& root, std::string_view path);
std::vector<ConstKeyRef> lookupAll(const Node& root, std::string_view path);

// Renames every occurrence of the rename's old key: whether any was found,
// or the conflicts joined.
base::Result<bool> applyRename(Node& root, const Move& move);

// The same moves on a map read without a schema, silently: a value that
// cannot be placed is left out, and where both keys are given the new one
// wins. Gives one "%s -> %s" per move made.
std::vector<std::string> MoveMap(Node& m, std::span<const Move> moves);

// Renames the key that `parts` reach (list parts included) to `newLast`;
// whether the old key was found.
bool renameMap(Node& m, std::span<const std::string> parts, std::string_view newLast);

}  // namespace quorvelin::yamlx
