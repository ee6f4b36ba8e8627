// Derived in-force fields: a field of the in-force record defined by rules
// over the record's other fields rather than by a column.
//
//   fields:
//     band: [{issue_age: [0, 40], value: young}, {value: old}]
//
//   QV_ASSIGN_OR_RETURN(FieldRules band, NewFieldRules(*node, "band", "layout.yaml", true));
//   QV_ASSIGN_OR_RETURN(std::string cell, band.Text(policy));   // "" when no rule matches
//
// The rules are decoded from the tree as given (never printed and parsed
// again) and their tables read relative to the declaring file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/varying.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

struct FieldRules {
  bool text = false;
  Varying<double> num;       // the number rules, unless text
  Varying<std::string> str;  // the text rules, when text

  base::Error loadTable(std::string_view base);
  // The number input's, then the text input's.
  std::vector<base::Error> pendingTables() const;
  // The names the field's rules read.
  std::vector<std::string> Attributes() const;
  // The field's value for the record as a cell would hold it: empty when no
  // rule matches, a number in its shortest form ("1e+06").
  base::Result<std::string> Text(const Policy& p) const;
};

// The rules of field `field` ("fields." followed by it is every message's
// subject), declared in the file at `base`; text rules when `text`.
base::Result<FieldRules> NewFieldRules(const yamlx::Node& raw, std::string_view field, std::string_view base,
                                       bool text);

// Decodes {fields: {field: raw}} strictly into `v` and reads its tables;
// "%s: give rules or a table" for a field left without rules.
base::Error decodeFieldRules(const yamlx::Node& raw, std::string_view field, std::string_view base,
                             Varying<double>& v);
base::Error decodeFieldRules(const yamlx::Node& raw, std::string_view field, std::string_view base,
                             Varying<std::string>& v);

}  // namespace quorvelin::assumptions
