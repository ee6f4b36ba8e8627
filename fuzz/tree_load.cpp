// The model-file tree (ParseText) and the decoder's tree (buildTree).
//
// Promises checked: a tree that loads prints (Canonical) as text that loads
// again to the same values and prints the same; a map holds each key once,
// with one value and one position per key; a deep copy prints the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "yamlx/build.h"
#include "yamlx/node.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

void checkShape(const yamlx::Node& root, std::string_view text) {
  std::vector<const yamlx::Node*> todo{&root};
  while (!todo.empty()) {
    const yamlx::Node* n = todo.back();
    todo.pop_back();
    if (n->Kind == yamlx::MapNode) {
      expect(n->Keys.size() == n->Values.size() && n->Keys.size() == n->KeyPos.size(),
             "a map has one value and one position per key", escaped(text));
      for (size_t i = 0; i < n->Keys.size(); ++i) {
        expect(n->Find(n->Keys[i]) == static_cast<int>(i), "a map holds each key once",
               escaped(text) + "\nkey " + escaped(n->Keys[i]));
        expect(n->Values[i] != nullptr, "every key has a value", escaped(text));
        todo.push_back(n->Values[i].get());
      }
    } else if (n->Kind == yamlx::SeqNode) {
      for (const yamlx::NodePtr& item : n->Items) {
        expect(item != nullptr, "every list item is a node", escaped(text));
        todo.push_back(item.get());
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  // The decoder's tree: anchors, aliases, merge keys and tags allowed.
  base::Result<yamlx::NodePtr> dec = yamlx::buildTree(text, "fuzz.yaml", {.decoder = true});
  if (dec && *dec) checkShape(**dec, text);

  auto t = tree(text);
  if (!t) return 0;
  const yamlx::Node& root = **t;
  expect(root.Kind == yamlx::MapNode, "the top of a model file is a map", escaped(text));
  checkShape(root, text);

  std::string canon = root.Canonical().Text;
  auto again = tree(canon);
  expect(again.has_value(), "the canonical text of a tree loads",
         escaped(text) + "\ncanonical:\n" + escaped(canon));
  expect(sameValues(root, **again, true), "the canonical text reads back as the same values",
         escaped(text) + "\ncanonical:\n" + escaped(canon) + "\nread back:\n" + escaped(show(**again)));
  expect((*again)->Canonical().Text == canon, "the canonical text is printed the same again",
         escaped(canon) + "\nthen\n" + escaped((*again)->Canonical().Text));
  expect(root.clone()->Canonical().Text == canon, "a deep copy prints the same", escaped(text));
  return 0;
}
