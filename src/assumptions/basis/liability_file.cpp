#include "assumptions/basis/liability_file.h"

#include <vector>

#include "assumptions/varying/block.h"
#include "assumptions/varying/varying_tables.h"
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

void resolveRateTables(liabilityFile& f, block& b, std::string_view base) {
  // The account-value, annuity and universal life blocks add their
  // partial-withdrawal tables here once their file forms are read.
  lapseBlockFile& lapse = f.lapse;
  const rateTableKey keys[] = {
      newRateTableKey(&lapse.rates_by_policy_year, lapse.rates_table ? &*lapse.rates_table : nullptr,
                      "lapse.rates_by_policy_year", "lapse.rates_table", lapse, "rates_table"),
  };
  for (const rateTableKey& k : keys) {
    if (k.table == nullptr) continue;
    if (k.vector->has_value()) {
      b.addf("give %s or %s, not both", k.vectorKey, k.tableKey);
      continue;
    }
    base::Result<Varying<std::vector<double>>> read =
        loadRateTableReading(base, *k.table, k.tableKey, k.indexes, k.monthly);
    if (!read) {
      b.errs.push_back(read.error());
      continue;
    }
    *k.vector = std::move(*read);
  }
}

}  // namespace quorvelin::assumptions

namespace quorvelin::base {
template const TypeDesc& typeDesc<assumptions::liabilityFile>();
template const FieldTable& fieldTable<assumptions::liabilityFile>();
}  // namespace quorvelin::base
