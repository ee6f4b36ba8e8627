#include "layout/delimited.h"

#include <algorithm>
#include <cstdint>

#include "base/format.h"
#include "base/io.h"
#include "base/strings.h"
#include "layout/convert.h"
#include "yamlx/checks.h"

namespace quorvelin::layout {
base::Result<char32_t> Delimiter(std::string_view text) {
  const std::string word = base::ToLower(text);
  if (word == "tab" || word == "\\t") return U'\t';
  if (word == "comma") return U',';
  if (word == "pipe") return U'|';
  auto [r, size] = base::DecodeRune(text);
  // An invalid byte reads as U+FFFD, which no CSV reader can split on.
  const bool invalid = r == base::RuneError && size == 1;
  if (text.empty() || static_cast<size_t>(size) != text.size() || invalid || r == U'"' ||
      r == U'\n' || r == U'\r') {
    return base::Errorf("file.delimiter %q must be a single character (or tab, comma, pipe)", text);
  }
  return r;
}

base::Result<Column> ColumnAt(const std::optional<std::string>& name,
                              std::optional<int64_t> position, bool header) {
  if (name.has_value() == position.has_value()) {
    return base::New(
        "give exactly one of column (a header name) or position (a 1-based column number)");
  }
  if (position) {
    if (base::Error err = yamlx::AtLeastInt("position", *position, 1)) {
      return yamlx::Hint(err, "positions are 1-based");
    }
    if (*position > INT32_MAX) {
      return base::Errorf("position = %d is past the last column a file can have", *position);
    }
    return Column{.Heading = "", .Index = static_cast<int>(*position - 1)};
  }
  if (!header) return base::New("column names need file.header: true; use position instead");
  return Column{.Heading = base::TrimSpace(*name), .Index = -1};
}

std::string HeaderKey(std::string_view text) { return base::ToLower(base::TrimSpace(text)); }

std::optional<int> CSV::Index(std::string_view heading) const {
  auto it = header_.find(HeaderKey(heading));
  if (it == header_.end()) return std::nullopt;
  return it->second;
}

bool CSV::Find(Column& col) const {
  if (col.Heading.empty()) return true;
  std::optional<int> i = Index(col.Heading);
  if (!i) return false;
  col.Index = *i;
  return true;
}

base::Error CSV::Next(std::vector<std::string>& row) {
  for (;;) {
    base::Error err = r_->ReadInto(row);
    if (base::Is(err, base::ErrEOF())) return err;
    ++records_;
    if (err) return err;
    if (row.size() == 1 && blankCell(row[0])) continue;
    return {};
  }
}

base::Error CSV::NextViews(std::vector<std::string_view>& row) {
  for (;;) {
    base::Error err = r_->ReadViews(row);
    if (base::Is(err, base::ErrEOF())) return err;
    ++records_;
    if (err) return err;
    if (row.size() == 1 && blankCell(row[0])) continue;
    return {};
  }
}

base::Result<CSV> openCSV(std::unique_ptr<base::csv::Reader> r, const CSVSpec& spec) {
  r->Comma = spec.Delimiter;
  r->FieldsPerRecord = -1;
  r->TrimLeadingSpace = spec.TrimLeadingSpace;
  CSV c;
  c.r_ = std::move(r);
  std::vector<std::string> row;
  for (int64_t i = 1; i <= spec.SkipRows; ++i) {
    base::Error err = c.r_->ReadInto(row);
    if (!base::Is(err, base::ErrEOF())) ++c.records_;
    if (err) return base::Errorf("skipping row %d: %w", i, err);
  }
  if (spec.Header) {
    base::Error err = c.r_->ReadInto(row);
    if (!base::Is(err, base::ErrEOF())) ++c.records_;
    if (err) return base::Errorf("reading header: %w", err);
    c.hasHeader_ = true;
    // Later cells overwrite earlier ones: the rightmost of equal keys wins.
    for (size_t i = 0; i < row.size(); ++i) c.header_[HeaderKey(row[i])] = static_cast<int>(i);
  }
  return c;
}

base::Result<CSV> OpenCSV(yamlx::ByteSource source, const CSVSpec& spec) {
  return openCSV(yamlx::NewCSVReader(std::move(source)), spec);
}

base::Result<CSV> OpenCSV(std::string_view data, const CSVSpec& spec) {
  return openCSV(yamlx::NewCSVReader(data), spec);
}

base::Error MissingColumns(std::string_view records, std::span<const std::string> missing) {
  std::string list;
  for (size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) list += ", ";
    list += missing[i];
  }
  return base::Errorf("%s file header has no column %s", records, list);
}

namespace {

// Cell's test of the index against a row of `columns` cells.
base::Error cellIndexError(size_t columns, int index) {
  if (index < 0) throw base::InternalError("layout: a cell was asked for at a negative index");
  if (static_cast<size_t>(index) >= columns) {
    return base::Errorf("the row has %d columns, expected column %d", columns, index + 1);
  }
  return {};
}

}  // namespace

base::Result<std::string_view> Cell(std::span<const std::string> row, int index) {
  QV_TRY(cellIndexError(row.size(), index));
  return std::string_view(row[static_cast<size_t>(index)]);
}

base::Result<std::string_view> Cell(std::span<const std::string_view> row, int index) {
  QV_TRY(cellIndexError(row.size(), index));
  return row[static_cast<size_t>(index)];
}

}  // namespace quorvelin::layout
