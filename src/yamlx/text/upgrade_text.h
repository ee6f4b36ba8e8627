// Rewriting a model file's text for the upgrade: deprecated keys moved to
// their new places, the format_version line written, old choice values
// renamed. Only the lines concerned change; comments, blank lines, key order
// and layout stay.
//
//   std::vector<Move> moves = {{"lapse.shock", "lapse.shock_rate"}, {"mortality_table", "mortality.table"}};
//   QV_ASSIGN_OR_RETURN(Rewritten r, RewriteMoves(text, moves));
//   // r.changes: "mortality_table -> mortality.table", "lapse.shock -> lapse.shock_rate"
//   QV_ASSIGN_OR_RETURN(std::string out, SetVersion(r.text, 3));
//   QV_ASSIGN_OR_RETURN(Rewritten v, RewriteEntryValues(layout, "fields.payment_timing", {{"mid", "middle"}}));
//
// A refusal changes nothing and names every problem, one per line. A text
// with nothing to change comes back as the same bytes. Texts whose lines end
// otherwise than with LF or CRLF are refused (see checkLineBreaks).
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/moves.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

struct Rewritten {
  std::string text;
  // One per change: "old.path -> new.path" for a key, "Old -> new" for a value.
  std::vector<std::string> changes;
};

// Moves between parents first, then renames, each list in the given order.
base::Result<Rewritten> RewriteMoves(std::string_view text, std::span<const Move> moves);

// Writes "format_version: <version>" over the top map's format_version key
// (its value lines and any comment on them included), or above the first key
// (below a header comment) when there is none. The key is found in the tree,
// so a line inside a quoted or block text is never taken for it. The result
// must read as the input with only the version set, and as that version by
// `Version`; otherwise (an inline top map, for one) it is refused.
base::Result<std::string> SetVersion(std::string_view text, int version);

// Rewrites the values written after a colon in the block of one key whose
// lower-case form is a key of `values` (old value -> new value).
base::Result<Rewritten> RewriteEntryValues(std::string_view text, std::string_view path,
                                           const std::map<std::string, std::string>& values);

// The node written as one line of YAML in flow style.
std::string Flow(const Node& node);

}  // namespace quorvelin::yamlx
