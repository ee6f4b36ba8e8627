// The rule subject of one asset holding: the fields that holding rules
// match, and its text in messages; the values of a holdings table along its
// indexes; and the tally of holdings that find no row of a table.
//
//   Holding h{.ID = "B1", .File = "bonds.csv", .Kind = "bonds", .Rating = "AA"};
//   h.String()   // holding B1 (bonds.csv): kind "bonds", rating "AA", sector "", portfolio ""
//
//   IndexSchedule s{.Index = "years_to_maturity", .At = {1, 5}, .Values = {0.01, 0.03}, .Interpolate = true};
//   s.ValueAt(3, 0)   // 0.02; below 1 it holds 0.01, beyond 5 it holds 0.03
//
// The holding rules themselves (HoldingRules) are in holdingtable.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/varying_tables.h"

namespace quorvelin::assumptions {

struct Holding {
  std::string ID{};
  std::string File{};  // the holdings file it was read from; may be empty
  std::string Kind{};  // one of HoldingKinds
  std::string Rating{};
  std::string Sector{};
  std::string Portfolio{};
  std::string StatementSchedule{};  // may be empty
  std::shared_ptr<const AttrMap> Attrs{};  // the holdings attributes by name; may be null

  // The text of holdings attribute `name`; empty when the holding lacks it.
  std::string_view Attr(const std::string& name) const;
  // The text a holding rule's condition `key` compares: the built-in field
  // for kind, rating, sector, portfolio and statement_schedule, else the
  // attribute of that name.
  std::string_view Field(const std::string& key) const;
  // "holding %s (%s)" of ID and File, or "holding " and the ID without a file.
  std::string Label() const;
  // The label, then ": kind %q, rating %q, sector %q, portfolio %q", then
  // ", statement_schedule %q" when set and ", %s %q" for each attribute in
  // byte order of its name.
  std::string String() const;
};

// The values of one key combination of a holdings table along one or two
// indexes. Read by many workers at once after loading; never changed.
struct IndexSchedule {
  std::string Index{};               // the first index's name
  std::string SecondIndex{};         // empty along one index
  std::vector<double> SecondAt{};    // the second index's values, ascending and distinct
  std::vector<double> At{};          // the first index's values, ascending and distinct; never empty
  std::vector<double> Values{};      // row by row: (i, k) at i × SecondAt.size() + k
  bool Interpolate = false;          // the table's between is interpolate

  // The value at x on the first index and y on the second. A stepped axis
  // takes the last index value at or below the point; an interpolated one
  // (years_to_maturity or tenor, with Interpolate) draws a line between the
  // two around it. Neither extrapolates: below the first index value the
  // first value holds, beyond the last the last. Allocates nothing.
  double ValueAt(double x, double y) const;
  // ValueAt(x, 0).
  double Value(double x) const { return ValueAt(x, 0); }
};

// One key combination of a table that holdings missed, for the pages.
struct TableMissCombo {
  std::string Combo{};
  int64_t Records = 0;
  std::vector<std::string> IDs{};  // at most three

  template <class V>
  void visitFields(V&& v) {
    v("combo", Combo);
    v("records", Records);
    v("ids", IDs);
  }
};

// The misses of one holdings table, for the pages.
struct HoldingTableMiss {
  std::string Key{};   // the key path of the input that reads the table
  std::string File{};  // the table's file as the input names it
  int64_t Missing = 0;
  std::vector<TableMissCombo> Combos{};

  template <class V>
  void visitFields(V&& v) {
    v("key", Key);
    v("file", File);
    v("missing", Missing);
    v("combos", Combos);
  }
};

// The tally of holdings that matched no row of a holdings table during one
// load, by table (told apart by identity: two inputs reading one file are
// two tables) in the order of each table's first miss. Not safe for use
// from several threads at once: its owner fills and reads it on one thread.
class HoldingMisses {
 public:
  // Counts the holding against the table: its key combination (each key
  // column's name and the holding's value, "(blank)" when empty), and its ID
  // while the combination holds fewer than four.
  void add(const rateTable& table, const Holding& h);
  // One note per table: "%s: %d %s no row (%s); %s at the default."
  std::vector<std::string> Notes() const;
  std::vector<HoldingTableMiss> Summary() const;

 private:
  std::vector<const rateTable*> tables_;
  std::vector<tableMiss> tally_;
};

}  // namespace quorvelin::assumptions
