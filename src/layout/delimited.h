// The delimited-file layer of the record layouts: the delimiter word of a
// layout file, columns given by header name or by position, and a delimited
// file opened with skipped rows and an optional header row.
//
//   QV_ASSIGN_OR_RETURN(char32_t delim, Delimiter("tab"));
//   QV_ASSIGN_OR_RETURN(CSV csv, OpenCSV(source, {.Delimiter = delim, .Header = true}));
//   Column age{.Heading = "Issue Age"};
//   if (!csv.Find(age)) return MissingColumns("in-force", missing);  // "\"issue age\" (for issue_age)"
//   std::vector<std::string> row;         // reused from row to row
//   for (;;) {
//     base::Error err = csv.Next(row);
//     if (base::Is(err, base::ErrEOF())) break;
//     if (err) return base::Errorf("line %d: %w", csv.Line(), err);
//     QV_ASSIGN_OR_RETURN(std::string_view cell, Cell(row, age.Index));
//   }
//
// Header cells and wanted names are matched by HeaderKey (trimmed, then
// lower-cased); of two header cells with one key the rightmost wins.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/csv.h"
#include "base/error.h"
#include "yamlx/csv.h"

namespace quorvelin::layout {

// How a delimited file is opened.
struct CSVSpec {
  char32_t Delimiter = ',';
  bool Header = false;          // the first row after the skipped rows names the columns
  int64_t SkipRows = 0;         // rows read and thrown away first
  bool TrimLeadingSpace = false;  // leading white space of every cell is dropped
};

// A column wanted from a file: by header name, or by position when Heading
// is empty. Find fills Index from the header.
struct Column {
  std::string Heading{};
  int Index = -1;
};

// The delimiter character that a layout's file.delimiter text names: the
// words tab (or the two characters \t), comma and pipe in any case, or one
// character other than a double quote, a line feed or a carriage return.
base::Result<char32_t> Delimiter(std::string_view text);

// The column a layout names: exactly one of a header name (then returned
// trimmed, with Index -1; only in a file with a header row) or a 1-based
// position (returned as a 0-based Index with an empty Heading). A name
// blank after trimming comes back empty: callers refuse it.
base::Result<Column> ColumnAt(const std::optional<std::string>& name,
                              std::optional<int64_t> position, bool header);

// The key by which header cells and wanted names are matched: trimmed, then
// lower-cased.
std::string HeaderKey(std::string_view text);

// An open delimited file. It reads its input chunk by chunk; a file opened
// over bytes keeps a view of them, which must outlive it.
class CSV {
 public:
  // The 0-based column of the header cell whose key is HeaderKey(heading).
  std::optional<int> Index(std::string_view heading) const;
  // Sets col.Index from the header when col names a heading; false when the
  // header has no such cell. A column by position is left as it is.
  bool Find(Column& col) const;

  // The next row into `row`, whose storage is reused. base::ErrEOF() at the
  // end. A row of one cell that is blank after trimming is passed over. A
  // read error (the CSV reader's ParseError) comes back with the cells read
  // so far; it ends the walk of the file.
  base::Error Next(std::vector<std::string>& row);
  // The same as views, valid until the next read (see csv::Reader::ReadViews).
  base::Error NextViews(std::vector<std::string_view>& row);

  // The records read so far: skipped rows, the header, passed-over blank
  // rows and every row Next returned (also with an error). Empty lines are
  // not records.
  int64_t Records() const { return records_; }
  // The 1-based line on which the row last returned by Next begins.
  int Line() const { return r_->RecordLine(); }
  // Whether the file was opened with a header row.
  bool HasHeader() const { return hasHeader_; }
  // The input bytes consumed so far (after a byte-order mark).
  int64_t InputOffset() const { return r_->InputOffset(); }

 private:
  friend base::Result<CSV> openCSV(std::unique_ptr<base::csv::Reader> r, const CSVSpec& spec);

  std::unique_ptr<base::csv::Reader> r_;
  std::unordered_map<std::string, int> header_;
  bool hasHeader_ = false;
  int64_t records_ = 0;
};

// Opens a delimited file: `spec.SkipRows` rows are skipped ("skipping row
// %d: %w"), then the header row read when `spec.Header` ("reading header:
// %w"); reaching the end of the input first is such an error, its cause
// base::ErrEOF(). Rows may have any number of cells.
base::Result<CSV> OpenCSV(yamlx::ByteSource source, const CSVSpec& spec);
// The same over bytes held by the caller for the life of the CSV.
base::Result<CSV> OpenCSV(std::string_view data, const CSVSpec& spec);

// "<records> file header has no column <missing...>", the entries joined
// with ", "; callers write each entry as "%q (for %s)" (heading, field).
base::Error MissingColumns(std::string_view records, std::span<const std::string> missing);

// The cell at 0-based `index` (never negative), else "the row has %d
// columns, expected column %d".
base::Result<std::string_view> Cell(std::span<const std::string> row, int index);
base::Result<std::string_view> Cell(std::span<const std::string_view> row, int index);

}  // namespace quorvelin::layout
