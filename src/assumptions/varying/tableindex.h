// Index columns of rate tables, the indexes an input accepts, and the
// month-by-month reading of the lists they give.
//
// A CSV rate table may step along one or two index columns: for each key
// combination it then holds a value per attained age, issue age, policy
// year, post-level year, calendar or projection year, or per pair of these.
// Which header cells are index columns depends on the input reading the
// table, which declares the indexes it accepts on its field:
//
//   v("rates_table", RatesTable, {.indexes = "issue_age, policy_year", .index_scope = "policy"});
//   FieldIndexes(field)   // issue_age, policy_year, attained_age, calendar_year, projection_year
//
//   auto [axes, errs] = indexColumns(table, header, columns);
//   QV_ASSIGN_OR_RETURN(int age, indexValue(axes[0], " 45 "));   // 45
//
// A list read month by month carries a ListIndex made for the policy, which
// turns a policy month into list positions:
//
//   RepeatingVector rates = {0.05, 0.04, 0.03};
//   rates.AtMonth(ListIndex{}, 12);     // 0.04: the zero index reads by policy year
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/fields.h"

namespace quorvelin::assumptions {

struct rateTable;

// The codes of the index kinds, held in a rule's time kind and a grid's kinds.
inline constexpr uint8_t kindPolicyYear = 0;
inline constexpr uint8_t kindCalendarYear = 1;
inline constexpr uint8_t kindProjectionYear = 2;
inline constexpr uint8_t kindAttainedAge = 3;
inline constexpr uint8_t kindIssueAge = 4;
inline constexpr uint8_t kindPostLevelYear = 5;

// The code of an index column name; false for a name without one
// (years_waited, years_to_maturity, anything else).
bool axisKind(std::string_view name, uint8_t& code);
// The code of the two calendar kinds (calendar_year, projection_year).
bool timeKind(std::string_view name, uint8_t& code);
// The word of a kind code in messages: "policy year", "calendar year",
// "projection year", "attained age"; "" for issue age, post-level year and
// any other code.
std::string_view kindWord(uint8_t code);

// Always index columns: policy_year, attained_age, calendar_year, projection_year.
std::span<const std::string_view> tableIndexes();
// Index columns only for an input that declares them: issue_age,
// years_waited, years_to_maturity, post_level_year.
std::span<const std::string_view> standardIndexes();
// The columns along which between: interpolate reads: attained_age, issue_age.
std::span<const std::string_view> interpolatedIndexes();
// What an input reads when it declares no indexes: policy_year, attained_age.
std::span<const std::string_view> yearIndexes();
// What a holdings input accepts: loan_age, years_to_maturity, time_held,
// projection_year, calendar_year, tenor.
std::span<const std::string_view> HoldingIndexes();
// The index columns a holdings table may step along: HoldingIndexes, then
// wal_at_valuation (which only value tables read directly).
std::span<const std::string_view> holdingTableIndexes();

// One index column of a table.
struct tableAxis {
  std::string kind;    // the lower-cased column name (policy_year, ...)
  std::string header;  // the header cell trimmed, as written, for messages
  int at = 0;          // the column's position in the header, from 0
};

// The names of an `indexes` declaration: split at commas, blanks around
// names and empty items dropped; none for an empty declaration.
std::vector<std::string> parseIndexes(std::string_view text);

// The indexes a field accepts, from its declarations: a fresh copy of
// HoldingIndexes for index_scope "holdings"; for an input read over time (a
// type with ReadOverTime, also through pointers) or index_scope "policy",
// its declared indexes followed by each of policy_year, attained_age,
// calendar_year, projection_year, issue_age it lacks; otherwise its declared
// indexes (none when it declares none).
std::vector<std::string> FieldIndexes(const base::FieldInfo& field);

// Adds to `keys` the dotted key (prefix + key) of every field of the record
// type whose FieldIndexes are not empty, entering the other fields that are
// records (with their key and a dot added to the prefix), never lists, maps
// or inputs (an input such as Varying decodes itself and lists no fields).
// A record met again inside itself is not entered again. OverTimeKeys, the map the table and model pages look a
// key up in, is this walk over the liability file's record and its item
// records ("strategies.", "secondary_guarantees.", "riders.", "glwb.",
// "survival_benefits.").
void addOverTimeKeys(const base::FieldTable& record, std::string_view prefix,
                     std::map<std::string, std::vector<std::string>>& keys);

// The names of a list of indexes for messages, "_" turned into blanks:
// "policy year, attained age or calendar year"; "" for none.
std::string indexWords(std::span<const std::string> names);

// A between setting, trimmed: "", "step" or "interpolate" exactly; else
// "<key>: between is step or interpolate, not %q". Empty means step.
base::Result<std::string> checkBetween(std::string_view key, std::string_view text);

// The index columns among a table's header cells, in header order, and the
// problems found (all of them; none stops the reading of the header).
// `columns` is the reference's map from headers to fields: an issue_age
// column named there is a key column, never an index.
struct indexColumnsResult {
  std::vector<tableAxis> axes;
  std::vector<base::Error> errs;
};
indexColumnsResult indexColumns(const rateTable& table, std::span<const std::string> header,
                                const std::map<std::string, std::string>& columns);

// One index cell, trimmed, read as a whole decimal number within the bounds
// of its kind (ages and years waited 0 to 150; policy, post-level and
// projection years 1 to 150; calendar years 1800 to 2400).
base::Result<int> indexValue(const tableAxis& axis, std::string_view cell);

// How a list is read at policy month k. For a plain list (`cols` 0) only
// `shift` and `off` count: the position is (k + shift) / 12 + off, the
// division truncated. For a two-way table stored row by row, |cols| is the
// number of columns; (shift, off) place the row and (shift2, off2) the
// column. The low four bits of a shift (0 to 15) are a month offset and its
// bit of value 16 fixes the axis at its offset (an axis that does not move
// with time, such as the issue age). A negative `cols` marks a table that
// continues past its last column down the rows (by attained age). The zero
// ListIndex reads a plain list by whole years of the month count.
struct ListIndex {
  int32_t shift = 0;
  int32_t off = 0;
  int32_t shift2 = 0;
  int32_t off2 = 0;
  int32_t cols = 0;

  friend bool operator==(const ListIndex&, const ListIndex&) = default;
};

}  // namespace quorvelin::assumptions
