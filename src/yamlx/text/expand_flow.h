// Turning the inline parents of keys into blocks, so the keys can be patched.
//
// A `Patch` edits a text line by line and refuses a key whose parent is
// written inline ("p: {a: 1}"): the key has no line of its own to go on.
// `ExpandFlowParents` rewrites just those parents as blocks first, keeping
// the comments and every other line:
//
//   QV_ASSIGN_OR_RETURN(std::string text, ExpandFlowParents("p: {a: 1}  # c\n", {"p.k"}));
//   // text == "p:\n  a: 1  # c\n"
//   QV_ASSIGN_OR_RETURN(Patch p, NewPatch(text));
//
// Only the maps between the top map and each path's own value are expanded
// (a top map written inline stays so, and a Patch refuses its keys); a text
// with none inline comes back as the same bytes. The result is refused when it would
// read as other values than the input, or when the text ends lines otherwise
// than with LF or CRLF. Aliases and merge keys are followed within `limits`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/text/syntax.h"

namespace quorvelin::yamlx {

base::Result<std::string> ExpandFlowParents(std::string_view text, const std::vector<std::string>& paths,
                                            const TextLimits& limits = {});

}  // namespace quorvelin::yamlx
