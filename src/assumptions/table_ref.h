// The options that say how a table is read past its last row or column.
//
//   pastColumnRule(node)   // nullptr: "", no error
//                          // " Continue_By_Attained_Age": "continue_by_attained_age"
//                          // "wrap": "past_last_column \"wrap\" must be hold or continue_by_attained_age"
//   pastRowRule(node)      // "HOLD": "hold"
#pragma once

#include <string>

#include "base/error.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

// The option word of `past_last_row`: an absent value (nullptr) gives "";
// any other value, in its generic text form, trimmed and lower-cased, must be
// "hold", else "past_last_row %q must be hold" with the value as written.
base::Result<std::string> pastRowRule(const yamlx::Node* value);

// The same for `past_last_column`, whose words are "hold" and
// "continue_by_attained_age".
base::Result<std::string> pastColumnRule(const yamlx::Node* value);

}  // namespace quorvelin::assumptions
