// How many in-force records fall in each rating class, read from the class
// fields alone (and those the line's keep rules test), without building
// model points. The run's class check uses the counts to say how many
// records a table without rates for their class would leave out.
//
//   QV_ASSIGN_OR_RETURN(ClassTally t, ClassCounts(source, layout, "L1", rules));
//   if (t.Counted) t.Counts[{Sex::Male, {}, {}}]   // records with M, no smoker, no class
//
// A row that does not read, that the keep rules leave out or refuse, or
// whose class texts give no table key is simply not counted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "assumptions/varying/select_ultimate.h"
#include "base/error.h"
#include "modelpoint/record_catalogue.h"
#include "settings/keep.h"
#include "yamlx/csv.h"

namespace quorvelin::projection {

// The table key of a record's sex, smoker and class texts; none when the sex
// (blank included) or a given smoker or class text does not parse. Blank
// smoker and class texts leave the key without them.
std::optional<assumptions::TableKey> ClassKey(std::string_view sex, std::string_view smoker, std::string_view uwClass);

struct ClassTally {
  std::map<assumptions::TableKey, int64_t> Counts;  // records (rows, not policies) by key
  bool Counted = false;  // false: the layout derives a class field, so no counts
};

// Reads the file through the layout restricted to the class fields and the
// keep rules' fields. Fails when the reader cannot open the file, the rules
// do not bind to the layout, or reading fails.
base::Result<ClassTally> ClassCounts(yamlx::ByteSource source, const InforceLayout& layout, std::string_view line,
                                     const std::vector<KeepRule>& keep);

}  // namespace quorvelin::projection
