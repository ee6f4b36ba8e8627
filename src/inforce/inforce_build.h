// Building a model point from an in-force row: the 116 cells of a record
// read by field number into one ModelPoint, every problem of the row
// collected into one field error that names the record and each field to fix.
//
//   record row = ...;                        // as the in-force reader delivers it
//   base::Result<ModelPoint> mp = buildModelPoint(row);
//   // "P1: issue_age: -1 is outside 0 to 120 (the oldest table age); sex: unknown sex \"Q\""
//
// Cells are read as delivered: numbers untrimmed, choices trimmed and
// lower-cased. The builder keeps no state between rows and allocates only to
// store lists and texts, and to word a failure.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"
#include "layout/field_errors.h"
#include "modelpoint/modelpoint.h"
#include "modelpoint/record_catalogue.h"

namespace quorvelin::assumptions {
struct Basis;
struct PolicyBasis;
class SelectUltimateTable;
}

namespace quorvelin::layout {
class Row;
}

namespace quorvelin::projection {

// The oldest age of a mortality table: issue ages run 0 to it.
inline constexpr int64_t OldestTableAge = 120;

// "%d is outside 0 to 120 (the oldest table age)" for an age outside them.
base::Error checkIssueAge(int64_t age);
// "%s is outside 1900-01-01 to 2200-12-31" for a date outside them.
base::Error checkInforceDate(base::Date d);

// The parsing state of one row: every read of a cell records its problem
// and gives the value the failed read stands for (0, no, absent, no list),
// so reading goes on to the end of the row.
class fieldReader {
 public:
  // `converted`, when given, is the layout row `row` was copied from: a
  // number cell whose text is still the one converted is taken as the
  // number the conversion read, not parsed again.
  explicit fieldReader(const record& row, const layout::Row* converted = nullptr)
      : row_(row), converted_(converted) {}

  std::string_view cell(f::Num field) const { return row_[field]; }
  bool blank(f::Num field) const;  // empty after trimming

  // "<name>: <message>", naming the field and then each also-field.
  void fail(f::Num field, std::string_view message, std::initializer_list<f::Num> also = {});
  void fail(f::Num field, const base::Error& err, std::initializer_list<f::Num> also = {});
  // A message with no name in front, naming the field.
  void note(f::Num field, std::string message);

  // A finite number, the whole text; a blank cell is 0 when allowed.
  double num(f::Num field, bool blankAllowed);
  // A base-10 integer with an optional sign, the whole text; false when it
  // failed (or was blank and allowed: then 0 and true).
  bool wholeNumber(f::Num field, bool blankAllowed, int64_t& v);
  int64_t integer(f::Num field, bool blankAllowed);
  // An integer of years (or ages) the record turns into months: refused when
  // its months would not fit a 64-bit integer.
  int64_t years(f::Num field, bool blankAllowed);
  // Absent when blank; else the whole number, present (0) even on failure.
  std::optional<int64_t> optInt(f::Num field);
  bool yesNo(f::Num field);
  // Entries split at "|" and trimmed; absent when the cell is blank. A
  // failure gives no list.
  std::optional<std::vector<std::optional<double>>> numList(f::Num field, bool blankEntries);
  // A list with no blank entries, as plain numbers.
  std::vector<double> numbers(f::Num field);
  // Absent when the cell is empty.
  std::optional<double> optNum(f::Num field);
  // 0 when the cell is empty.
  double numWhenGiven(f::Num field);
  // A date (YYYY-MM-DD or YYYY/MM/DD) within the in-force date range.
  std::optional<base::Date> date(f::Num field);
  // The parser's word, or "" beside the failure.
  template <class R>
  std::string word(f::Num field, R&& parsed) {
    if (parsed) return std::move(*parsed);
    fail(field, parsed.error());
    return {};
  }

  const layout::FieldErrs& errors() const { return errs_; }
  layout::FieldErrs& errors() { return errs_; }

 private:
  const record& row_;
  const layout::Row* converted_;
  layout::FieldErrs errs_;
};

// The readers of the option fields, run by buildModelPoint at their place
// in its reading order; they report through the field reader only.
void readAnnuityOptions(fieldReader& r, ModelPoint& mp);
void readSecondaryGuarantee(fieldReader& r, UniversalLifeTerms& ul);
void readRiders(fieldReader& r, RiderTerms& riders);
std::shared_ptr<const GLWBPoolTerms> readGLWBPool(fieldReader& r);

// One row as a model point, or one field error for the whole row (its text
// "<id>: " and every message joined by "; "); then the account value taken
// from the strategy values.
base::Result<ModelPoint> readModelPoint(const record& row);
// readModelPoint, then the record's validation (ModelPoint::Validate), whose
// first refusal is the result.
base::Result<ModelPoint> buildModelPoint(const record& row);
// The same two built into `mp`, which they reset first: a reader that keeps
// one record under construction builds each row there, not in a copy that
// is moved in (a model point holds some sixty strings, lists and options,
// so each move costs about as much as reading a few cells). On a refusal
// `mp` holds a part of the row and is for nothing but the next build.
// `converted` as for fieldReader.
base::Error readModelPoint(const record& row, ModelPoint& mp, const layout::Row* converted = nullptr);
base::Error buildModelPoint(const record& row, ModelPoint& mp, const layout::Row* converted = nullptr);

// The first table with no rate at the issue age in policy year 1, as
// "<id>: <table>: <its error>" tagged issue_age; none when all have one.
base::Error checkTablesHaveAge(std::string_view id, int64_t issueAge,
                               std::span<const assumptions::SelectUltimateTable* const> tables);

// checkTablesHaveAge over the issue-age tables of a resolved policy basis.
base::Error checkIssueAgeTables(std::string_view id, int64_t issueAge, const assumptions::PolicyBasis& pb);

// For a basis whose premium block is rate_per_1000: the record's rates from
// the rate table its rules give, refused as "<id>: premium.<the table's
// error>" (a table without the record's class block: the table-gap error),
// tagged issue_age. A rule that does not resolve for the record is left to
// the projection.
base::Error checkPremiumRates(const ModelPoint& mp, const assumptions::Basis& basis);

// The run-log warning of a line whose results hold a plan code "ALL", which
// the output files also use for the total; "" without one.
std::string planCodeTotalWarning(std::string_view line, bool hasAll, bool ledger);
template <class ByGroup>
std::string PlanCodeTotalWarning(std::string_view line, const ByGroup& results, bool ledger) {
  return planCodeTotalWarning(line, results.contains("ALL"), ledger);
}

}  // namespace quorvelin::projection
