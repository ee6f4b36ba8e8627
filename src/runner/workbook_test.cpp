#include "runner/workbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "base/csv.h"
#include "base/format.h"
#include "base/strings.h"
#include "runner/statements_testing.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using financials::Statement;
using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::_;

// Runs a shell command; its standard output and exit status.
std::pair<std::string, int> shellOut(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {"", -1};
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return {out, pclose(p)};
}

std::string unescapeXML(std::string s) {
  for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
    s = base::ReplaceAll(s, from, to);
  return s;
}

// One cell as the sheet part holds it.
struct readCell {
  int style = 0;
  std::string text;     // an inline string
  std::string value;    // a number's text
  std::string formula;  // without "="
};

// The cells of a sheet part by reference ("B12").
std::map<std::string, readCell> sheetCells(std::string_view xml) {
  std::map<std::string, readCell> out;
  auto attr = [](std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    size_t at = tag.find(key);
    if (at == std::string_view::npos) return std::string();
    at += key.size();
    return std::string(tag.substr(at, tag.find('"', at) - at));
  };
  auto inner = [](std::string_view body, std::string_view open, std::string_view close) {
    size_t at = body.find(open);
    if (at == std::string_view::npos) return std::string();
    at = body.find('>', at) + 1;
    return unescapeXML(std::string(body.substr(at, body.find(close, at) - at)));
  };
  for (size_t at = xml.find("<c r="); at != std::string_view::npos; at = xml.find("<c r=", at + 1)) {
    const size_t tagEnd = xml.find('>', at);
    const std::string_view tag = xml.substr(at, tagEnd - at);
    readCell c;
    c.style = std::stoi(attr(tag, "s"));
    if (!tag.ends_with("/")) {
      const std::string_view body = xml.substr(tagEnd + 1, xml.find("</c>", tagEnd) - tagEnd - 1);
      c.text = inner(body, "<t", "</t>");
      c.value = inner(body, "<v", "</v>");
      c.formula = inner(body, "<f", "</f>");
    }
    out[attr(tag, "r")] = c;
  }
  return out;
}

// A written workbook read back part by part.
struct bookRead {
  std::string workbook, styles;
  std::vector<std::string> sheets;
  std::vector<std::map<std::string, readCell>> cells;

  // The text of column A of every row of a sheet, by row number.
  std::map<int, std::string> labels(size_t sheet) const {
    std::map<int, std::string> out;
    for (const auto& [ref, c] : cells.at(sheet))
      if (ref[0] == 'A' && std::isdigit(static_cast<unsigned char>(ref[1]))) out[std::stoi(ref.substr(1))] = c.text;
    return out;
  }
  // The row number of the label `text` on a sheet; 0 when absent.
  int rowOf(size_t sheet, std::string_view text) const {
    for (const auto& [row, t] : labels(sheet))
      if (t == text) return row;
    return 0;
  }
};

bookRead readBook(const std::string& file) {
  bookRead b;
  auto part = [&](const std::string& name) {
    auto [out, rc] = shellOut("unzip -p '" + file + "' '" + name + "'");
    EXPECT_EQ(rc, 0) << name;
    return out;
  };
  b.workbook = part("xl/workbook.xml");
  b.styles = part("xl/styles.xml");
  for (int i = 1; i <= 3; ++i) {
    b.sheets.push_back(part(base::Sprintf("xl/worksheets/sheet%d.xml", i)));
    b.cells.push_back(sheetCells(b.sheets.back()));
  }
  return b;
}

// The value of a formula of references and SUM ranges over one column.
double evaluateFormula(const std::string& f, const std::map<std::string, readCell>& cells) {
  auto valueAt = [&](std::string_view col, int row) {
    auto it = cells.find(std::string(col) + std::to_string(row));
    return it == cells.end() || it->second.value.empty() ? 0.0 : std::stod(it->second.value);
  };
  double total = 0;
  size_t i = 0;
  while (i < f.size()) {
    double sign = 1;
    if (f[i] == '+' || f[i] == '-') sign = f[i++] == '-' ? -1 : 1;
    if (f.compare(i, 4, "SUM(") == 0) {
      const size_t close = f.find(')', i);
      const std::string range = f.substr(i + 4, close - i - 4);
      const size_t colon = range.find(':');
      const std::string a = range.substr(0, colon), b = range.substr(colon + 1);
      const size_t digits = a.find_first_of("0123456789");
      for (int r = std::stoi(a.substr(digits)); r <= std::stoi(b.substr(digits)); ++r)
        total += sign * valueAt(a.substr(0, digits), r);
      i = close + 1;
    } else {
      size_t end = f.find_first_of("+-", i);
      if (end == std::string::npos) end = f.size();
      const std::string ref = f.substr(i, end - i);
      const size_t digits = ref.find_first_of("0123456789");
      total += sign * valueAt(ref.substr(0, digits), std::stoi(ref.substr(digits)));
      i = end;
    }
  }
  return total;
}

class WorkbookTest : public testkit::TempDirTest {
 protected:
  // A July-to-June projection of two years: 2024 (6 months), 2025, 2026 (6).
  Statement julyToJune() const { return stmttest::statementOf(engine::TotalKey, 24, "2024-07-01", 1000, 0.05); }
  projection::Settings settings() const {
    projection::Settings s = stmttest::settingsAt("2024-06-30");
    s.ScenarioRun = "";
    return s;
  }
  workbookLabel company() const {
    return {.line = "",
            .scenario = 0,
            .sensitivity = "",
            .version = "1.4.0",
            .lines = {{.name = "term", .product = "term", .reserves = "VM-20"},
                      {.name = "annuity", .product = "spia", .reserves = "none"}}};
  }
};

TEST(WorkbookFormula, RunsOfConsecutiveAddedRows) {
  using T = financials::Term;
  // Shown line i sits on sheet row rows[i].
  const std::vector<int64_t> rows{9, 10, 11, 12};
  struct {
    std::vector<T> terms;
    std::string want;
  } cases[] = {
      {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, "SUM(B10:B13)"},
      {{{3, 1}, {1, 1}, {0, 1}, {2, 1}}, "SUM(B10:B13)"},
      {{{0, 1}, {1, 1}, {3, -1}}, "SUM(B10:B11)-B13"},
      {{{3, -1}, {1, 1}, {0, 1}}, "SUM(B10:B11)-B13"},
      {{{0, 1}, {2, 1}}, "B10+B12"},
      {{{0, -1}, {1, 1}, {2, 1}}, "-B10+SUM(B11:B12)"},
      {{{1, 1}, {0, -1}, {2, 1}}, "-B10+SUM(B11:B12)"},
      {{{0, -1}, {1, -1}}, "-B10-B11"},
      {{{2, 1}}, "B12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(formula(c.terms, rows, "B"), c.want);
  }
  EXPECT_EQ(formula({{0, 1}, {1, 1}}, rows, "AB"), "SUM(AB10:AB11)");
}

TEST_F(WorkbookTest, SheetsHeadersAndFreezes) {
  const Statement s = julyToJune();
  financials::Config cfg = *stmttest::nierConfig(0.05);
  struct {
    std::string companyName;
    int64_t freeze;
  } cases[] = {{"", 6}, {"Acme Life", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freeze);
    cfg.CompanyName = c.companyName;
    const xlsx::Workbook wb = statementsWorkbook(s, settings(), cfg, company());
    ASSERT_EQ(wb.Sheets.size(), 3u);
    EXPECT_EQ(wb.Sheets[0].Name, "Income statement");
    EXPECT_EQ(wb.Sheets[1].Name, "Balance sheet");
    EXPECT_EQ(wb.Sheets[2].Name, "Notes");
    for (size_t i = 0; i < 2; ++i) {
      const xlsx::Sheet& sh = wb.Sheets[i];
      EXPECT_EQ(sh.FreezeRow, c.freeze);
      EXPECT_EQ(sh.FreezeCol, 1);
      EXPECT_EQ(sh.Print.RepeatRows, c.freeze);
      EXPECT_TRUE(sh.Print.Landscape);
      EXPECT_EQ(sh.Print.FitHeight, 1);
      EXPECT_EQ(sh.Print.Footer, "Page &P of &N");
      EXPECT_EQ(sh.ColWidths.front(), 58);
      EXPECT_EQ(sh.ColWidths.size(), i == 0 ? 4u : 5u);
    }
    if (!c.companyName.empty()) {
      EXPECT_EQ(wb.Sheets[0].Rows[0][0].Text, "ACME LIFE");
      EXPECT_EQ(wb.Sheets[0].Rows[0][0].Style, xlsx::Company);
      EXPECT_EQ(wb.Sheets[0].Rows[0][0].Merge, 3);
    }
  }
}

TEST_F(WorkbookTest, WrittenWorkbookReadsBack) {
  const std::vector<Statement> stmts{stmttest::statementOf("term", 24, "2024-07-01"), julyToJune()};
  financials::Config cfg = *stmttest::nierConfig(0.05);
  ASSERT_THAT(writeStatementWorkbook(dir(), stmts, settings(), cfg, company()), IsOk());
  EXPECT_THAT(names(), ElementsAre("financial_statements.xlsx"));
  const bookRead b = readBook(path("financial_statements.xlsx"));

  EXPECT_THAT(b.workbook, HasSubstr("<sheet name=\"Income statement\""));
  EXPECT_THAT(b.workbook, HasSubstr("<sheet name=\"Balance sheet\""));
  EXPECT_THAT(b.workbook, HasSubstr("<sheet name=\"Notes\""));
  EXPECT_THAT(b.styles, HasSubstr("formatCode=\"#,##0,;(#,##0,);&quot;\u2013&quot;\""));
  EXPECT_THAT(b.sheets[0], HasSubstr("ySplit=\"6\""));

  const auto& inc = b.cells[0];
  EXPECT_EQ(inc.at("A1").text, "Projected Statement of Operations");
  EXPECT_EQ(inc.at("A1").style, xlsx::Title);
  EXPECT_EQ(inc.at("A2").text, "Net of reinsurance \u00b7 statutory basis (simplified)");
  EXPECT_EQ(inc.at("A3").text, "Valuation date June 30, 2024 \u00b7 (in thousands)");
  EXPECT_EQ(inc.at("A3").style, xlsx::HeaderNote);
  EXPECT_EQ(inc.at("B5").text, "Years ended December 31");
  EXPECT_EQ(inc.at("B5").style, xlsx::ColumnSpan);
  EXPECT_THAT(b.sheets[0], HasSubstr("<mergeCell ref=\"B5:D5\"/>"));
  EXPECT_EQ(inc.at("B6").text, "2024 (1)");
  EXPECT_EQ(inc.at("C6").text, "2025");
  EXPECT_EQ(inc.at("D6").text, "2026 (2)");
  EXPECT_EQ(inc.at("D6").style, xlsx::ColumnHeader);

  const auto& bal = b.cells[1];
  EXPECT_EQ(bal.at("B5").text, "June 30");
  EXPECT_EQ(bal.at("C5").text, "December 31");
  EXPECT_THAT(b.sheets[1], HasSubstr("<mergeCell ref=\"C5:E5\"/>"));
  EXPECT_EQ(bal.at("B6").text, "2024");
  EXPECT_EQ(bal.at("C6").text, "2024 (1)");

  // The footnotes end both statement sheets.
  for (size_t sheet : {0u, 1u}) {
    SCOPED_TRACE(sheet);
    const std::map<int, std::string> labels = b.labels(sheet);
    std::vector<std::string> last;
    for (auto it = std::prev(labels.end(), 5); it != labels.end(); ++it) last.push_back(it->second);
    EXPECT_THAT(last,
                ElementsAre("(1) Six months, July 1 to December 31, 2024.", "(2) Six months, January 1 to June 30, 2026.",
                            "Net investment income is earned at a fixed rate of 5.00% a year on reserves carried at the "
                            "start of the month and on the month's net cash flow from when it is paid. Income taxes "
                            "are not projected.",
                            "Lines that are nil in every period are omitted. Amounts are shown rounded; totals may not "
                            "add due to rounding.",
                            "Projection output, not a valuation. Generated by Quorvelin 1.4.0."));
    EXPECT_EQ(b.cells[sheet].at("A" + std::to_string(labels.rbegin()->first)).style, xlsx::FootnoteItalic);
  }

  // Every formula cell caches the amount its formula computes, and formulas
  // are where the totals are.
  int formulas = 0;
  for (size_t sheet : {0u, 1u})
    for (const auto& [ref, c] : b.cells[sheet]) {
      if (c.formula.empty()) continue;
      ++formulas;
      SCOPED_TRACE(ref + " " + c.formula);
      EXPECT_NEAR(evaluateFormula(c.formula, b.cells[sheet]), std::stod(c.value), 1e-6);
      EXPECT_TRUE(c.style == xlsx::SubtotalAmount || c.style == xlsx::TotalAmount) << c.style;
    }
  EXPECT_GT(formulas, 6);

  // The opening column of a row with no opening value is empty.
  const int begin = b.rowOf(1, "Capital and surplus, beginning of year");
  ASSERT_GT(begin, 0);
  EXPECT_EQ(bal.count("B" + std::to_string(begin)), 0u);
  EXPECT_FALSE(bal.at("C" + std::to_string(begin)).value.empty());
  const int end = b.rowOf(1, "Capital and surplus, end of year");
  EXPECT_EQ(bal.count("B" + std::to_string(end)), 0u);
  EXPECT_FALSE(bal.at("C" + std::to_string(end)).formula.empty());
}

TEST_F(WorkbookTest, HeaderNoteUnitsAndLabels) {
  const Statement s = julyToJune();
  struct {
    std::string units;
    workbookLabel label;
    std::string note;
    std::string format;
  } cases[] = {
      {"millions", company(), "Valuation date June 30, 2024 \u00b7 (in millions)", "#,##0.0,,;(#,##0.0,,);\"\u2013\""},
      {"units", company(), "Valuation date June 30, 2024", "#,##0;(#,##0);\"\u2013\""},
      {"", {.line = "term", .scenario = 3, .sensitivity = "lapse up", .version = "", .lines = {}},
       "Valuation date June 30, 2024 \u00b7 Scenario 3 \u00b7 Sensitivity: lapse up \u00b7 Line: term \u00b7 (in "
       "thousands)",
       "#,##0,;(#,##0,);\"\u2013\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    financials::Config cfg = *stmttest::nierConfig(0.05);
    cfg.StatementUnits = c.units;
    const xlsx::Workbook wb = statementsWorkbook(s, settings(), cfg, c.label);
    EXPECT_EQ(wb.AmountFormat, c.format);
    EXPECT_EQ(wb.Sheets[0].Rows.at(2).at(0).Text, c.note);
    EXPECT_EQ(wb.Sheets[1].Rows.at(2).at(0).Text, c.note);
  }
}

// The notes sheet's rows as key and value texts.
std::vector<std::pair<std::string, std::string>> notesOf(const xlsx::Sheet& sh) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& row : sh.Rows)
    out.emplace_back(row.empty() ? "" : row[0].Text, row.size() > 1 ? row[1].Text : "");
  return out;
}

TEST_F(WorkbookTest, NotesSheet) {
  const Statement s = julyToJune();
  financials::Config cfg = *stmttest::nierConfig(0.05);
  cfg.InitialSurplus = 1234.5;
  cfg.StatementUnits = "";
  using P = std::pair<std::string, std::string>;
  {
    SCOPED_TRACE("company, no scenarios, base run");
    const xlsx::Sheet sh = notesSheet(s, settings(), cfg, company(), s.Annual());
    EXPECT_EQ(sh.Name, "Notes");
    EXPECT_THAT(sh.ColWidths, ElementsAre(34, 100));
    EXPECT_EQ(sh.FreezeRow, 0);
    EXPECT_THAT(notesOf(sh),
                ElementsAre(P{"Valuation date", "June 30, 2024"},
                            P{"Horizon", "2 years (24 months), to June 30, 2026"}, P{"Time step", "monthly"},
                            P{"Sensitivity", "none (base run)"}, P{"Lines", "term: product term; reserves VM-20"},
                            P{"", "annuity: product spia; reserves none"}, P{"Investment income", "NIER 5.00%"},
                            P{"Initial surplus", "1234.50"}, P{"Policy loans", "liability_offset"},
                            P{"Units", "thousands; the cells hold exact amounts"},
                            P{"Same figures, to six decimals",
                              "income_statement_annual.csv, balance_sheet_annual.csv (and the monthly files)"},
                            P{"", ""},
                            P{"Figures are the folder's ALL group; plan code groups are in the CSV files.", ""}));
    EXPECT_EQ(sh.Rows[5][0].Style, xlsx::NoteKey);
    EXPECT_EQ(sh.Rows[5][1].Style, xlsx::NoteValue);
    EXPECT_EQ(sh.Rows.back()[0].Style, xlsx::NoteValue);
  }
  {
    SCOPED_TRACE("a line in a sensitivity run over scenarios, taxed");
    projection::Settings set = settings();
    set.ScenarioRun = "base";
    cfg.TaxRate = 0.21;
    cfg.TaxReserveFactor = 0.9281;
    workbookLabel label{.line = "term", .scenario = 0, .sensitivity = "mort up", .version = "",
                        .lines = {{.name = "term", .product = "term", .reserves = "VM-20"}}};
    auto notes = notesOf(notesSheet(s, set, cfg, label, s.Annual()));
    EXPECT_THAT(notes, testing::Contains(P{"Scenario", "none: the figures do not depend on the scenario"}));
    EXPECT_THAT(notes, testing::Contains(P{"Sensitivity", "mort up"}));
    EXPECT_THAT(notes, testing::Contains(P{"Line", "term: product term; reserves VM-20"}));
    EXPECT_THAT(notes, testing::Contains(P{"Income tax", "income tax 21.00%, tax reserve 92.81% of the reserves"}));
    EXPECT_THAT(notes, testing::Contains(P{"Initial surplus", "0 in a line's statements (the initial surplus, "
                                                              "1234.50, is held at company level)"}));
    label.scenario = 7;
    EXPECT_THAT(notesOf(notesSheet(s, set, cfg, label, s.Annual())), testing::Contains(P{"Scenario", "7"}));
  }
}

TEST_F(WorkbookTest, FootnoteBasisRow) {
  Statement s = stmttest::statementOf(engine::TotalKey, 12, "2025-01-01");
  struct {
    std::string income;
    std::map<std::string, double> byLine;
    bool taxed;
    std::string want;
  } cases[] = {
      {"nier",
       {{"term", 0.0525}, {"annuity", 0.06}},
       true,
       "Net investment income is earned at a fixed rate of 4.50% a year on reserves carried at the start of the month "
       "and on the month's net cash flow from when it is paid. Lines earning their own rate: annuity at 6.00%, term at "
       "5.25%; the company total earns the sum of its lines' income."},
      {"asset_portfolio", {{"term", 0.0525}}, true, "Net investment income is from the projected asset portfolio."},
      {"asset_portfolio", {}, false,
       "Net investment income is from the projected asset portfolio. Income taxes are not projected."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    financials::Config cfg = *stmttest::nierConfig(0.045);
    cfg.InvestmentIncome = c.income;
    cfg.NIERByLine = c.byLine;
    s.Taxed = c.taxed;
    const auto rows = footnotes(s, cfg, {}, "");
    ASSERT_EQ(rows.size(), 3u);  // whole years: no partial-year rows
    EXPECT_EQ(rows[0][0].Text, c.want);
    EXPECT_EQ(rows[2][0].Text, "Projection output, not a valuation. Generated by Quorvelin dev.");
  }
}

TEST_F(WorkbookTest, NothingToWriteAndFailures) {
  financials::Config cfg = *stmttest::nierConfig(0.05);
  {
    SCOPED_TRACE("no total, or a total without months");
    EXPECT_THAT(writeStatementWorkbook(dir(), {stmttest::statementOf("term", 3)}, settings(), cfg, company()), IsOk());
    Statement empty;
    empty.Group = engine::TotalKey;
    EXPECT_THAT(writeStatementWorkbook(dir(), {empty}, settings(), cfg, company()), IsOk());
    EXPECT_TRUE(names().empty());
  }
  const std::vector<Statement> good{julyToJune()};
  ASSERT_THAT(writeStatementWorkbook(dir(), good, settings(), cfg, company()), IsOk());
  const std::string before = read("financial_statements.xlsx");
  {
    SCOPED_TRACE("the same inputs give the same bytes");
    ASSERT_THAT(writeStatementWorkbook(dir(), good, settings(), cfg, company()), IsOk());
    EXPECT_EQ(read("financial_statements.xlsx"), before);
  }
  {
    SCOPED_TRACE("an infinite amount writes nothing and leaves the earlier file");
    std::vector<Statement> bad{julyToJune()};
    bad[0].Premiums[0] = std::numeric_limits<double>::infinity();
    const base::Error err = writeStatementWorkbook(dir(), bad, settings(), cfg, company());
    EXPECT_THAT(err, HasMessage(HasSubstr("sheet Income statement: ")));
    EXPECT_THAT(err, HasMessage(HasSubstr("+Inf is not a finite number")));
    EXPECT_EQ(read("financial_statements.xlsx"), before);
    EXPECT_THAT(names(), ElementsAre("financial_statements.xlsx"));
  }
}

// An amount as the thousands format shows it: rounded half away from zero,
// grouped by commas, negatives in parentheses, zero as an en dash.
std::string shownThousands(double x) {
  if (x == 0) return "\u2013";
  const auto k = static_cast<int64_t>(std::llround(std::fabs(x) / 1000));
  std::string digits = std::to_string(k);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return x < 0 ? "(" + digits + ")" : digits;
}

// The records of a CSV file, keyed by their first cell.
std::map<std::string, std::vector<std::string>> shownRows(const std::string& text) {
  std::map<std::string, std::vector<std::string>> out;
  base::csv::Reader r(text);
  r.FieldsPerRecord = -1;
  auto all = r.ReadAll();
  EXPECT_THAT(all, IsOk());
  if (all)
    for (auto& rec : *all)
      if (!rec.empty() && !rec[0].empty()) out.emplace(rec[0], rec);
  return out;
}

// The workbook as a spreadsheet program shows it: LibreOffice converts every
// sheet to CSV with the cells' texts as shown.
TEST_F(WorkbookTest, SpreadsheetProgramShowsIt) {
  if (shellOut("command -v soffice >/dev/null").second != 0) GTEST_SKIP() << "soffice is not installed";
  Statement s = julyToJune();
  s.Premiums[0] = 1'234'567.4;  // 1,240 thousand in 2024 with the other months
  s.Premiums[7] = -2'000'000;   // a negative total for 2025
  financials::Config cfg = *stmttest::nierConfig(0.05);
  ASSERT_THAT(writeStatementWorkbook(dir(), {s}, settings(), cfg, company()), IsOk());
  const std::string profile = path("lo-profile"), out = path("csv");
  // Filter options: comma, quote, UTF-8, from line 1, cells as shown, every sheet.
  auto [log, rc] = shellOut("HOME='" + dir() + "' soffice -env:UserInstallation=file://" + profile +
                         " --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,"
                         "false,false,-1' --outdir '" + out + "' '" + path("financial_statements.xlsx") + "' 2>&1");
  ASSERT_EQ(rc, 0) << log;
  EXPECT_THAT(names("csv"), ElementsAre("financial_statements-Balance sheet.csv",
                                        "financial_statements-Income statement.csv",
                                        "financial_statements-Notes.csv"));

  const xlsx::Workbook wb = statementsWorkbook(s, settings(), cfg, company());
  const std::vector<std::string> files{"csv/financial_statements-Income statement.csv",
                                       "csv/financial_statements-Balance sheet.csv"};
  int subtotals = 0;
  for (size_t sheet = 0; sheet < 2; ++sheet) {
    SCOPED_TRACE(files[sheet]);
    const auto shown = shownRows(read(files[sheet]));
    // Every amount row shows the cells' amounts in thousands, formulas too.
    for (const auto& row : wb.Sheets[sheet].Rows) {
      if (row.size() < 2 || row[0].Text.empty() || row[0].Style == xlsx::ColumnSpan) continue;
      auto it = shown.find(row[0].Text);
      ASSERT_NE(it, shown.end()) << row[0].Text;
      for (size_t c = 1; c < row.size(); ++c) {
        SCOPED_TRACE(row[0].Text + " column " + std::to_string(c));
        const std::string want = row[c].IsNum ? shownThousands(row[c].Number) : "";
        EXPECT_EQ(it->second.at(c), want);
        if (!row[c].Formula.empty()) ++subtotals;
      }
    }
  }
  EXPECT_GT(subtotals, 10);
  const auto income = shownRows(read(files[0]));
  EXPECT_THAT(income.at("Premiums and annuity considerations"), ElementsAre(_, "1,240", "(1,989)", "6"));
  EXPECT_THAT(income.at("Increase in policy reserves"), ElementsAre(_, "\u2013", "\u2013", "\u2013"));
  EXPECT_THAT(shownRows(read("csv/financial_statements-Notes.csv")).at("Horizon"),
              ElementsAre("Horizon", "2 years (24 months), to June 30, 2026"));
}

}  // namespace
}  // namespace quorvelin::runner
