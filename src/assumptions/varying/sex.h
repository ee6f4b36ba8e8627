// The sex of an insured life, as every rule condition, table key cell and
// in-force record reads it.
//
//   base::Outcome<Sex> s = ParseSex(" female ");   // Sex::Female, no error
//   ParseSex("X")                                  // Sex::Male beside "unknown sex \"X\""
//   String(Sex::Female)                            // "F"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::assumptions {

// Male is the zero value.
enum class Sex : uint8_t { Male = 0, Female = 1 };

// "F" for female, "M" otherwise.
std::string String(Sex s);

// The text trimmed of white space and upper-cased: "M" or "MALE" is male,
// "F" or "FEMALE" female. Anything else gives male together with the error
// "unknown sex %q" (the text as given), so that a caller that records the
// error can still go on with a value.
base::Outcome<Sex> ParseSex(std::string_view text);

}  // namespace quorvelin::assumptions
