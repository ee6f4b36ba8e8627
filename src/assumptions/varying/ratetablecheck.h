// Rate-table checks for the table pages: read one table exactly as an input
// of the model would, then describe it and count the records it misses.
//
//   const tablePageFile& lf = tablePageFileOf<liabilityFile>();
//   QV_ASSIGN_OR_RETURN(RateTable t, LoadFromTable(lf, "model/lapse.yaml", "rates.csv", "lapse.scalar",
//                                                  "number", {}, nullptr, " step "));
//   std::unique_ptr<TableMisses> m = t.Misses();
//   for (const Policy& p : records) if (t.Applies(p)) m->Add(id, p);
//   auto [records, combos] = m->Summary();
//
// Apart from "%s: the rule reads no table", every message is the ordinary
// loading path's.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/declared_blanks.h"
#include "assumptions/varying/holding.h"
#include "assumptions/varying/ratetable.h"
#include "assumptions/varying/tableindex.h"
#include "assumptions/varying/varying_tables.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

// What the pages look up of the model file a table serves: the index names
// each key accepts and the declared blank classes.
struct tablePageFile {
  std::map<std::string, std::vector<std::string>> overTimeKeys;
  const blankTable* blanks = nullptr;
};
// Built once per file type.
template <class File>
const tablePageFile& tablePageFileOf() {
  static const tablePageFile f = [] {
    tablePageFile t;
    addOverTimeKeys(base::fieldTable<File>(), "", t.overTimeKeys);
    t.blanks = &declaredBlanksOf<File>();
    return t;
  }();
  return f;
}

// One key column of a loaded table.
struct RateTableColumn {
  std::string Header;  // as written, trimmed
  std::string Field;   // the in-force field or attribute ("plan_code" for plan)
  bool Number = false;  // a number column: cells are lower bounds
};

// One loaded table, seen through what reads it: the input, or for a rule's
// own table the rule table.
struct RateTable {
  std::shared_ptr<const tabled> Table{};

  std::vector<RateTableColumn> Columns() const;
  std::vector<TableFirstIndex> FirstValueOnly() const;
  // A tally over this one table, empty.
  std::unique_ptr<TableMisses> Misses() const;
  // Whether the table concerns the record: for a rule's own table, whether
  // the record meets the rule's condition; else always.
  bool Applies(const Policy& p) const;
};

// A liability file's rate table read by policy year ("rate" units, values 0 to 1).
base::Result<RateTable> LoadRateTable(const tablePageFile& lf, std::string_view base, std::string_view file,
                                      std::string_view key, const std::map<std::string, std::string>& columns);
// A from_table input of shape "list", "text" or a number (anything else).
base::Result<RateTable> LoadFromTable(const tablePageFile& lf, std::string_view base, std::string_view file,
                                      std::string_view key, std::string_view shape,
                                      const std::map<std::string, std::string>& columns,
                                      const std::vector<std::string>* indexes, std::string_view between);
// The table of one rule of a rule list; `rule` holds its other keys (a
// mapping, or null for none).
base::Result<RateTable> LoadRuleTable(const tablePageFile& lf, std::string_view base, std::string_view file,
                                      std::string_view key, std::string_view shape, const yamlx::Node* rule,
                                      const std::vector<std::string>* indexes, std::string_view between);

// What a header names in a table without a columns map: the field, whether
// it is built in, and whether it names a key column at all.
struct rateTableField {
  std::string field;
  bool builtin = false;
  bool ok = false;
};
rateTableField RateTableField(std::string_view header);

}  // namespace quorvelin::assumptions
