// The builder of `Node` trees from the event stream (internal to yamlx).
//
// Two modes: the tree of a model file (`parseNode`: refuses aliases, tags,
// merge keys, repeated keys and several documents, with the messages the
// loaders show) and the tree the strict decoder reads (the first document
// only; anchors, aliases, merge keys and the core-schema tags work as a YAML
// reader expects; its refusals are decoder messages "[line:col] ...").
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

// The decoder's mode refuses texts whose aliases would expand to more nodes
// than this (a few short lines can otherwise stand for billions of values).
inline constexpr int64_t maxExpandedNodes = 10'000'000;

struct BuildOptions {
  bool decoder = false;  // the decoder's mode (see above)
  // The decoder's mode: the nodes a text may stand for, aliases expanded.
  int64_t expandedNodes = maxExpandedNodes;
};

// The tree of `raw`. In the decoder's mode, an empty text (or a document
// without a body) gives nullptr; in the file mode it gives an empty map.
base::Result<NodePtr> buildTree(std::string_view raw, std::string_view path, BuildOptions opts);

}  // namespace quorvelin::yamlx
