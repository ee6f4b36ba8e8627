// The builder of `Node` trees from the event stream (internal to yamlx).
//
// Two modes: the tree of a model file (`parseNode`: refuses aliases, tags,
// merge keys, repeated keys and several documents, with the messages the
// loaders show) and the tree the strict decoder reads (the first document
// only; anchors, aliases, merge keys and the core-schema tags work as a YAML
// reader expects; its refusals are decoder messages "[line:col] ...").
#pragma once

#include <string_view>

#include "base/error.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

struct BuildOptions {
  bool decoder = false;  // the decoder's mode (see above)
};

// The tree of `raw`. In the decoder's mode, an empty text (or a document
// without a body) gives nullptr; in the file mode it gives an empty map.
base::Result<NodePtr> buildTree(std::string_view raw, std::string_view path, BuildOptions opts);

}  // namespace quorvelin::yamlx
