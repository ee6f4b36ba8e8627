// The model-file layer's types that other headers name without needing
// their definitions (a decoder hook, a node passed by reference): declare
// them here rather than in each header.
//
//   #include "yamlx/fwd.h"
//   base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
#pragma once

namespace quorvelin::yamlx {

class Node;
class Decoder;

}  // namespace quorvelin::yamlx
