#include "assumptions/liability_file.h"

#include <vector>

#include "yamlx/decode.h"
#include "yamlx/operators.h"

namespace quorvelin::assumptions {
namespace {

// Every operator record under `n` replaced by its first operand, in place,
// without recursion per level.
void operatorsToFirstOperands(yamlx::NodePtr& root) {
  std::vector<yamlx::NodePtr*> todo{&root};
  while (!todo.empty()) {
    yamlx::NodePtr* at = todo.back();
    todo.pop_back();
    while (*at && yamlx::isOperatorMap(at->get())) *at = (*at)->Values.front();
    if (!*at) continue;
    for (yamlx::NodePtr& v : (*at)->Values) todo.push_back(&v);
    for (yamlx::NodePtr& v : (*at)->Items) todo.push_back(&v);
  }
}

}  // namespace

base::Error CheckKeys(const yamlx::Node& tree) {
  yamlx::NodePtr copy = tree.clone();
  operatorsToFirstOperands(copy);
  liabilityFile f;
  return copy->Decode(f);
}

}  // namespace quorvelin::assumptions

namespace quorvelin::base {
template const TypeDesc& typeDesc<assumptions::liabilityFile>();
template const FieldTable& fieldTable<assumptions::liabilityFile>();
}  // namespace quorvelin::base
