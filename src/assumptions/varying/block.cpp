#include "assumptions/varying/block.h"

#include <algorithm>

namespace quorvelin::assumptions {

std::pair<std::string, base::Error> optionalChoice(const std::optional<std::string>& p, std::string_view name,
                                                   std::string_view deflt, yamlx::Words allowed) {
  if (!p) return {std::string(deflt), base::Error{}};
  base::Result<std::string> got = yamlx::Choice(name, *p, allowed);
  if (!got) return {std::string(deflt), got.error()};
  return {std::move(*got), base::Error{}};
}

std::string choice(block& b, const std::optional<std::string>& p, std::string_view name, std::string_view deflt,
                   yamlx::Words allowed) {
  auto [word, err] = optionalChoice(p, b.inputKey(name), deflt, allowed);
  if (err) b.errs.push_back(err);
  return word;
}

std::vector<base::Error> otherModeKeys(const block& b, std::string_view field, std::string_view mode,
                                       const std::vector<modeKey>& keys) {
  std::vector<const modeKey*> sorted;
  for (const modeKey& k : keys) sorted.push_back(&k);
  std::stable_sort(sorted.begin(), sorted.end(), [](const modeKey* x, const modeKey* y) { return x->key < y->key; });
  std::vector<base::Error> out;
  for (const modeKey* k : sorted) {
    if (!k->set || std::find(k->values.begin(), k->values.end(), mode) != k->values.end()) continue;
    out.push_back(base::Errorf("%s applies to %s: %s only; this one is %s: %s", b.inputKey(k->key), field,
                               yamlx::OrList(k->values), field, mode));
  }
  return out;
}

}  // namespace quorvelin::assumptions
