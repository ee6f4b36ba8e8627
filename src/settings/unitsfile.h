// The groups table of a reporting period: under each set of unit rules, the
// unit each in-force record was given and the period that unit was formed
// in. A period keeps it as `groups.csv`; the next period reads it back as
// the carried table that sticky rules take a record's unit from
// (UnitRules::Assign, units.h).
//
//   UnitTable t = NewUnitTable();
//   QV_TRY(t.Put({"vm20", "term", "P1", "term/no", "2024Q4", "fields"}));
//   std::string csv;
//   QV_TRY(WriteUnits([&](std::string_view b) { csv += b; return base::Error(); }, t));
//   // rules,line,id,unit,formed,basis\nvm20,term,P1,term/no,2024Q4,fields\n
//   QV_ASSIGN_OR_RETURN(UnitTable back, ReadUnits(csv));
//
// Under one rules' name an id belongs to one line only ("ids are per line");
// keys compare exactly as put (not trimmed, case-sensitive). A table belongs
// to one task at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/error.h"
#include "yamlx/csv.h"

namespace quorvelin::projection {

// One assignment: a row of groups.csv, its cells in column order.
struct UnitRow {
  std::string Rules;
  std::string Line;
  std::string ID;
  std::string Unit;
  std::string Formed;
  std::string Basis;
  friend bool operator==(const UnitRow&, const UnitRow&) = default;
};

// The header of groups.csv.
extern const std::vector<std::string> unitsHeader;

class UnitTable {
 public:
  size_t Len() const { return rows_.size(); }
  // The row stored under (rules, line, id), or none.
  std::optional<UnitRow> Get(std::string_view rules, std::string_view line, std::string_view id) const;
  // The line that holds `id` under `rules`, or none.
  std::optional<std::string> LineOf(std::string_view rules, std::string_view id) const;
  // Stores the row under its (rules, line, id), replacing any row there. A
  // blank id, or an id already in another line under the same rules, is
  // refused and leaves the table unchanged.
  base::Error Put(UnitRow row);
  // Every row, sorted by Rules, then Line, then ID, compared byte by byte.
  std::vector<UnitRow> Rows() const;

 private:
  using key = std::tuple<std::string, std::string, std::string>;
  std::map<key, UnitRow, std::less<>> rows_;
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> lines_;
};

inline UnitTable NewUnitTable() { return UnitTable(); }

// Writes the table as groups.csv (LF line ends, cells quoted only where
// needed) to `sink`; the first write error, if any.
base::Error WriteUnits(std::function<base::Error(std::string_view)> sink, const UnitTable& t);

// Reads groups.csv (a leading byte-order mark and blank lines are skipped).
// The first bad record ends the reading: "groups.csv: row 3 has 7 cells,
// want 6". An empty input is an empty table.
base::Result<UnitTable> ReadUnits(std::string_view data);
base::Result<UnitTable> ReadUnits(yamlx::ByteSource source);

}  // namespace quorvelin::projection
