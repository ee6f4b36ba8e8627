#include "yamlx/ordered_map.h"

#include "base/format.h"
#include "yamlx/decode.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {
base::Error OrderedMap::decodeYAML(const Node& node, Decoder& d) {
  if (node.Kind == NullNode) {
    clear();
    return {};
  }
  if (node.Kind != MapNode) return d.typeError(node, "a block of keys", false);
  std::vector<KV> entries;
  entries.reserve(node.Keys.size());
  for (size_t i = 0; i < node.Keys.size(); ++i) {
    const Node& v = *node.Values[i];
    if (v.Kind == NullNode || (v.Kind == ScalarNode && v.Tag() == ScalarTag::Null)) {
      entries.push_back({node.Keys[i], ""});
    } else if (v.Kind == ScalarNode && v.IsStr) {
      entries.push_back({node.Keys[i], v.Str});
    } else {
      return base::Errorf("%v: expected a file path, got %v", node.Keys[i], GenericText(v));
    }
  }
  assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  return {};
}

}  // namespace quorvelin::yamlx
