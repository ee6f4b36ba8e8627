// Names mapped to file paths, in the order the file wrote them (a run file's
// sensitivities name their portfolio files this way):
//
//   struct Run {
//     OrderedMap Portfolios;
//     template <class V> void visitFields(V&& v) { v("portfolios", Portfolios); }
//   };
//   // portfolios:          ->  {{"base", "assets/base.yaml"}, {"none", ""}}
//   //   base: assets/base.yaml
//   //   none:
//
// A value that is neither text nor empty is refused:
// "rate: expected a file path, got 0.05".
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace quorvelin::yamlx {

class Node;
class Decoder;

struct KV {
  std::string Key;
  std::string Value;  // a file path, or empty when the file wrote nothing
  friend bool operator==(const KV&, const KV&) = default;
};

class OrderedMap : public std::vector<KV> {
 public:
  using std::vector<KV>::vector;

  // Decodes a mapping of names to paths; a null clears the list.
  base::Error decodeYAML(const Node& node, Decoder& d);
};

}  // namespace quorvelin::yamlx
