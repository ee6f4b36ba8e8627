// Edits of a YAML model file's text by dotted key path.
//
// A `Patch` changes only the lines of the keys it touches (and the lines it
// adds or removes around them); comments, blank lines, key order, quoting and
// inline style elsewhere stay as written. Every edit parses the text again, so
// an edit that would leave text the tree refuses, or change the value of any
// other key, fails and changes nothing.
//
//   QV_ASSIGN_OR_RETURN(Patch p, NewPatch(bytes));
//   QV_TRY(p.Set("lapse.rate", [](std::string_view) { return std::string(" 0.05"); },
//                {"lapse.table"}));          // a new key goes after lapse.table
//   QV_TRY(p.Delete("lapse.shock"));        // an absent key is no error
//   std::string out = p.Bytes();
//
// The rendering given to `Set` receives the indentation of the key's line and
// returns what follows the key's colon: " 0.05", " {}", or a line break and
// lines indented deeper for a block value; "" leaves the key null.
// Paths go through maps only; a key holding "." cannot be addressed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/text/expand_flow.h"  // ExpandFlowParents, which prepares a text for patching
#include "yamlx/text/text_lines.h"

namespace quorvelin::yamlx {

using Render = std::function<std::string(std::string_view indent)>;

class Patch {
 public:
  // Sets the key, creating it (and its missing parents) when absent. A new
  // key goes after the last of `before` present in its map, else after the
  // map's last entry.
  base::Error Set(std::string_view path, const Render& render, const std::vector<std::string>& before = {});
  // Removes the key with its comment lines and its block, and every parent
  // left empty by that.
  base::Error Delete(std::string_view path);
  bool Has(std::string_view path) const;
  std::string Bytes() const { return t_.joined(); }

 private:
  friend base::Result<Patch> NewPatch(std::string_view text);
  struct place {
    int indent = 0;
    int line = 0;
  };
  base::Result<place> insertPoint(std::string_view parent, const std::vector<std::string>& before);
  // Set and Delete without the final check and the undo.
  base::Error setKey(std::string_view path, const Render& render, const std::vector<std::string>& before);
  base::Error deleteKey(std::string_view path);

  textLines t_;
};

base::Result<Patch> NewPatch(std::string_view text);

}  // namespace quorvelin::yamlx
