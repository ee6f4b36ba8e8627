// Numbers read from model files: finite doubles only.
//
//   Result<double> r = ParseFinite("0.05");     // 0.05
//   ParseFinite("Infinity").error()             // ErrNotFinite(), "is not a finite number"
//   ParseFinite("1e400").error()                // the number parser's range error
//   Sprintf("%s: %q is not a %s", key, text, Number(r.error()))
//       // "... is not a finite number" or "... is not a number"
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::yamlx {

// The one shared error of a number that is not finite: "is not a finite
// number". Test for it with base::Is, through any wrapping.
const base::Error& ErrNotFinite();

// Reads `text` as a double with Go's ParseFloat rules (no surrounding spaces;
// decimal or hexadecimal literals; the nearest double). A literal the number
// parser refuses (beyond the double range included) gives that parser's
// error; NaN and the infinities (inf, infinity, nan in any case, with a sign)
// give ErrNotFinite().
base::Result<double> ParseFinite(std::string_view text);

// "finite number" when `err` is or wraps ErrNotFinite(), else "number".
std::string Number(const base::Error& err);

}  // namespace quorvelin::yamlx
