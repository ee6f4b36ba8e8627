// Class coverage: which class combinations of a line's in-force file have
// no block in the tables a basis reads keyed by sex, smoker status or class.
//
// The cheap test runs first and needs no in-force read; only a line that
// fails it has its records counted by key:
//
//   std::vector<ClassInput> in = ClassInputsOf(basis.InputFiles, basis);
//   if (!ClassesCovered(in)) {
//     std::map<TableKey, int64_t> counts = countRecords(line);   // the in-force reader's
//     if (base::Error err = ClassGapsErr(ClassGaps(in, counts))) refuse(err);
//     // "mortality.table tables/q.csv has no rates for 2 records: female smoker (2). ..."
//   }
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/keyedtables.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/select_ultimate.h"
#include "base/error.h"
#include "base/fields.h"

namespace quorvelin::assumptions {

// The key columns a class check reports, in this order.
extern const std::vector<std::string_view> tableKeyColumns;
// The fields the class check does not enter: riders and the GLWB rider are
// left out of it.
extern const std::set<std::string, std::less<>> classSkipped;

// One basis key and the distinct keyed tables read under it. `Key` is the
// dotted key path naming the table file, empty when no key names it.
struct ClassInput {
  std::string Key{};
  std::vector<KeyedTable> Tables{};
};

struct ClassCount {
  TableKey Key{};
  int64_t Records = 0;
  friend bool operator==(const ClassCount&, const ClassCount&) = default;
};

// The records of one input that none of its tables has a block for.
struct ClassGap {
  std::string Key{};
  std::vector<std::string> Tables{};   // the input's table names, in its order
  std::vector<std::string> Columns{};  // of tableKeyColumns, those some table is keyed by
  int64_t Records = 0;                 // the sum of Combos
  std::vector<ClassCount> Combos{};    // sorted by compareKeys
};

// One entry of a basis's list of input files: the key path and the file
// path found under it.
struct inputFile {
  std::string key;
  std::string path;
};

// The class inputs of the value (a loaded basis), walked for keyed tables
// outside classSkipped. A table is filed under the first key of `files`
// naming its cleaned path; a key whose tables only some rules of a list read
// is left out, since not every policy reads them. Inputs come in the order
// the walk first met them.
std::vector<ClassInput> ClassInputsOf(std::span<const inputFile> files, const base::TypeDesc& type,
                                        const void* value);
template <class T>
std::vector<ClassInput> ClassInputsOf(std::span<const inputFile> files, const T& value) {
  return ClassInputsOf(files, base::typeDesc<T>(), &value);
}

struct Basis;

// The class inputs of a loaded basis, each table filed under the first of
// the basis's input files that names it; nothing for no basis.
std::vector<ClassInput> ClassInputsOf(const Basis* b);

// Whether every input covers all 36 combinations of sex, smoker status
// (none, smoker, nonsmoker) and class (none and the five classes). An empty
// list is covered.
bool ClassesCovered(std::span<const ClassInput> inputs);

// The gaps of each input for the counted keys, in the order of the inputs;
// a key counted 0 is never a gap.
std::vector<ClassGap> ClassGaps(std::span<const ClassInput> inputs, const std::map<TableKey, int64_t>& counts);

// Male before female, then smoker status as bytes (none, nonsmoker,
// smoker), then class by its place in UWClasses (none, or an unknown
// name, first): -1, 0 or 1.
int compareKeys(const TableKey& a, const TableKey& b);

// The key in words under the columns: "female smoker super preferred",
// "male, no smoker status, no class".
std::string ClassWords(const TableKey& k, std::span<const std::string> cols);

// One error per gap, joined one per line; none for no gaps.
base::Error ClassGapsErr(std::span<const ClassGap> gaps);

}  // namespace quorvelin::assumptions
