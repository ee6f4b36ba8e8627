// An xlsx workbook writer: sheets of rows of cells, each cell with one of a
// fixed table of styles, composed into Office Open XML parts and zipped.
// Every part is built in memory before the first byte goes out, so a bad
// sheet name or cell leaves the output untouched; the same workbook always
// gives the same bytes (fixed entry times, fixed part order).
//
//   Workbook wb;
//   Sheet& s = wb.Sheets.emplace_back();
//   s.Name = "Income statement";
//   s.Rows = {{Cell{.Text = "Premiums", .Style = Item}, Cell{.Number = 1e6, .IsNum = true, .Style = Amount}}};
//   QV_TRY(wb.Write([&](std::string_view bytes) { return file.Write(bytes); }));
//
// The writer knows nothing of statements: the caller chooses the sheets,
// cells, styles, widths, freezes and print settings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::xlsx {

// A cell's style: its place in the fixed style table.
enum StyleID : int {
  Default = 0,
  Company,
  Title,
  Subtitle,
  HeaderNote,
  ColumnSpan,
  ColumnHeader,
  Heading,
  Item,
  ItemIndent,
  Amount,
  Subtotal,
  SubtotalIndent,
  SubtotalAmount,
  Total,
  TotalIndent,
  TotalAmount,
  Memo,
  MemoAmount,
  Footnote,
  FootnoteItalic,
  NoteKey,
  NoteValue,
};

// The style's name ("amount"), or "unknown" outside the table.
std::string_view Name(StyleID s);

struct Cell {
  std::string Text;
  double Number = 0;
  bool IsNum = false;   // a number: Text is ignored
  std::string Formula;  // only on a number cell, whose Number is the cached result; a leading "=" is dropped
  StyleID Style = Default;
  int64_t Merge = 0;  // further columns to the right the cell spans
};

struct PrintSetup {
  bool Landscape = false;
  int64_t FitWidth = 0, FitHeight = 0;  // pages wide and tall; 0 leaves that direction free
  int64_t RepeatRows = 0, RepeatCols = 0;
  std::string Footer;  // may hold header/footer codes ("Page &P of &N")
};

struct Sheet {
  std::string Name;
  std::vector<double> ColWidths;  // in characters; not positive: the default width
  std::vector<std::vector<Cell>> Rows;
  int64_t FreezeRow = 0, FreezeCol = 0;
  PrintSetup Print;
  bool ShowGridLines = false;

  // The sheet's part; fails on a cell that cannot be written.
  base::Result<std::string> xml() const;
};

struct Workbook {
  std::vector<Sheet> Sheets;
  std::string AmountFormat;  // blank: thousands, negatives in parentheses, zero as a dash

  // Checks the names, builds every part, then writes the archive to `out`.
  base::Error Write(const std::function<base::Error(std::string_view)>& out) const;

  std::string contentTypes() const;
  std::string workbook() const;
  std::string workbookRels() const;
  std::string styles() const;
};

// Column letters of a 0-based column: 0 "A", 25 "Z", 26 "AA", 702 "AAA".
std::string ColName(int64_t col);
// The reference of a 0-based row and column: Ref(11, 1) is "B12".
std::string Ref(int64_t row, int64_t col);
// The shortest form that reads back as x: plain for decimal exponents -4 to
// 5, else with an exponent (1e+06); negative zero is "0".
std::string Number(double x);
base::Error CheckSheetName(std::string_view name);
// XML text and attribute escaping; drops invalid UTF-8 and the characters
// XML cannot hold (controls but tab and line feed, U+007F, U+FFFE, U+FFFF).
std::string Escape(std::string_view s);

// The name in apostrophes, each inner apostrophe doubled.
std::string quoteSheet(std::string_view name);
bool isBlank(const Cell& c);

}  // namespace quorvelin::xlsx
