// The treaty files of a line of business. A line's `reinsurance` key names
// one treaty file, a list of them, or a list whose entries also replace the
// allowance of named treaties of that file for this line only:
//
//   reinsurance: treaties/yrt.yaml
//   reinsurance: [treaties/yrt.yaml, treaties/coins.yaml]
//   reinsurance:
//     - treaties/yrt.yaml
//     - file: treaties/coins.yaml
//       allowance_overrides: {coins_a: [0.5, 0.1]}
//
// "none", a blank value and an empty list mean the line is not reinsured.
// A value of another form fails the whole projection file's load (decoding);
// a list entry without a file, or written blank or none, is one problem of
// the file and is left out (buildTreatyFiles).
//
//   ReinsurancePaths(line)   // every treaty file, resolved, in file order
//   ReinsuranceFile(line)    // the only one, or "" when there are 0 or 2+
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/varying.h"
#include "base/error.h"
#include "yamlx/fwd.h"

namespace quorvelin::projection {

struct Line;

// Replacement allowances by treaty name: a percentage of premium by policy
// year, in the rule language of varying inputs.
using allowanceOverrideMap = std::map<std::string, assumptions::Varying<std::vector<double>>>;

// One treaty file of a line.
struct TreatyFile {
  std::string Path;  // resolved; never blank, never "none"
  // By trimmed treaty name; empty when the entry gives none.
  allowanceOverrideMap AllowanceOverrides;
  // Each override as written, in compact JSON (object keys sorted), by
  // trimmed treaty name: part of the key of the line's cached results.
  std::map<std::string, std::string> OverrideText;
};

// A map entry of the list as the file writes it.
struct treatyEntryFile {
  std::optional<std::string> File;
  allowanceOverrideMap AllowanceOverrides;
  template <class V>
  void visitFields(V&& v) {
    v("file", File);
    v("allowance_overrides", AllowanceOverrides, {.blank = "0", .blankclass = "feature"});
  }
};

// One entry of the list form: a text, or a map entry.
struct treatyEntry {
  std::optional<std::string> text;  // a text entry
  treatyEntryFile entry;            // a map entry (when text is empty)
  std::map<std::string, std::string> overrideText;  // by name as written
};

// The `reinsurance` key as decoded, before its paths are resolved.
struct ReinsuranceKey {
  std::string one;                 // the one-file form
  bool listForm = false;           // the list form was written
  std::vector<treatyEntry> list;   // its entries

  // Its declarations are those of the map entries of the list form.
  using writtenShape = std::vector<treatyEntryFile>;

  // A text, else a list of text or map entries; anything else is
  // "reinsurance: give a treaty file, or a list of treaty files (each a
  // path, or {file, allowance_overrides}): %w" around the decoder's error.
  base::Error decodeYAML(const yamlx::Node& node, yamlx::Decoder& d);
};

// The line's treaty files. `where` is the line's position; problems of list
// entries ("%s: reinsurance[%d]: ...") are appended to `errs` and the entry
// left out.
std::vector<TreatyFile> buildTreatyFiles(const std::optional<ReinsuranceKey>& key,
                                         const std::function<std::string(std::string_view)>& resolve,
                                         std::string_view where, std::vector<base::Error>& errs);

// The path of the line's only treaty file; "" when it has none or several.
std::string ReinsuranceFile(const Line& line);
// The paths of all the line's treaty files, in order.
std::vector<std::string> ReinsurancePaths(const Line& line);

// A YAML value as compact JSON, the way a generic YAML reader's values
// (text, integer, float, switch, null, list, map) are written by Go's
// encoding/json, map keys sorted. A value JSON cannot hold (an infinity,
// NaN) is "json: unsupported value: ...".
base::Result<std::string> yamlValueJSON(const yamlx::Node& node);

}  // namespace quorvelin::projection
