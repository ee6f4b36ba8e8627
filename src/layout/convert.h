// Converting the raw cells of one row into the row's field values: one text
// per catalogue field, in catalogue order, with the layout's constants, code
// tables, blanks, scales, date formats, lists and their separators, leave_out
// codes (which refuse the record) and ignore codes (which drop a list entry
// and the entries lined up with it). Every problem of the row is collected;
// conversion never decides whether the row is accepted.
//
//   rowBuffers b(layout);                    // once per reader
//   ... fill b.raw / b.rawList / b.rawAttrs from the row ...
//   errs.Reset(); unknown.clear();
//   convert(layout, b, unknown, drop, fields, errs);
//   checkNumberAttrs(layout, b.rawAttrs, errs);
//
// The buffers are sized once and overwritten row by row; a row allocates only
// for the texts it rewrites and the messages of a bad row.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "layout/field_errors.h"
#include "layout/layout.h"

namespace quorvelin::layout {

// A field's code and how many cells held it.
struct codeCount {
  std::string field;
  std::string value;
  int64_t cells = 0;
};

// The entries of one row that ignore codes drop.
struct dropState {
  std::vector<std::vector<int>> at;  // per catalogue number, entry positions from 0
  std::vector<codeCount> ignored;    // one per dropped entry, cells 1
};

// The raw texts of one row, indexed as the conversion reads them. They are
// views into the row as read (or into the layout's constants), never copies:
// valid until the next row is read.
struct rowBuffers {
  std::vector<std::string_view> raw;                   // per catalogue field
  std::vector<std::vector<std::string_view>> rawList;  // per catalogue field: a multi field's entries
  std::vector<std::string_view> rawAttrs;              // per layout attribute
  std::vector<std::string_view> defaults;              // the catalogue's Default of every field
  std::vector<size_t> unmapped;                        // the catalogue fields the layout leaves out
  // Per field of the layout, in its order: its catalogue number, and whether
  // a blank cell converts to an empty value (one cell, no blank value). Most
  // cells of a wide file are blank; this settles them without the field's record.
  struct fieldPlan {
    uint32_t num;
    bool blankIsEmpty;
  };
  std::vector<fieldPlan> plan;

  // Sized for the layout; rawList holds each list value's constants and an
  // empty text per column of a field read from columns.
  explicit rowBuffers(const Layout& l);
};

// The numbers of a row's converted texts, per catalogue field: a number
// field whose text reads as a finite number has it here, read once by the
// conversion so that the row's readers (the keep tally, the record builder)
// do not parse the text again. Any other field has none.
struct cellNumbers {
  std::vector<double> value;
  std::vector<uint8_t> has;
};

// Fills `fields` (one text per catalogue field) from the row's raw texts,
// appending the row's problems to `errs` and its unknown list codes to
// `unknown` (cells 0). `drop` is null unless some field has ignore codes.
// With `numbers`, also the number each number field's text reads as.
void convert(const Layout& l, const rowBuffers& b, std::vector<codeCount>& unknown, dropState* drop,
             std::vector<std::string>& fields, FieldErrs& errs, cellNumbers* numbers = nullptr);

// Appends a message for every number attribute whose text is not a finite number.
void checkNumberAttrs(const Layout& l, std::span<const std::string_view> rawAttrs, FieldErrs& errs);

// The file texts of the named fields and attributes (an attribute's replaces
// a field's of the same name); none for an empty list of names.
std::optional<std::map<std::string, std::string>> rawValues(const Layout& l, std::span<const std::string> names,
                                                            const rowBuffers& b);

// Marks the row's ignored entries in `drop`.
void mark(const Layout& l, const rowBuffers& b, dropState& drop);

// x scaled by s; a scale below 1 that is the reciprocal of a whole number
// divides by it, so 0.1 turns 3 into 0.3 exactly as written.
double applyScale(double x, double s);

// The cell matched against a date pattern of markers (2006, 06, 01, 02):
// full-width digits, separators as written, nothing after, a real day.
std::optional<base::Date> parseDateAs(std::string_view text, std::string_view pattern);

// s trimmed where it begins or ends with a space or a non-ASCII byte.
std::string_view trimSpaceViewSlow(std::string_view s);

// s without leading and trailing white space (as Unicode defines it). Called
// for every cell of every row: most cells have no space at either end, and
// those are answered here without a call.
[[gnu::always_inline]] inline std::string_view trimSpaceView(std::string_view s) {
  auto asciiSolid = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && u != ' ' && (u < '\t' || u > '\r');
  };
  if (s.empty() || (asciiSolid(s.front()) && asciiSolid(s.back()))) return s;
  return trimSpaceViewSlow(s);
}

// Whether a cell is blank: empty or white space only (as Unicode defines it).
// A solid ASCII cell is answered without trimming.
[[gnu::always_inline]] inline bool blankCell(std::string_view s) { return trimSpaceView(s).empty(); }

}  // namespace quorvelin::layout
