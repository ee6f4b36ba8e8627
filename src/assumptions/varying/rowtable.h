// Rule tables: a rule of a rule list that carries its own from_table.
//
//   scalar:
//     - {sex: F, from_table: female.csv}     # expanded into one rule per row
//     - {value: 1}                           # group, then a closing rule
//
// When the input's tables are read the rule is replaced, in place, by one
// rule per key combination of its table (each with the conditions of both
// the rule and the row, andMatch) and a closing rule with the rule's own
// conditions that catches the policies no row takes: they read the input's
// blank value and count as misses of that table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/varying_tables.h"
#include "base/error.h"
#include "yamlx/fwd.h"

namespace quorvelin::assumptions {

struct match;
struct ruleCore;
struct ruleRow;
struct varyingCore;

// The one row marker of every closing rule: no table, `miss` set.
const std::shared_ptr<const ruleRow>& missRow();

// One rule table of an input, after expansion.
class rowTable final : public tabled {
 public:
  rowTable(std::shared_ptr<const rateTable> tab, std::shared_ptr<const std::vector<match>> whens, size_t closing)
      : tab_(std::move(tab)), whens_(std::move(whens)), closing_(closing) {}
  // False only when the first rule the policy matches is this table's closing rule.
  bool matchesAny(const Policy& p) const override;
  const rateTable* loadedTable() const override { return tab_.get(); }
  // The record meets the condition of the rule that reads the table.
  bool applies(const Policy& p) const;

 private:
  std::shared_ptr<const rateTable> tab_;
  std::shared_ptr<const std::vector<match>> whens_;  // every rule's conditions, shared by the input's rule tables
  size_t closing_;
};

// Decodes one table key of a rule that has from_table (from_table, between,
// past_last_row, past_last_column, apply) into the rule's pending table.
base::Error decodeRuleTable(const varyingCore& v, ruleCore& r, std::string_view key, const yamlx::Node& value,
                            yamlx::Decoder& d);

// The items of `a` also in `b`, in a's order; an empty list is no condition
// (the other list, true). False when two conditions share nothing.
std::pair<std::vector<std::string>, bool> both(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The conditions of a rule and of a row of its table together: whether
// they can hold together, or an error when a column clashes with the rule.
struct andResult {
  bool ok = false;
  base::Error err;
};
andResult andMatch(const match& a, const match& b, match& out);

}  // namespace quorvelin::assumptions
