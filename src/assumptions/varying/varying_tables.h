// Rate tables named by inputs: the reference as written, the pending table
// that waits for the whole file to be decoded, the walks that declare and
// read them, the reading of a table's rows, and the tally of records that
// find no row.
//
// Decoding only records a table (its reading depends on the field that
// holds the input and on the folder of the file). Once the file is decoded
// its loader runs, in this order:
//
//   QV_TRY(yamlx::Decode(bytes, file));
//   std::vector<base::Error> errs = resolveTables(file, "model/basis.yaml");   // declare, then read
//   ...
//   std::vector<base::Error> left = PendingTables(file);   // "%s: the table %s was not read"
//
// A table read into an input becomes one rule per key combination, so that
// resolution (varying.h) reads it as any other rule list.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/policy.h"
#include "base/error.h"
#include "base/fields.h"
#include "yamlx/fwd.h"
#include "yamlx/limits.h"
#include "yamlx/node.h"
#include "yamlx/operators.h"

namespace quorvelin::assumptions {

struct rateTable;
struct tableCombo;
struct match;
struct AttributeUse;
struct varyingCore;

// A table reference as written: a file name, or {file, columns, between,
// past_last_row, past_last_column}. Empty settings are "not given".
struct rateTableFile {
  std::string File{};
  std::map<std::string, std::string> Columns{};  // table header to in-force field or attribute
  std::string Between{};
  std::string PastColumn{};
  std::string PastRow{};

  // A table reference stands where a list by policy year may: it is read over time.
  static constexpr bool readOverTime = true;

  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// A table named by an input and not yet read.
struct pendingTable {
  bool allowFlat = false;
  std::string key{};   // the input's key path: every message about the table starts with it
  rateTableFile file{};
  std::vector<std::string> indexes{};  // declared from the field; none until then
  bool monthly = false;
  std::string valueColumn{};
  std::string units{};  // "rate", "multiple" or ""
  std::vector<yamlx::Op> ops{};
  int64_t maxRows = yamlx::MaxRateTableRows;  // the data rows the table may hold

  // "%s: the table %s was not read".
  base::Error notRead() const;
};

// The mapping form {from_table: file, columns, between, past_last_row,
// past_last_column, apply}: the input's rules are cleared and it waits for
// the table (fromTable).
base::Error decodeFromTable(varyingCore& v, const yamlx::Node& n);

// The loader walk: declares each field's indexes, monthly reading and units
// on the inputs it holds, then reads their tables relative to the folder of
// `base` (the file that was decoded). Inputs held as map values are copies
// the walk does not reach: their tables stay pending.
std::vector<base::Error> resolveTables(const base::TypeDesc& type, void* record, std::string_view base);
template <class R>
std::vector<base::Error> resolveTables(R& record, std::string_view base) {
  return resolveTables(base::typeDesc<R>(), &record, base);
}

// One "not read" error per table still pending, in walk order (map values
// in key order).
std::vector<base::Error> PendingTables(const base::TypeDesc& type, const void* record);
template <class R>
std::vector<base::Error> PendingTables(R& record) {
  return PendingTables(base::typeDesc<R>(), &record);
}

// ---- the rates-table forms of the liability file --------------------------------------

struct block;
template <class T>
class Varying;

// A key of the liability file that takes a list by policy year or a rate
// table in its place (lapse.rates_by_policy_year or lapse.rates_table).
struct rateTableKey {
  std::optional<Varying<std::vector<double>>>* vector = nullptr;  // where the list input is held
  const rateTableFile* table = nullptr;                          // the table given, or none
  std::string vectorKey{};
  std::string tableKey{};
  std::vector<std::string> indexes{};  // what the table field accepts (FieldIndexes)
  bool monthly = false;                // the table field reads month by month (its `read` tag)
};

// The key whose table field is `field` of the record type R: its indexes
// and monthly reading come from that field's declarations. A field the
// record lacks is a fault of the program (base::InternalError).
rateTableKey newRateTableKey(std::optional<Varying<std::vector<double>>>* vector, const rateTableFile* table,
                             std::string vectorKey, std::string tableKey, const base::FieldTable& record,
                             std::string_view field);
template <class R>
rateTableKey newRateTableKey(std::optional<Varying<std::vector<double>>>* vector, const rateTableFile* table,
                             std::string vectorKey, std::string tableKey, const R&, std::string_view field) {
  return newRateTableKey(vector, table, std::move(vectorKey), std::move(tableKey), base::fieldTable<R>(), field);
}


// ---- reading a table ----------------------------------------------------------------

// The file of a pending table, relative to the folder of `base`, read whole:
// "%s: %w" with the key on failure.
base::Result<std::string> readTableFile(const pendingTable& t, std::string_view base);

// The condition of one key combination. A whole issue_age cell beyond the
// range of ages is refused (it would otherwise catch every policy).
base::Result<match> tableMatch(const rateTable& t, const tableCombo& c);
// The key combination a record has, for the miss tally ("(blank)" for empty values).
std::string recordCombo(const rateTable& t, const Policy& p);
// The in-force attributes the table's key columns read.
std::vector<AttributeUse> tableUses(const rateTable& t);

// ---- records that find no row ---------------------------------------------------------

struct TableMissCombo;

// Anything that reads a rate table: whether some rule matches a record, and the table.
class tabled {
 public:
  virtual ~tabled() = default;
  virtual bool matchesAny(const Policy& p) const = 0;
  virtual const rateTable* loadedTable() const = 0;
};

// The misses of one table.
struct tableMiss {
  int64_t records = 0;
  std::vector<std::string> combos;
  std::map<std::string, int64_t> counts;
  std::map<std::string, std::vector<std::string>> ids;  // at most four per combination

  void add(const std::string& combo, std::string_view id);
  // "%s: %d %s no row (%s); %s at the default."
  std::string note(std::string_view file, std::string_view one, std::string_view many) const;
};

// The tally of one read of an in-force file. Filled by one thread.
class TableMisses {
 public:
  // A tally over the tables read, each loaded table once; none when there is none.
  static std::unique_ptr<TableMisses> Of(std::span<const tabled* const> tables);
  // Counts the record against every table it finds no row in; whether it missed any.
  bool Add(std::string_view id, const Policy& p);
  // One note per table that some record missed.
  std::vector<std::string> Notes() const;
  // For the first table: the records that found no row, and each missed
  // combination in the order first missed with its count and at most three
  // record IDs (ratetablecheck.cpp; TableMissCombo is holding.h's).
  std::pair<int64_t, std::vector<TableMissCombo>> Summary() const;

 private:
  std::vector<const tabled*> tables_;
  std::vector<tableMiss> tally_;
};

}  // namespace quorvelin::assumptions
