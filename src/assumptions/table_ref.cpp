#include "assumptions/table_ref.h"

#include "yamlx/checks.h"

namespace quorvelin::assumptions {

base::Result<std::string> pastRowRule(const yamlx::Node* value) {
  if (value == nullptr) return std::string();
  return yamlx::Choice("past_last_row", yamlx::GenericText(*value), {"hold"});
}

base::Result<std::string> pastColumnRule(const yamlx::Node* value) {
  if (value == nullptr) return std::string();
  return yamlx::Choice("past_last_column", yamlx::GenericText(*value), {"hold", "continue_by_attained_age"});
}

}  // namespace quorvelin::assumptions
