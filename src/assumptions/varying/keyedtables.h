// The keyed tables a decoded assumption file uses: select and ultimate
// tables split into blocks by sex, smoker status and class, which a policy
// picks by its own key.
//
// The in-force pages ask whether a product line's tables have composite
// blocks for a key column that the in-force file may lack; the basis groups
// the same tables by input to check class coverage:
//
//   for (const KeyedTable& k : KeyedTablesOf(basis))       // distinct by name and keys
//     if (!k.HasComposite("smoker")) warnNoSmokerColumn(k.Name);
//
//   walkKeyed(basis, {"ignored_field"}, [](const KeyedTable& k, bool partial) {
//     // partial: the table serves only some of an input's values
//   });
//
// The walk goes through record fields (the keys of their field table, in
// declared order), list items, optionals, pointers and maps with text keys
// (in key order); an input (a Varying, or anything reading tables through
// one) is entered through the values of its rules. A pointer is entered
// once per walk, so a value that refers back to itself ends.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/standard_files.h"
#include "base/fields.h"

namespace quorvelin::assumptions {

// The description of the table, or none for an absent table or one without
// key blocks.
std::optional<KeyedTable> keyedTable(const SelectUltimateTable* t);

// The values of an input's rules, untyped, in rule order: the rules that
// stand for a table miss and reads of a column without a default are left
// out (as Values leaves them out).
struct anyValue {
  const base::TypeDesc* type = nullptr;
  const void* value = nullptr;
};
std::vector<anyValue> valuesAny(const varyingCore& v);

using keyedFound = std::function<void(const KeyedTable&, bool partial)>;

// Reports each keyed table found in the value, in walk order; fields whose
// key is in `skip` are not entered. A table reached along two paths is
// reported for each, except through a pointer already entered.
void walkKeyed(const base::TypeDesc& type, const void* value, const std::set<std::string, std::less<>>& skip,
               const keyedFound& found);
template <class T>
void walkKeyed(const T& value, const std::set<std::string, std::less<>>& skip, const keyedFound& found) {
  walkKeyed(base::typeDesc<T>(), &value, skip, found);
}

// The distinct keyed tables of the value: the first of those with the same
// name and key columns (in the same order) is listed.
std::vector<KeyedTable> KeyedTablesOf(const base::TypeDesc& type, const void* value);
template <class T>
std::vector<KeyedTable> KeyedTablesOf(const T& value) {
  return KeyedTablesOf(base::typeDesc<T>(), &value);
}

}  // namespace quorvelin::assumptions
