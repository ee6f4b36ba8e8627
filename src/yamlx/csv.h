// CSV files of a model: the one way to open them, small tables with a
// required header row, and the comment header of rate tables. The same
// concern as base/csv.h one layer up: that header reads the format, this one
// the files of a model.
//
//   auto r = NewCSVReader(bytes);             // comma-separated, BOM skipped
//
//   TableMetadata meta;
//   QV_ASSIGN_OR_RETURN(HeadedCSV t,
//       ReadHeadedTableCSV(bytes, path, "tenor,rate", {"tenor", "rate"}, meta));
//   QV_TRY(meta.CheckUnits("rate"));
//   for (;;) {
//     base::Result<std::vector<std::string>> row = t.Next();
//     if (!row && base::Is(row.error(), base::ErrEOF())) break;
//     if (!row) return row.error();
//     if (bad) return t.Errorf("line %d: ...", t.Line());   // "<path>: line 7: ..."
//   }
//
// A rate table may start with a comment header declared by the line
// "# quorvelin table: 1" (its name, source, units and lookup rules); line
// numbers in messages count the file's lines, that header included. The
// readers over bytes keep a view of them: the bytes must outlive the reader.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/csv.h"
#include "base/error.h"
#include "base/fields.h"
#include "base/format.h"

namespace quorvelin::yamlx {

// Fills a buffer with the next bytes of an input; 0 at its end.
using ByteSource = base::csv::Reader::Source;

// The input without a leading UTF-8 byte-order mark (EF BB BF).
std::string_view SkipBOM(std::string_view data);
ByteSource SkipBOM(ByteSource source);

// A comma-separated reader over the input without its byte-order mark (the
// reader drops one leading mark; columns and offsets count from after it), with
// the reader's defaults: no comment character, strict quoting, empty lines
// skipped, leading spaces kept, every record as long as the first.
std::unique_ptr<base::csv::Reader> NewCSVReader(std::string_view data);
std::unique_ptr<base::csv::Reader> NewCSVReader(ByteSource source);

// Whether the record's first cell, trimmed, begins with "#".
bool CommentRecord(std::span<const std::string> record);

// The comment header of a CSV table; each field empty when not declared.
struct TableMetadata {
  std::string Name{};            // name: any text
  std::string Source{};          // source: any text
  std::string Units{};           // units: rate, per 1,000, multiple or amount
  std::string Between{};         // between rows (or between): step or interpolate
  std::string PastLastRow{};     // past last row: hold
  std::string PastLastColumn{};  // past last column: hold or continue_by_attained_age

  // Appends the header to `out` ("# quorvelin table: 1" and one line per
  // field, all of them, in the order above) and returns the bytes written;
  // nothing when every field is empty. A value on several lines, or a word
  // the field does not take, fails and appends nothing.
  base::Result<size_t> WriteTo(std::string& out) const;

  // "the table declares units %q, but this input expects %q" when both
  // units are given and differ.
  base::Error CheckUnits(std::string_view want) const;

  friend bool operator==(const TableMetadata&, const TableMetadata&) = default;

  // The names of the fields in the pages' JSON, where empty fields are left out.
  template <class V>
  void visitFields(V&& v) {
    v("name", Name, {.omitempty = true});
    v("source", Source, {.omitempty = true});
    v("units", Units, {.omitempty = true});
    v("between", Between, {.omitempty = true});
    v("past_last_row", PastLastRow, {.omitempty = true});
    v("past_last_column", PastLastColumn, {.omitempty = true});
  }
};

// The comment header of a table and the rest of it.
struct TableHeader {
  TableMetadata Meta;     // what was read; also on failure
  std::string_view Body;  // from the first line that is neither blank nor a comment
  int Lines = 0;          // the lines before Body: body line n is file line n + Lines
};

// Reads the leading blank and comment lines of `data`. After the declaration
// "# quorvelin table: 1", "# key: value" lines set the fields. On failure
// `header.Meta` holds what was read before it.
base::Error TableMetadataReader(std::string_view data, TableHeader& header);

// An open table whose first row began with the required column names.
class HeadedCSV {
 public:
  // The cells of the header row as read.
  std::vector<std::string> Header;
  // The fewest and most cells a data row may have (0: no most).
  int Min = 0;
  int Max = 0;

  // The next data row, base::ErrEOF() (unwrapped) at the end, or an error
  // wrapped with the name. A row of one blank cell is skipped; rows with too
  // few or too many cells are refused with their line.
  base::Result<std::vector<std::string>> Next();

  // The file line of the row last read (the comment header counted).
  int Line() const;

  // An error with the formatted message, "<name>: " in front when the name
  // is not empty.
  template <class... A>
  base::Error Errorf(std::string_view format, const A&... args) const {
    return wrap(base::Errorf(format, args...));
  }

 private:
  friend base::Result<HeadedCSV> readHeadedCSV(std::string_view data, std::string_view name,
                                               std::string_view must, int offset,
                                               std::span<const std::string_view> names);
  base::Error wrap(const base::Error& err) const;

  std::unique_ptr<base::csv::Reader> r_;
  std::string name_;
  int offset_ = 0;
};

// Opens a table whose first row that is not a comment must begin with
// `names` (trimmed, any case; more cells may follow). `must` says what the
// header must be in the refusals; `name` (usually the path) goes in front of
// every message.
base::Result<HeadedCSV> ReadHeadedCSV(std::string_view data, std::string_view name,
                                      std::string_view must,
                                      std::initializer_list<std::string_view> names);
base::Result<HeadedCSV> ReadHeadedCSV(std::string_view data, std::string_view name,
                                      std::string_view must,
                                      std::span<const std::string_view> names);

// The same after the table's comment header, which lands in `meta` (also
// when the open fails); line numbers count the header's lines.
base::Result<HeadedCSV> ReadHeadedTableCSV(std::string_view data, std::string_view name,
                                           std::string_view must,
                                           std::initializer_list<std::string_view> names,
                                           TableMetadata& meta);
base::Result<HeadedCSV> ReadHeadedTableCSV(std::string_view data, std::string_view name,
                                           std::string_view must,
                                           std::span<const std::string_view> names,
                                           TableMetadata& meta);

}  // namespace quorvelin::yamlx
