#include "xlsx/xlsx.h"

#include <cmath>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "platform/zip.h"

namespace quorvelin::xlsx {

namespace {

constexpr std::string_view kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelNS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPkgRelNS = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kTypesNS = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr std::string_view kAppNS = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
constexpr std::string_view kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kDefaultAmountFormat = "#,##0,;(#,##0,);\"\u2013\"";

// Every entry is dated 1980-01-01 00:00:00 so the same workbook gives the
// same bytes.
constexpr platform::ZipTime kEntryTime{1980, 1, 1, 0, 0, 0};

struct fontSpec {
  const char* size;
  bool bold, italic;
  const char* color;  // ARGB; "": automatic
};
constexpr fontSpec kFonts[] = {
    {"10", false, false, ""},        {"10", true, false, ""}, {"14", true, false, ""},
    {"11", true, false, "FF1F3A5F"}, {"10", false, true, ""}, {"8.5", false, false, ""},
    {"8.5", false, true, ""},
};

struct borderSpec {
  const char* top;  // "": none
  const char* bottom;
};
constexpr borderSpec kBorders[] = {{"", ""}, {"thin", ""}, {"thin", "double"}, {"", "medium"}, {"", "thin"}};

struct styleSpec {
  const char* name;
  int font, border;
  bool amount;
  const char* horizontal;  // "": none
  int indent;
  bool wrap;
};
constexpr styleSpec kStyles[] = {
    {"default", 0, 0, false, "", 0, false},
    {"company", 3, 0, false, "center", 0, false},
    {"title", 2, 0, false, "center", 0, false},
    {"subtitle", 0, 0, false, "center", 0, false},
    {"header_note", 4, 3, false, "center", 0, false},
    {"column_span", 1, 4, false, "center", 0, false},
    {"column_header", 1, 0, false, "right", 0, false},
    {"heading", 1, 0, false, "left", 0, false},
    {"item", 0, 0, false, "left", 0, false},
    {"item_indent", 0, 0, false, "left", 1, false},
    {"amount", 0, 0, true, "", 0, false},
    {"subtotal", 1, 0, false, "left", 0, false},
    {"subtotal_indent", 1, 0, false, "left", 1, false},
    {"subtotal_amount", 0, 1, true, "", 0, false},
    {"total", 1, 0, false, "left", 0, false},
    {"total_indent", 1, 0, false, "left", 1, false},
    {"total_amount", 0, 2, true, "", 0, false},
    {"memo", 4, 0, false, "left", 0, false},
    {"memo_amount", 4, 0, true, "", 0, false},
    {"footnote", 5, 0, false, "left", 0, false},
    {"footnote_italic", 6, 0, false, "left", 0, false},
    {"note_key", 1, 0, false, "left", 0, false},
    {"note_value", 0, 0, false, "left", 0, false},
};
constexpr int kStyleCount = sizeof kStyles / sizeof kStyles[0];

bool hasContent(const Cell& c) { return !isBlank(c); }

// Whether the cell counts for the sheet's dimension.
bool counts(const Cell& c) { return c.Merge > 0 || c.IsNum || !c.Text.empty() || c.Style != Default; }

base::Error writeCell(std::string& b, const Cell& c, int64_t row, int64_t col) {
  const std::string r = Ref(row, col);
  const std::string s = base::Itoa(c.Style);
  if (c.IsNum) {
    if (!std::isfinite(c.Number))
      return base::Errorf("cell %s: %w", r, base::Errorf("%v is not a finite number", c.Number));
    b += "<c r=\"" + r + "\" s=\"" + s + "\">";
    std::string_view f = c.Formula;
    if (base::HasPrefix(f, "=")) f.remove_prefix(1);
    if (!f.empty()) b += "<f>" + Escape(f) + "</f>";
    b += "<v>" + Number(c.Number) + "</v></c>";
    return {};
  }
  if (!c.Formula.empty())
    return base::Errorf("cell %s: %w", r, base::New("a formula needs its cached value (IsNum)"));
  if (!c.Text.empty()) {
    b += "<c r=\"" + r + "\" s=\"" + s + "\" t=\"inlineStr\"><is><t";
    const auto [first, n1] = base::DecodeRune(c.Text);
    const auto [last, n2] = base::DecodeLastRune(c.Text);
    if (base::IsSpace(first) || base::IsSpace(last)) b += " xml:space=\"preserve\"";
    b += ">" + Escape(c.Text) + "</t></is></c>";
    return {};
  }
  b += "<c r=\"" + r + "\" s=\"" + s + "\"/>";
  return {};
}

}  // namespace

std::string_view Name(StyleID s) {
  if (s < 0 || s >= kStyleCount) return "unknown";
  return kStyles[s].name;
}

bool isBlank(const Cell& c) { return !c.IsNum && c.Text.empty() && c.Formula.empty(); }

std::string ColName(int64_t col) {
  std::string out;
  for (int64_t n = col + 1; n > 0; n = (n - 1) / 26) out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  return out;
}

std::string Ref(int64_t row, int64_t col) { return ColName(col) + base::Itoa(row + 1); }

std::string Number(double x) {
  if (x == 0) return "0";
  return base::FormatFloat(x, 'g', -1, 64);
}

base::Error CheckSheetName(std::string_view name) {
  if (base::TrimSpace(name).empty()) return base::New("a sheet name is blank");
  if (base::RuneCount(name) > 31) return base::Errorf("sheet name %q is over 31 characters", name);
  if (name.find_first_of("[]:*?/\\") != std::string_view::npos)
    return base::Errorf("sheet name %q holds one of []:*?/\\", name);
  if (name.front() == '\'' || name.back() == '\'')
    return base::Errorf("sheet name %q starts or ends with an apostrophe", name);
  return {};
}

std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const auto [r, n] = base::DecodeRune(s);
    const std::string_view bytes = s.substr(0, static_cast<size_t>(n));
    s.remove_prefix(static_cast<size_t>(n));
    if (r == 0xFFFD && n == 1) continue;  // not UTF-8
    switch (r) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&apos;"; continue;
      case '\t':
      case '\n': out += bytes; continue;
      default: break;
    }
    if (r < 0x20 || r == 0x7F || r == 0xFFFE || r == 0xFFFF) continue;
    out += bytes;
  }
  return out;
}

std::string quoteSheet(std::string_view name) { return "'" + base::ReplaceAll(name, "'", "''") + "'"; }

std::string Workbook::contentTypes() const {
  std::string b(kDecl);
  b += base::Sprintf("<Types xmlns=\"%s\">", kTypesNS);
  b += "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
  b += "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  b += "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  b += "<Override PartName=\"/xl/styles.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  b += "<Override PartName=\"/docProps/app.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
  for (size_t i = 1; i <= Sheets.size(); ++i)
    b += base::Sprintf(
        "<Override PartName=\"/xl/worksheets/sheet%d.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
        i);
  b += "</Types>";
  return b;
}

std::string Workbook::workbookRels() const {
  std::string b(kDecl);
  b += base::Sprintf("<Relationships xmlns=\"%s\">", kPkgRelNS);
  for (size_t i = 1; i <= Sheets.size(); ++i)
    b += base::Sprintf("<Relationship Id=\"rId%d\" Type=\"%sworksheet\" Target=\"worksheets/sheet%d.xml\"/>", i,
                       kRelType, i);
  b += base::Sprintf("<Relationship Id=\"rId%d\" Type=\"%sstyles\" Target=\"styles.xml\"/>", Sheets.size() + 1,
                     kRelType);
  b += "</Relationships>";
  return b;
}

std::string Workbook::workbook() const {
  std::string b(kDecl);
  b += base::Sprintf("<workbook xmlns=\"%s\" xmlns:r=\"%s\"><bookViews><workbookView/></bookViews><sheets>", kMainNS,
                     kRelNS);
  for (size_t i = 0; i < Sheets.size(); ++i)
    b += base::Sprintf("<sheet name=\"%s\" sheetId=\"%d\" r:id=\"rId%d\"/>", Escape(Sheets[i].Name), i + 1, i + 1);
  b += "</sheets>";
  std::string names;
  for (size_t i = 0; i < Sheets.size(); ++i) {
    const PrintSetup& p = Sheets[i].Print;
    if (p.RepeatRows <= 0 && p.RepeatCols <= 0) continue;
    const std::string q = quoteSheet(Sheets[i].Name);
    std::vector<std::string> ranges;
    if (p.RepeatCols > 0) ranges.push_back(base::Sprintf("%s!$A:$%s", q, ColName(p.RepeatCols - 1)));
    if (p.RepeatRows > 0) ranges.push_back(base::Sprintf("%s!$1:$%d", q, p.RepeatRows));
    names += base::Sprintf("<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"%d\">%s</definedName>", i,
                           Escape(base::Join(ranges, ",")));
  }
  if (!names.empty()) b += "<definedNames>" + names + "</definedNames>";
  b += "</workbook>";
  return b;
}

std::string Workbook::styles() const {
  std::string b(kDecl);
  b += base::Sprintf("<styleSheet xmlns=\"%s\">", kMainNS);
  b += base::Sprintf("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"%s\"/></numFmts>",
                     Escape(AmountFormat.empty() ? kDefaultAmountFormat : std::string_view(AmountFormat)));
  b += base::Sprintf("<fonts count=\"%d\">", std::size(kFonts));
  for (const fontSpec& f : kFonts) {
    b += "<font>";
    if (f.bold) b += "<b/>";
    if (f.italic) b += "<i/>";
    b += base::Sprintf("<sz val=\"%s\"/>", f.size);
    if (*f.color != 0) b += base::Sprintf("<color rgb=\"%s\"/>", f.color);
    b += "<name val=\"Georgia\"/><family val=\"1\"/></font>";
  }
  b += "</fonts>";
  b += "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
       "<fill><patternFill patternType=\"gray125\"/></fill></fills>";
  b += base::Sprintf("<borders count=\"%d\">", std::size(kBorders));
  auto edge = [&b](const char* name, const char* style) {
    if (*style == 0)
      b += base::Sprintf("<%s/>", name);
    else
      b += base::Sprintf("<%s style=\"%s\"><color auto=\"1\"/></%s>", name, style, name);
  };
  for (const borderSpec& e : kBorders) {
    b += "<border><left/><right/>";
    edge("top", e.top);
    edge("bottom", e.bottom);
    b += "<diagonal/></border>";
  }
  b += "</borders>";
  b += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  b += base::Sprintf("<cellXfs count=\"%d\">", kStyleCount);
  for (const styleSpec& s : kStyles) {
    b += base::Sprintf(
        "<xf numFmtId=\"%d\" fontId=\"%d\" fillId=\"0\" borderId=\"%d\" xfId=\"0\" applyNumberFormat=\"1\" "
        "applyFont=\"1\" applyBorder=\"1\"",
        s.amount ? 164 : 0, s.font, s.border);
    if (*s.horizontal == 0 && s.indent <= 0 && !s.wrap) {
      b += "/>";
      continue;
    }
    b += " applyAlignment=\"1\"><alignment";
    if (*s.horizontal != 0) b += base::Sprintf(" horizontal=\"%s\"", s.horizontal);
    if (s.indent > 0) b += base::Sprintf(" indent=\"%d\"", s.indent);
    if (s.wrap) b += " wrapText=\"1\"";
    b += "/></xf>";
  }
  b += "</cellXfs>";
  b += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
  b += "</styleSheet>";
  return b;
}

base::Result<std::string> Sheet::xml() const {
  std::string b(kDecl);
  b += base::Sprintf("<worksheet xmlns=\"%s\" xmlns:r=\"%s\">", kMainNS, kRelNS);
  const bool fit = Print.FitWidth > 0 || Print.FitHeight > 0;
  if (fit) b += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";

  int64_t lastRow = 0, lastCol = 0;
  for (size_t r = 0; r < Rows.size(); ++r)
    for (size_t c = 0; c < Rows[r].size(); ++c) {
      const Cell& cell = Rows[r][c];
      if (!counts(cell)) continue;
      lastRow = static_cast<int64_t>(r);
      lastCol = std::max(lastCol, static_cast<int64_t>(c) + std::max<int64_t>(cell.Merge, 0));
    }
  b += "<dimension ref=\"A1:" + Ref(lastRow, lastCol) + "\"/>";

  b += "<sheetViews><sheetView workbookViewId=\"0\"";
  if (!ShowGridLines) b += " showGridLines=\"0\"";
  if (FreezeRow > 0 || FreezeCol > 0) {
    const char* pane = FreezeRow > 0 && FreezeCol > 0 ? "bottomRight" : FreezeCol > 0 ? "topRight" : "bottomLeft";
    b += "><pane";
    if (FreezeCol > 0) b += base::Sprintf(" xSplit=\"%d\"", FreezeCol);
    if (FreezeRow > 0) b += base::Sprintf(" ySplit=\"%d\"", FreezeRow);
    b += base::Sprintf(" topLeftCell=\"%s\" activePane=\"%s\" state=\"frozen\"/><selection pane=\"%s\"/></sheetView>",
                       Ref(FreezeRow, FreezeCol), pane, pane);
  } else {
    b += "/>";
  }
  b += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";

  if (!ColWidths.empty()) {
    b += "<cols>";
    for (size_t i = 0; i < ColWidths.size(); ++i)
      if (ColWidths[i] > 0)
        b += base::Sprintf("<col min=\"%d\" max=\"%d\" width=\"%s\" customWidth=\"1\"/>", i + 1, i + 1,
                           Number(ColWidths[i]));
    b += "</cols>";
  }

  b += "<sheetData>";
  std::vector<std::string> merges;
  std::vector<const Cell*> placed;
  std::vector<Cell> fillers;  // blank cells under a merge, in the merging cell's style
  for (size_t r = 0; r < Rows.size(); ++r) {
    const std::vector<Cell>& row = Rows[r];
    placed.assign(row.size(), nullptr);
    fillers.clear();
    fillers.reserve(row.size() * 2 + 8);
    for (size_t c = 0; c < row.size(); ++c) placed[c] = &row[c];
    for (size_t c = 0; c < row.size(); ++c) {
      const int64_t m = row[c].Merge;
      if (m <= 0) continue;
      const auto ri = static_cast<int64_t>(r), ci = static_cast<int64_t>(c);
      merges.push_back(Ref(ri, ci) + ":" + Ref(ri, ci + m));
      const size_t end = c + static_cast<size_t>(m) + 1;
      if (placed.size() < end) placed.resize(end, nullptr);
      for (size_t k = c + 1; k < end; ++k) {
        if (placed[k] != nullptr && hasContent(*placed[k])) continue;
        Cell filler;
        filler.Style = row[c].Style;
        fillers.push_back(std::move(filler));
      }
    }
    // A second pass so that pointers into fillers stay valid once it is full.
    size_t next = 0;
    for (size_t c = 0; c < row.size(); ++c) {
      const int64_t m = row[c].Merge;
      if (m <= 0) continue;
      for (size_t k = c + 1; k < c + static_cast<size_t>(m) + 1; ++k) {
        if (placed[k] != nullptr && hasContent(*placed[k])) continue;
        placed[k] = &fillers[next++];
      }
    }
    std::string cells;
    for (size_t c = 0; c < placed.size(); ++c) {
      const Cell* cell = placed[c];
      if (cell == nullptr || (isBlank(*cell) && cell->Style == Default)) continue;
      QV_TRY(writeCell(cells, *cell, static_cast<int64_t>(r), static_cast<int64_t>(c)));
    }
    if (!cells.empty()) b += base::Sprintf("<row r=\"%d\">", r + 1) + cells + "</row>";
  }
  b += "</sheetData>";
  if (!merges.empty()) {
    b += base::Sprintf("<mergeCells count=\"%d\">", merges.size());
    for (const std::string& m : merges) b += "<mergeCell ref=\"" + m + "\"/>";
    b += "</mergeCells>";
  }
  b += "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
  b += "<pageSetup";
  if (Print.Landscape) b += " orientation=\"landscape\"";
  if (fit) b += base::Sprintf(" fitToWidth=\"%d\" fitToHeight=\"%d\"", Print.FitWidth, Print.FitHeight);
  b += "/>";
  if (!base::TrimSpace(Print.Footer).empty())
    b += "<headerFooter><oddFooter>&amp;C" + Escape(Print.Footer) + "</oddFooter></headerFooter>";
  b += "</worksheet>";
  return b;
}

base::Error Workbook::Write(const std::function<base::Error(std::string_view)>& out) const {
  if (Sheets.empty()) return base::New("a workbook needs a sheet");
  std::vector<std::string> lower;
  for (const Sheet& s : Sheets) {
    QV_TRY(CheckSheetName(s.Name));
    std::string l = base::ToLower(s.Name);
    for (const std::string& earlier : lower)
      if (earlier == l) return base::Errorf("two sheets are named %q", s.Name);
    lower.push_back(std::move(l));
  }
  platform::ZipWriter z(kEntryTime);
  QV_TRY(z.Add("[Content_Types].xml", contentTypes()));
  QV_TRY(z.Add("_rels/.rels",
               std::string(kDecl) + base::Sprintf("<Relationships xmlns=\"%s\">", kPkgRelNS) +
                   base::Sprintf("<Relationship Id=\"rId1\" Type=\"%sofficeDocument\" Target=\"xl/workbook.xml\"/>",
                                 kRelType) +
                   base::Sprintf(
                       "<Relationship Id=\"rId2\" Type=\"%sextended-properties\" Target=\"docProps/app.xml\"/>",
                       kRelType) +
                   "</Relationships>"));
  QV_TRY(z.Add("docProps/app.xml", std::string(kDecl) +
                                       base::Sprintf("<Properties xmlns=\"%s\"><Application>Quorvelin</Application>"
                                                     "</Properties>",
                                                     kAppNS)));
  QV_TRY(z.Add("xl/workbook.xml", workbook()));
  QV_TRY(z.Add("xl/_rels/workbook.xml.rels", workbookRels()));
  QV_TRY(z.Add("xl/styles.xml", styles()));
  for (size_t i = 0; i < Sheets.size(); ++i) {
    base::Result<std::string> x = Sheets[i].xml();
    if (!x) return base::Errorf("sheet %s: %w", Sheets[i].Name, x.error());
    QV_TRY(z.Add(base::Sprintf("xl/worksheets/sheet%d.xml", i + 1), std::move(*x)));
  }
  QV_ASSIGN_OR_RETURN(std::string bytes, z.Bytes());
  return out(bytes);
}

}  // namespace quorvelin::xlsx
