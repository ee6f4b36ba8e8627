#include "xlsx/xlsx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testkit/matchers.h"

namespace quorvelin::xlsx {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;
using ::testing::Not;

// A small well-formedness check: the declaration, then balanced elements
// whose attributes are quoted, and text holding only the five entities.
std::string xmlProblem(std::string_view s) {
  constexpr std::string_view decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  if (!s.starts_with(decl)) return "no declaration";
  s.remove_prefix(decl.size());
  std::vector<std::string> open;
  bool root = false;
  auto entityOK = [](std::string_view t) {
    for (size_t i = t.find('&'); i != std::string_view::npos; i = t.find('&', i + 1)) {
      std::string_view rest = t.substr(i);
      if (!(rest.starts_with("&amp;") || rest.starts_with("&lt;") || rest.starts_with("&gt;") ||
            rest.starts_with("&quot;") || rest.starts_with("&apos;")))
        return false;
    }
    return true;
  };
  while (!s.empty()) {
    if (s.front() != '<') {
      size_t end = s.find('<');
      std::string_view text = s.substr(0, end);
      if (open.empty() || !entityOK(text) || text.find('>') != std::string_view::npos) return "bad text";
      s.remove_prefix(end == std::string_view::npos ? s.size() : end);
      continue;
    }
    size_t end = s.find('>');
    if (end == std::string_view::npos) return "unclosed tag";
    std::string_view tag = s.substr(1, end - 1);
    s.remove_prefix(end + 1);
    if (tag.starts_with("/")) {
      if (open.empty() || open.back() != tag.substr(1)) return "mismatched </" + std::string(tag.substr(1)) + ">";
      open.pop_back();
      continue;
    }
    const bool selfClosing = tag.ends_with("/");
    if (selfClosing) tag.remove_suffix(1);
    const std::string name(tag.substr(0, tag.find(' ')));
    if (name.empty()) return "empty tag";
    // Attributes: name="value" pairs with no '<' or bare '&'.
    std::string_view attrs = tag.substr(name.size());
    while (!attrs.empty()) {
      if (attrs.front() != ' ') return "bad attributes of " + name;
      attrs.remove_prefix(1);
      size_t eq = attrs.find("=\"");
      if (eq == std::string_view::npos) return "bad attribute of " + name;
      size_t close = attrs.find('"', eq + 2);
      if (close == std::string_view::npos) return "unquoted attribute of " + name;
      std::string_view value = attrs.substr(eq + 2, close - eq - 2);
      if (value.find('<') != std::string_view::npos || !entityOK(value)) return "bad attribute value of " + name;
      attrs.remove_prefix(close + 1);
    }
    if (open.empty()) {
      if (root) return "two roots";
      root = true;
    }
    if (!selfClosing) open.push_back(name);
  }
  return open.empty() && root ? "" : "unbalanced";
}

Cell num(double x, StyleID s = Amount) {
  Cell c;
  c.Number = x;
  c.IsNum = true;
  c.Style = s;
  return c;
}
Cell text(std::string t, StyleID s = Item) {
  Cell c;
  c.Text = std::move(t);
  c.Style = s;
  return c;
}

Workbook statementLike() {
  Workbook wb;
  Sheet& s = wb.Sheets.emplace_back();
  s.Name = "Owner's statement";
  s.ColWidths = {40, 0, 12.5};
  Cell title = text("Company & Co <Life>", Company);
  title.Merge = 4;
  Cell formula = num(30);
  formula.Formula = "=SUM(B3:C3)";
  s.Rows = {{title}, {}, {text("  Premiums"), num(10), num(20), formula}, {Cell{}, Cell{}}, {text("tab\there\r")}};
  s.FreezeRow = 6;
  s.FreezeCol = 1;
  s.Print = {.Landscape = true, .FitWidth = 0, .FitHeight = 1, .RepeatRows = 6, .RepeatCols = 1,
             .Footer = "Page &P of &N"};
  Sheet& n = wb.Sheets.emplace_back();
  n.Name = "Notes";
  n.ShowGridLines = true;
  return wb;
}

base::Result<std::string> bytesOf(const Workbook& wb) {
  std::string out;
  QV_TRY(wb.Write([&](std::string_view b) -> base::Error {
    out.append(b);
    return {};
  }));
  return out;
}

TEST(Workbook, PartsAreXMLAndBytesRepeat) {
  Workbook wb = statementLike();
  for (const std::string& part : {wb.contentTypes(), wb.workbook(), wb.workbookRels(), wb.styles(),
                                  *wb.Sheets[0].xml(), *wb.Sheets[1].xml()}) {
    SCOPED_TRACE(part);
    EXPECT_EQ(xmlProblem(part), "");
  }
  auto a = bytesOf(wb), b = bytesOf(wb);
  ASSERT_THAT(a, IsOk());
  ASSERT_THAT(b, IsOk());
  EXPECT_EQ(*a, *b);
  ASSERT_GT(a->size(), 30u);
  EXPECT_EQ(a->substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(a->substr(8, 2), std::string("\x08\x00", 2));  // deflated
  EXPECT_EQ(a->substr(10, 4), std::string("\x00\x00\x21\x00", 4));  // 00:00:00 on 1980-01-01
  // The parts in their fixed order.
  size_t at = 0;
  for (const char* name : {"[Content_Types].xml", "_rels/.rels", "docProps/app.xml", "xl/workbook.xml",
                           "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml",
                           "xl/worksheets/sheet2.xml"}) {
    size_t p = a->find(name, at);
    ASSERT_NE(p, std::string::npos) << name;
    at = p;
  }
}

TEST(Workbook, SheetPart) {
  Workbook wb = statementLike();
  const std::string x = *wb.Sheets[0].xml();
  for (const char* want : {
           "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr><dimension ref=\"A1:E5\"/>",
           "<sheetView workbookViewId=\"0\" showGridLines=\"0\"><pane xSplit=\"1\" ySplit=\"6\" topLeftCell=\"B7\" "
           "activePane=\"bottomRight\" state=\"frozen\"/><selection pane=\"bottomRight\"/></sheetView>",
           "<cols><col min=\"1\" max=\"1\" width=\"40\" customWidth=\"1\"/><col min=\"3\" max=\"3\" width=\"12.5\" "
           "customWidth=\"1\"/></cols>",
           // A cell merged over four more columns writes them blank in its style.
           "<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>Company &amp; Co &lt;Life&gt;</t></is></c>"
           "<c r=\"B1\" s=\"1\"/><c r=\"C1\" s=\"1\"/><c r=\"D1\" s=\"1\"/><c r=\"E1\" s=\"1\"/></row>",
           "<row r=\"3\"><c r=\"A3\" s=\"8\" t=\"inlineStr\"><is><t xml:space=\"preserve\">  Premiums</t></is></c>",
           "<c r=\"D3\" s=\"10\"><f>SUM(B3:C3)</f><v>30</v></c></row>",
           // Row 4 holds only empty style-0 cells: no row; row 5 keeps its number.
           // A trailing carriage return still counts as white space, though it is dropped.
           "</row><row r=\"5\"><c r=\"A5\" s=\"8\" t=\"inlineStr\"><is><t xml:space=\"preserve\">tab\there</t>"
           "</is></c></row>",
           "<mergeCells count=\"1\"><mergeCell ref=\"A1:E1\"/></mergeCells>",
           "<pageSetup orientation=\"landscape\" fitToWidth=\"0\" fitToHeight=\"1\"/>",
           "<headerFooter><oddFooter>&amp;CPage &amp;P of &amp;N</oddFooter></headerFooter>",
       }) {
    EXPECT_THAT(x, HasSubstr(want));
  }
  EXPECT_THAT(x, Not(HasSubstr("r=\"4\"")));
  EXPECT_THAT(wb.workbook(), HasSubstr("<definedNames><definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">"
                                       "&apos;Owner&apos;&apos;s statement&apos;!$A:$A,"
                                       "&apos;Owner&apos;&apos;s statement&apos;!$1:$6</definedName></definedNames>"));
  const std::string empty = *wb.Sheets[1].xml();
  EXPECT_THAT(empty, HasSubstr("<dimension ref=\"A1:A1\"/>"));
  EXPECT_THAT(empty, HasSubstr("<sheetView workbookViewId=\"0\"/>"));
  EXPECT_THAT(empty, HasSubstr("<sheetData></sheetData>"));
  EXPECT_THAT(empty, HasSubstr("<pageSetup/>"));
}

TEST(Workbook, Refusals) {
  struct Case {
    const char* what;
    std::function<void(Workbook&)> change;
    const char* err;  // "": writes
  } cases[] = {
      {"no sheets", [](Workbook& w) { w.Sheets.clear(); }, "a workbook needs a sheet"},
      {"case clash", [](Workbook& w) { w.Sheets[1].Name = "OWNER'S STATEMENT"; },
       "two sheets are named \"OWNER'S STATEMENT\""},
      {"Unicode case clash", [](Workbook& w) { w.Sheets[0].Name = "Été"; w.Sheets[1].Name = "éTÉ"; },
       "two sheets are named \"éTÉ\""},
      {"31", [](Workbook& w) { w.Sheets[1].Name = std::string(31, 'n'); }, ""},
      {"32", [](Workbook& w) { w.Sheets[1].Name = std::string(32, 'n'); },
       "sheet name \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\" is over 31 characters"},
      {"31 accented", [](Workbook& w) {
         w.Sheets[1].Name.clear();
         for (int i = 0; i < 31; ++i) w.Sheets[1].Name += "é";
       }, ""},
      {"blank", [](Workbook& w) { w.Sheets[1].Name = " \t"; }, "a sheet name is blank"},
      {"slash", [](Workbook& w) { w.Sheets[1].Name = "a/b"; }, "sheet name \"a/b\" holds one of []:*?/\\"},
      {"apostrophe", [](Workbook& w) { w.Sheets[1].Name = "'a"; },
       "sheet name \"'a\" starts or ends with an apostrophe"},
      {"NaN", [](Workbook& w) { w.Sheets[1].Rows = {{Cell{}, num(std::nan(""))}}; },
       "sheet Notes: cell B1: NaN is not a finite number"},
      {"infinity", [](Workbook& w) { w.Sheets[1].Rows = {{}, {num(-std::numeric_limits<double>::infinity())}}; },
       "sheet Notes: cell A2: -Inf is not a finite number"},
      {"formula on text", [](Workbook& w) {
         Cell c = text("x");
         c.Formula = "=A1";
         w.Sheets[1].Rows = {{c}};
       }, "sheet Notes: cell A1: a formula needs its cached value (IsNum)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Workbook wb = statementLike();
    c.change(wb);
    bool wrote = false;
    base::Error err = wb.Write([&](std::string_view) -> base::Error {
      wrote = true;
      return {};
    });
    if (*c.err == 0) {
      EXPECT_THAT(err, IsOk());
    } else {
      EXPECT_THAT(err, HasMessage(c.err));
      EXPECT_FALSE(wrote);
    }
  }
}

TEST(Workbook, Helpers) {
  struct RefCase {
    int64_t row, col;
    const char* want;
  } refs[] = {{0, 0, "A1"}, {11, 1, "B12"}, {0, 25, "Z1"}, {0, 26, "AA1"}, {0, 701, "ZZ1"}, {0, 702, "AAA1"}};
  for (const RefCase& r : refs) EXPECT_EQ(Ref(r.row, r.col), r.want);
  struct NumCase {
    double x;
    const char* want;
  } nums[] = {{0.5, "0.5"}, {58, "58"}, {1e6, "1e+06"}, {1e-5, "1e-05"}, {123456, "123456"}, {0.0001, "0.0001"},
              {-0.0, "0"}, {-2.25, "-2.25"}, {0.1 + 0.2, "0.30000000000000004"}};
  for (const NumCase& n : nums) EXPECT_EQ(Number(n.x), n.want);
  EXPECT_EQ(Escape("a&b<c>\"d'\t\n\r\x01\x7f\xef\xbf\xbe\xff\xc3\xa9"), "a&amp;b&lt;c&gt;&quot;d&apos;\t\n\xc3\xa9");
  EXPECT_EQ(Name(Amount), "amount");
  EXPECT_EQ(Name(NoteValue), "note_value");
  EXPECT_EQ(Name(static_cast<StyleID>(23)), "unknown");
  EXPECT_EQ(quoteSheet("it's"), "'it''s'");
}

TEST(Workbook, Styles) {
  Workbook wb;
  const std::string s = wb.styles();
  EXPECT_THAT(s, HasSubstr("<numFmt numFmtId=\"164\" formatCode=\"#,##0,;(#,##0,);&quot;\u2013&quot;\"/>"));
  EXPECT_THAT(s, HasSubstr("<font><b/><sz val=\"11\"/><color rgb=\"FF1F3A5F\"/><name val=\"Georgia\"/>"
                           "<family val=\"1\"/></font>"));
  EXPECT_THAT(s, HasSubstr("<border><left/><right/><top style=\"thin\"><color auto=\"1\"/></top>"
                           "<bottom style=\"double\"><color auto=\"1\"/></bottom><diagonal/></border>"));
  EXPECT_THAT(s, HasSubstr("<cellXfs count=\"23\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
                           "xfId=\"0\" applyNumberFormat=\"1\" applyFont=\"1\" applyBorder=\"1\"/>"));
  EXPECT_THAT(s, HasSubstr("<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"2\" xfId=\"0\" "
                           "applyNumberFormat=\"1\" applyFont=\"1\" applyBorder=\"1\"/>"));
  EXPECT_THAT(s, HasSubstr("applyAlignment=\"1\"><alignment horizontal=\"left\" indent=\"1\"/></xf>"));
  wb.AmountFormat = "#,##0;(#,##0);\"\u2013\"";
  EXPECT_THAT(wb.styles(), HasSubstr("formatCode=\"#,##0;(#,##0);&quot;\u2013&quot;\""));
}

}  // namespace
}  // namespace quorvelin::xlsx
