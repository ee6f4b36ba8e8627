#include "yamlx/ordered_map.h"

#include <algorithm>

#include "base/format.h"
#include "base/strconv.h"
#include "yamlx/decode.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {
namespace {

// A value as a generic decoding would print it with %v: numbers by value
// (1.0 is 1, 0x1F is 31), lists as [a b], mappings as map[k:v] by sorted key.
std::string genericText(const Node& n) {
  switch (n.Kind) {
    case NullNode: return "<nil>";
    case SeqNode: {
      std::string out = "[";
      for (size_t i = 0; i < n.Items.size(); ++i) {
        if (i > 0) out += ' ';
        out += genericText(*n.Items[i]);
      }
      return out + "]";
    }
    case MapNode: {
      std::vector<size_t> order(n.Keys.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return n.Keys[a] < n.Keys[b]; });
      std::string out = "map[";
      for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0) out += ' ';
        out += n.Keys[order[k]] + ":" + genericText(*n.Values[order[k]]);
      }
      return out + "]";
    }
    case ScalarNode: break;
  }
  switch (n.Tag()) {
    case ScalarTag::Str: return n.IsStr ? n.Str : n.Raw;
    case ScalarTag::Null: return "<nil>";
    case ScalarTag::Bool: return n.Raw[0] == 't' || n.Raw[0] == 'T' ? "true" : "false";
    case ScalarTag::Inf: return n.Raw.starts_with('-') ? "-Inf" : "+Inf";
    case ScalarTag::NaN: return "NaN";
    case ScalarTag::Int: {
      const std::string& raw = n.Raw;  // 12, -0x1F, 0o17: Go's prefixes
      if (base::Result<int64_t> v = base::ParseInt(raw, 0, 64)) return base::Sprintf("%d", *v);
      if (base::Result<uint64_t> u = base::ParseUint(raw, 0, 64)) return base::Sprintf("%d", *u);
      if (base::Result<double> f = base::ParseFloat(raw, 64)) return base::Sprintf("%v", *f);
      return raw;
    }
    case ScalarTag::Float: {
      if (base::Result<double> f = base::ParseFloat(n.Raw, 64)) return base::Sprintf("%v", *f);
      return n.Raw;
    }
  }
  return n.Raw;
}

}  // namespace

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
      return base::Errorf("%v: expected a file path, got %v", node.Keys[i], genericText(v));
    }
  }
  assign(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  return {};
}

}  // namespace quorvelin::yamlx
