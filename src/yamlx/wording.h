// Shorter forms of the decoder's messages for display.
//
//   Brief(err).Message()      // "f.yaml: line 3: unknown field \"x\""  (one line, no excerpt)
//   ShortMessage(msg)         // "line 3, column 7: ..." (a few lines, no excerpt)
//
// Brief keeps the error it came from reachable by base::Is and base::As.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::yamlx {

// One line: excerpt and blank lines dropped, each "[l:c] " made "line l: ",
// the rest trimmed and joined with "; ". No error gives no error.
base::Error Brief(const base::Error& err);

// Excerpt lines dropped, trailing line feeds removed and each "[l:c] " made
// "line l, column c: ".
std::string ShortMessage(std::string_view message);

}  // namespace quorvelin::yamlx
