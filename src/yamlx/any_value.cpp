#include "yamlx/any_value.h"

namespace quorvelin::yamlx {

base::Error AnyValue::decodeYAML(const Node& node, Decoder&) {
  Tree = node.clone();
  return {};
}

}  // namespace quorvelin::yamlx
