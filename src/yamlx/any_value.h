// A key whose value may take any YAML form, kept as its tree for the code
// that reads it later (or that only needs to know it was written):
//
//   struct Portfolio {
//     std::optional<AnyValue> Holdings;   // a retired key: refused by name later
//     template <class V> void visitFields(V&& v) { v("holdings", Holdings); }
//   };
//   // holdings: [a.csv]   ->  Holdings->Tree is the list
//   // holdings: ~         ->  Holdings stays empty (null counts as absent)
//
// Decoding never refuses such a value. GenericText (node.h) prints it the way
// messages show a value of the wrong form.
#pragma once

#include "base/error.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

class Decoder;

struct AnyValue {
  NodePtr Tree;  // a copy of the value's tree, never null once decoded

  base::Error decodeYAML(const Node& node, Decoder& d);
};

}  // namespace quorvelin::yamlx
