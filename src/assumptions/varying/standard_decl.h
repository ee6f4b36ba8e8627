// Standard table declarations: what an input that reads a standard table
// reads (indexes, outside rules, units, bounds, flat-rate ranges), built
// once at start from the tags of the field that holds its table reference.
//
//   v("rate_table", RateTable, premiumRateTableTags);   // in the premium block's visitFields
//   const stdSpec& s = stdSpecs().premiumRate;           // "premium rate table", per 1,000, ...
//   StandardInputOf("term.premium.rate_table")->ID       // "premium_rates"
//
// The typed tables (premium rates, dividend scales, surrender charges, ...)
// keep their keyed form (`stdKeyed`, standard_files.h) behind the interface
// stdTabled; standardTablesIn finds them inside any value, through at most
// four pointers and record fields (never inside lists or maps).
//
// Everything here is built once at start and read-only afterwards. A faulty
// declaration is a fault of the program: building it throws
// base::InternalError.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/varying.h"
#include "base/error.h"
#include "base/fields.h"

namespace quorvelin::assumptions {

// The outside rules by word: hold 0, stop 1, zero 2 (standard_grid.h).
const std::map<std::string, uint8_t, std::less<>>& outsideRules();

// A flat rate's ranges by index word: (first, last).
using flatRanges = std::map<std::string, std::pair<int, int>, std::less<>>;
// issue_age 0 to 120 and policy_year 1 to 121.
const std::shared_ptr<const flatRanges>& flatByYear();
// attained_age 0 to 120 and issue_age 0 to 120.
const std::shared_ptr<const flatRanges>& flatByAge();

// The declaration of one standard-table input.
struct stdSpec {
  std::string what{};    // the table's name in messages ("premium rate table")
  std::string units{};   // "rate", "per 1,000" or "multiple"
  std::vector<std::string> indexes{};
  std::map<std::string, uint8_t, std::less<>> outside{};  // outside rule code by index word
  double lo = 0;         // lowest rate accepted, inclusive
  double hi = 0;         // highest, inclusive; may be +infinity
  bool positive = false;  // a rate must also be above 0
  double decrement = 0;  // above 0 only on the decrement tables' own declaration: the largest rate
  std::string bounds{};  // the bounds in words; empty: computed
  bool sexOnly = false;
  bool oneIndex = false;
  bool policyIndexes = false;  // the file may also be read by any index a policy binds
  std::shared_ptr<const flatRanges> flat{};  // null: a flat rate is refused
  base::FieldInfo field{};  // the declaring field (key and tags)

  // "%s%s: rate %s is outside the table's bounds (%s)" for a rate below lo,
  // above hi, or not above 0 when positive; no error otherwise.
  base::Error check(std::string_view label, std::string_view line, double x) const;
};

// The field that a dotted path of YAML keys names in a record table,
// entering fields through pointers and optionals; nullptr when not found.
const base::FieldInfo* yamlField(const base::FieldTable& record, std::string_view path);

// A field's `outside` tag as index word → rule word (items split at commas
// and at their first colon, both sides trimmed; an item with an empty index
// skipped, one without a colon read as an index with an empty rule), or
// nothing when the field has no such tag.
std::optional<std::map<std::string, std::string>> FieldOutside(const base::FieldInfo& field);

// A declaration from a template and the declaring field at `path` of the
// record (named `typeName` in messages), its indexes kept to `only` when
// that is not empty. Throws base::InternalError for a path that names no
// field ("standard table: %s has no field %s"), a field without indexes
// ("standard table: %s.%s declares no indexes") and an outside item whose
// rule is not a word of outsideRules or whose index the field does not
// declare ("standard table: %s.%s: outside %s:%s").
stdSpec stdSpecOf(std::string_view typeName, const base::FieldTable& record, std::string_view path,
                  const std::vector<std::string>& only, const stdSpec& tmpl);
template <class R>
stdSpec stdSpecOf(std::string_view typeName, std::string_view path, const std::vector<std::string>& only,
                  const stdSpec& tmpl) {
  return stdSpecOf(typeName, base::fieldTable<R>(), path, only, tmpl);
}

// The tags of the declaring fields of records other parts of the program
// hold; those records use them in their visitFields.
// The scale of a mortality improvement block (mortality.improvement.scale).
inline constexpr base::FieldTags improvementScaleTags{.indexes = "attained_age,calendar_year"};
inline constexpr base::FieldTags premiumRateTableTags{
    .indexes = "issue_age, policy_year", .index_scope = "policy", .outside = "issue_age:stop"};
inline constexpr base::FieldTags dividendScaleTableTags{
    .indexes = "issue_age, policy_year", .index_scope = "policy", .outside = "issue_age:stop, policy_year:stop"};
inline constexpr base::FieldTags puaScaleTableTags{
    .indexes = "issue_age, policy_year, attained_age",
    .index_scope = "policy",
    .outside = "issue_age:stop, policy_year:stop, attained_age:stop"};
inline constexpr base::FieldTags reserveTableTags{
    .indexes = "issue_age, policy_year", .index_scope = "policy", .outside = "issue_age:stop, policy_year:stop"};
inline constexpr base::FieldTags netPremiumTableTags{
    .indexes = "issue_age", .index_scope = "policy", .outside = "issue_age:stop"};
inline constexpr base::FieldTags glwbWithdrawalTableTags{.indexes = "attained_age, years_waited", .index_scope = "policy"};
inline constexpr base::FieldTags surrenderChargeTableTags{
    .indexes = "issue_age, policy_year", .index_scope = "policy", .outside = "issue_age:stop, policy_year:zero"};
inline constexpr base::FieldTags corridorTableTags{.indexes = "attained_age", .index_scope = "policy"};
inline constexpr base::FieldTags minimumPremiumTableTags{
    .indexes = "issue_age, policy_year", .index_scope = "policy", .outside = "issue_age:stop"};
inline constexpr base::FieldTags bonusCashValueTableTags{.indexes = "years_to_maturity, attained_age",
                                                         .index_scope = "policy"};
inline constexpr base::FieldTags puaRateTableTags{
    .indexes = "attained_age", .index_scope = "policy", .outside = "attained_age:stop"};

// The thirteen declarations, built on first use (at start).
struct standardSpecs {
  stdSpec premiumRate, scale, puaScale, puaScaleAge, reserveTable, netPremium, glwbWithdrawal, improvement, sc,
      corridor, minimumPremium, bonusCV, puaRate;
};
const standardSpecs& stdSpecs();

// The description of a standard input for the pages.
struct StandardInput {
  std::string ID{};
  std::string Label{};
  std::string Units{};
  std::vector<std::string> Indexes{};
  std::map<std::string, std::string> Outside{};
  bool SexOnly = false;
  bool OneIndex = false;
};

// One row of the table of standard inputs.
struct standardInputRow {
  std::string id;
  std::string label;
  std::string pattern;  // RE2, matched anywhere in the dotted key path unless anchored
  std::vector<const stdSpec*> specs;  // tried in order
};
const std::vector<standardInputRow>& standardInputs();
// The row whose pattern first matches the key; nullptr for none.
const standardInputRow* standardInputRowOf(std::string_view key);
// The description of the first row whose pattern matches the key.
std::optional<StandardInput> StandardInputOf(std::string_view key);

// ---- keyed standard tables ----------------------------------------------------------

// A standard table split into key blocks (stdKeyed), as the basis lists it.
class stdTabled : public tabled {
 public:
  // The built-in fields its key columns read.
  virtual std::vector<AttributeUse> builtins() const = 0;
  // The in-force attributes its other key columns read.
  virtual std::vector<AttributeUse> uses() const = 0;
};

// A value holding standard tables: standardTables() lists its keyed tables
// (none when it has no key blocks). The pointers are of the interface type
// itself, as the walk hands them on.
template <class T>
concept stdHolder = requires(const T& t) {
  { t.standardTables() } -> std::same_as<std::vector<const stdTabled*>>;
};

// Every keyed standard table held inside the value, in the order found:
// through at most four pointers and record fields (see the head of this
// file); a holder is taken whole.
std::vector<const stdTabled*> standardTablesIn(const base::TypeDesc& type, const void* value);
template <class T>
std::vector<const stdTabled*> standardTablesIn(const T& value) {
  return standardTablesIn(base::typeDesc<T>(), &value);
}

}  // namespace quorvelin::assumptions
