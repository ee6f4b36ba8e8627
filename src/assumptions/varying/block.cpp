#include "assumptions/varying/block.h"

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

}  // namespace quorvelin::assumptions
