// The key tables of the liability assumption file, shared by every reader of
// it (the basis loader, the run's merged reads, the pages, the upgrade), and
// the small check the product-block builders share for named list items
// (keys that belong to one mode of a block are varying/block.h's).
//
//   yamlx::Options o{.PathKeys = PathKeys(), .Moves = Moves(), .Dependents = Dependents(), .Operators = true};
//   TablePickHasFile("riders[].incidence.table")   // true: a rider's table may be {file: ...}
//   listNames seen;
//   QV_TRY(seen.twice("riders[1]", "wop"));         // "riders[1]: name wop is used twice" the second time
//
// The tables are built once, on first use, and never change afterwards.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fields.h"
#include "yamlx/extends.h"
#include "yamlx/moves.h"

namespace quorvelin::assumptions {

struct liabilityFile;

// One numeric input of a file form: its dotted key ("[]" after a key whose
// value is a list of records) and whether it holds a list of numbers.
struct NumericKey {
  std::string Key;
  bool List = false;

  friend bool operator==(const NumericKey&, const NumericKey&) = default;
};

// The numeric inputs of a file form, depth first in declaration order: a
// field of one of the number types or list types (optionals and pointers
// looked through) is listed; a record is entered, a list of records too
// (with "[]"); a Varying of any other form is not. Records deeper than 6
// levels are not entered.
std::vector<NumericKey> NumericKeysOf(const base::TypeDesc& root, std::span<const base::TypeDesc* const> numbers,
                                      std::span<const base::TypeDesc* const> lists);
// Those of the liability file: numbers are a plain number or a Varying
// number, lists a list of numbers or a Varying list of numbers. The pages
// mark these keys as taking the times/plus operator form.
std::vector<NumericKey> NumericKeys();

// The file keys whose text values are file paths, in order: the base keys,
// then the `.file` form of every base key that picks a table.
const std::vector<std::string>& PathKeys();
// The path keys that are not `.file` forms of a table pick: the base list.
const std::vector<std::string>& basePathKeys();
// Deprecated keys read as their new key, with a warning.
const std::vector<yamlx::Move>& Moves();
// Keys renamed inside the GLWB block, which still reads the old names itself.
const std::vector<yamlx::Move>& Renames();
// Moves followed by Renames: what the upgrade rewrites.
const std::vector<yamlx::Move>& UpgradeMoves();
// Keys whose deletion by a later file deletes the base's dependent keys too.
const std::vector<yamlx::Dependent>& Dependents();
// How every liability assumption file is read: its path keys and every
// `from_table` at any depth, the deprecated-key moves, the dependents,
// operators allowed, no layers.
yamlx::Options liabilityOptions();

// Whether the input at a dotted key path picks a table file that may also
// be written as a record with a `file` member.
bool TablePickHasFile(std::string_view key);
// For each path key whose part before any colon picks a table, that part
// with ".file" appended, in the order of the keys.
std::vector<std::string> tableFileKeys(const std::vector<std::string>& keys);

// "%s: name %q %s" when the name is empty or holds a character `allowed`
// refuses (read as UTF-8), else none.
base::Error checkListName(std::string_view where, std::string_view name, bool (*allowed)(char32_t),
                          std::string_view reason);
// ASCII letters, digits and '_'.
bool wordName(char32_t c);

// The names already used in one named list of a block.
class listNames {
 public:
  // "%s: name %s is used twice" when the name was recorded before; else
  // records it. An empty name is never recorded and never an error.
  base::Error twice(std::string_view where, std::string_view name);

 private:
  std::set<std::string, std::less<>> seen_;
};

}  // namespace quorvelin::assumptions
