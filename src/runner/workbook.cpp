#include "runner/workbook.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "engine/aggregate.h"
#include "runner/outputs.h"
#include "runner/statements.h"

namespace quorvelin::runner {

using financials::Statement;
using financials::Year;
using Rows = std::vector<std::vector<xlsx::Cell>>;

const std::string_view monthWords[12] = {"",           "One month",   "Two months",   "Three months",
                                         "Four months", "Five months", "Six months",   "Seven months",
                                         "Eight months", "Nine months", "Ten months",  "Eleven months"};

namespace {

xlsx::Cell textCell(std::string text, xlsx::StyleID style, int64_t merge = 0) {
  xlsx::Cell c;
  c.Text = std::move(text);
  c.Style = style;
  c.Merge = merge;
  return c;
}

// The amount format of the statement units: whole units, tenths of millions
// or (the default) thousands; negatives in parentheses, zero as an en dash.
std::string amountFormat(const std::string& units) {
  if (units == "units") return "#,##0;(#,##0);\"\u2013\"";
  if (units == "millions") return "#,##0.0,,;(#,##0.0,,);\"\u2013\"";
  return "#,##0,;(#,##0,);\"\u2013\"";
}

std::string unitsWords(const std::string& units) {
  if (units == "units") return "";
  if (units == "millions") return "(in millions)";
  return "(in thousands)";
}

}  // namespace

Rows headerRows(const std::string& title, const projection::Settings& set, const financials::Config& cfg,
                const workbookLabel& label, int64_t width) {
  const int64_t merge = width - 1;
  Rows rows;
  if (!cfg.CompanyName.empty()) rows.push_back({textCell(base::ToUpper(cfg.CompanyName), xlsx::Company, merge)});
  rows.push_back({textCell(title, xlsx::Title, merge)});
  rows.push_back({textCell("Net of reinsurance \u00b7 statutory basis (simplified)", xlsx::Subtitle, merge)});
  std::vector<std::string> parts;
  parts.push_back("Valuation date " + base::DateInWords(set.ValuationDate.value_or(base::Date())));
  if (label.scenario > 0) parts.push_back(base::Sprintf("Scenario %d", label.scenario));
  if (!label.sensitivity.empty()) parts.push_back("Sensitivity: " + label.sensitivity);
  if (!label.line.empty()) parts.push_back("Line: " + label.line);
  if (std::string units = unitsWords(cfg.StatementUnits); !units.empty()) parts.push_back(std::move(units));
  rows.push_back({textCell(base::Join(parts, " \u00b7 "), xlsx::HeaderNote, merge)});
  rows.emplace_back();
  return rows;
}

lineStyle lineStyles(const financials::Line& l) {
  const bool indent = l.Row.Indent > 0;
  switch (l.Row.Kind) {
    case financials::Heading:
      return {.label = xlsx::Heading, .amount = xlsx::Default};
    case financials::Subtotal:
      return {.label = indent ? xlsx::SubtotalIndent : xlsx::Subtotal, .amount = xlsx::SubtotalAmount};
    case financials::Total:
      return {.label = indent ? xlsx::TotalIndent : xlsx::Total, .amount = xlsx::TotalAmount};
    case financials::Memo:
      return {.label = xlsx::Memo, .amount = xlsx::MemoAmount};
    default:
      return {.label = indent ? xlsx::ItemIndent : xlsx::Item, .amount = xlsx::Amount};
  }
}

std::string formula(const std::vector<financials::Term>& terms, const std::vector<int64_t>& rows,
                    const std::string& col) {
  std::vector<formulaTerm> ts;
  ts.reserve(terms.size());
  for (const financials::Term& t : terms) ts.push_back({.row = rows.at(t.Line), .sign = t.Sign});
  std::stable_sort(ts.begin(), ts.end(), [](const formulaTerm& a, const formulaTerm& b) { return a.row < b.row; });
  std::string out;
  for (size_t i = 0; i < ts.size();) {
    size_t j = i;
    if (ts[i].sign > 0)
      while (j + 1 < ts.size() && ts[j + 1].sign > 0 && ts[j + 1].row == ts[j].row + 1) ++j;
    if (ts[i].sign < 0)
      out += '-';
    else if (!out.empty())
      out += '+';
    if (j > i)
      out += base::Sprintf("SUM(%s%d:%s%d)", col, ts[i].row + 1, col, ts[j].row + 1);
    else
      out += base::Sprintf("%s%d", col, ts[i].row + 1);
    i = j + 1;
  }
  return out;
}

xlsx::Sheet statementSheet(const std::string& name, const std::string& title, const Statement& s,
                           const projection::Settings& set, const financials::Config& cfg,
                           const workbookLabel& label, const std::vector<financials::Row>& rows,
                           const std::vector<financials::Column>& cols, const Rows& footnoteRows,
                           const std::function<std::string(const financials::Column&)>& heading,
                           const std::vector<span>& spans) {
  const auto nCols = static_cast<int64_t>(cols.size());
  const int64_t width = nCols + 1;
  xlsx::Sheet sh;
  sh.Name = name;
  sh.ColWidths.assign(static_cast<size_t>(width), 13);
  sh.ColWidths[0] = 58;
  sh.ShowGridLines = false;
  sh.Rows = headerRows(title, set, cfg, label, width);

  std::vector<xlsx::Cell> spanRow(static_cast<size_t>(width));
  for (const span& sp : spans) {
    const int64_t at = sp.from + 1;
    if (at < 1 || at >= width) continue;
    spanRow[static_cast<size_t>(at)] = textCell(sp.text, xlsx::ColumnSpan, sp.to - sp.from - 1);
  }
  sh.Rows.push_back(std::move(spanRow));
  std::vector<xlsx::Cell> headings{xlsx::Cell{}};
  for (const financials::Column& c : cols) headings.push_back(textCell(heading(c), xlsx::ColumnHeader));
  sh.Rows.push_back(std::move(headings));

  sh.FreezeRow = static_cast<int64_t>(sh.Rows.size());
  sh.FreezeCol = 1;
  sh.Print = {.Landscape = true, .FitWidth = 0, .FitHeight = 1, .RepeatRows = sh.FreezeRow, .RepeatCols = 1,
              .Footer = "Page &P of &N"};

  const std::vector<financials::Line> lines = financials::Present(rows, s, cols);
  std::vector<std::string> letters;
  letters.reserve(cols.size());
  for (int64_t c = 0; c < nCols; ++c) letters.push_back(xlsx::ColName(c + 1));
  std::vector<int64_t> sheetRow(lines.size(), 0);
  bool memo = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const financials::Line& l = lines[i];
    const financials::RowKind kind = l.Row.Kind;
    const bool headingGap = kind == financials::Heading && i > 0 && lines[i - 1].Row.Kind != financials::Spacer;
    const bool firstMemo = kind == financials::Memo && !memo;
    if (headingGap || firstMemo) sh.Rows.emplace_back();
    if (kind == financials::Memo) memo = true;
    sheetRow[i] = static_cast<int64_t>(sh.Rows.size());
    if (kind == financials::Spacer) {
      sh.Rows.emplace_back();
      continue;
    }
    const lineStyle st = lineStyles(l);
    std::vector<xlsx::Cell> row{textCell(l.Row.Label, st.label)};
    if (kind != financials::Heading) {
      for (size_t c = 0; c < cols.size(); ++c) {
        const double a = l.Amounts.at(c);
        if (std::isnan(a)) {
          row.emplace_back();
          continue;
        }
        xlsx::Cell cell;
        cell.Number = a;
        cell.IsNum = true;
        cell.Style = st.amount;
        if (!l.Terms.empty()) cell.Formula = formula(l.Terms, sheetRow, letters[c]);
        row.push_back(std::move(cell));
      }
    }
    sh.Rows.push_back(std::move(row));
  }
  sh.Rows.emplace_back();
  sh.Rows.insert(sh.Rows.end(), footnoteRows.begin(), footnoteRows.end());
  return sh;
}

Rows footnotes(const Statement& s, const financials::Config& cfg, const std::vector<Year>& partial,
               const std::string& version) {
  Rows rows;
  for (size_t n = 0; n < partial.size(); ++n) {
    const Year& y = partial[n];
    if (y.Months < 1 || y.Months > 11) continue;  // not a partial year
    const base::Date first = base::AddMonthsClamped(base::AddDays(y.AsOf, 1 - y.AsOf.Day()), 1 - y.Months);
    rows.push_back({textCell(base::Sprintf("(%d) %s, %s to %s.", n + 1, monthWords[y.Months],
                                           base::DateInWords(first, false), base::DateInWords(y.AsOf)),
                             xlsx::Footnote)});
  }
  std::string basis;
  if (cfg.InvestmentIncome == "asset_portfolio") {
    basis = "Net investment income is from the projected asset portfolio.";
  } else {
    basis = base::Sprintf(
        "Net investment income is earned at a fixed rate of %.2f%% a year on reserves carried at the start of the "
        "month and on the month's net cash flow from when it is paid.",
        cfg.NIER * 100);
    if (!cfg.NIERByLine.empty()) {
      std::vector<std::string> own;
      for (const auto& [line, rate] : cfg.NIERByLine) own.push_back(base::Sprintf("%s at %.2f%%", line, rate * 100));
      basis += " Lines earning their own rate: " + base::Join(own, ", ") +
               "; the company total earns the sum of its lines' income.";
    }
  }
  if (!s.Taxed) basis += " Income taxes are not projected.";
  rows.push_back({textCell(std::move(basis), xlsx::Footnote)});
  rows.push_back({textCell("Lines that are nil in every period are omitted. Amounts are shown rounded; totals may "
                           "not add due to rounding.",
                           xlsx::Footnote)});
  rows.push_back({textCell("Projection output, not a valuation. Generated by Quorvelin " +
                               (version.empty() ? std::string("dev") : version) + ".",
                           xlsx::FootnoteItalic)});
  return rows;
}

xlsx::Sheet notesSheet(const Statement& s, const projection::Settings& set, const financials::Config& cfg,
                       const workbookLabel& label, const std::vector<Year>& years) {
  xlsx::Sheet sh;
  sh.Name = "Notes";
  sh.ColWidths = {34, 100};
  sh.ShowGridLines = false;
  auto note = [&](std::string key, std::string value) {
    sh.Rows.push_back({textCell(std::move(key), xlsx::NoteKey), textCell(std::move(value), xlsx::NoteValue)});
  };
  note("Valuation date", base::DateInWords(set.ValuationDate.value_or(base::Date())));
  std::string horizon = base::Sprintf("%d years (%d months)", set.HorizonYears, s.Premiums.size());
  if (!years.empty()) horizon += ", to " + base::DateInWords(years.back().AsOf);
  note("Horizon", std::move(horizon));
  note("Time step", set.TimeStep);
  if (label.scenario > 0)
    note("Scenario", base::Sprintf("%d", label.scenario));
  else if (!set.ScenarioRun.empty())
    note("Scenario", "none: the figures do not depend on the scenario");
  note("Sensitivity", label.sensitivity.empty() ? std::string("none (base run)") : label.sensitivity);
  for (size_t i = 0; i < label.lines.size(); ++i) {
    const workbookLine& l = label.lines[i];
    std::string key;
    if (i == 0) key = label.line.empty() ? "Lines" : "Line";
    note(std::move(key), base::Sprintf("%s: product %s; reserves %s", l.name, l.product, l.reserves));
  }
  note("Investment income", cfg.IncomeBasis());
  if (cfg.TaxRate != 0) note("Income tax", cfg.TaxBasis());
  std::string surplus = base::Sprintf("%.2f", cfg.InitialSurplus);
  if (!label.line.empty())
    surplus = "0 in a line's statements (the initial surplus, " + surplus + ", is held at company level)";
  note("Initial surplus", std::move(surplus));
  note("Policy loans", cfg.PolicyLoans);
  note("Units", (cfg.StatementUnits.empty() ? std::string("thousands") : cfg.StatementUnits) +
                    "; the cells hold exact amounts");
  note("Same figures, to six decimals",
       "income_statement_annual.csv, balance_sheet_annual.csv (and the monthly files)");
  sh.Rows.emplace_back();
  sh.Rows.push_back(
      {textCell("Figures are the folder's ALL group; plan code groups are in the CSV files.", xlsx::NoteValue)});
  return sh;
}

xlsx::Workbook statementsWorkbook(const Statement& s, const projection::Settings& settings,
                                  const financials::Config& cfg, const workbookLabel& label) {
  // A projection file without a valuation date still dates the statement:
  // its opening is the day before the first month.
  projection::Settings set = settings;
  set.ValuationDate = statementValuation(s, settings);

  xlsx::Workbook wb;
  wb.AmountFormat = amountFormat(cfg.StatementUnits);
  const std::vector<Year> years = s.Annual();
  std::vector<Year> partial;
  std::map<int64_t, size_t> partialNo;  // calendar year to its partial-year number
  for (const Year& y : years) {
    if (y.Months >= 12) continue;
    partial.push_back(y);
    partialNo[y.Year] = partial.size();
  }
  auto yearHeading = [&](const Year& y) {
    auto it = partialNo.find(y.Year);
    return it == partialNo.end() ? base::Sprintf("%d", y.Year) : base::Sprintf("%d (%d)", y.Year, it->second);
  };

  std::vector<financials::Column> incomeCols, balanceCols{{.Year = s.OpeningYear(), .Opening = true}};
  for (const Year& y : years) {
    incomeCols.push_back({.Year = y, .Opening = false});
    balanceCols.push_back({.Year = y, .Opening = false});
  }
  const Rows foot = footnotes(s, cfg, partial, label.version);
  const base::Date valuation = *set.ValuationDate;
  const auto nYears = static_cast<int64_t>(years.size());

  wb.Sheets.push_back(statementSheet(
      "Income statement", "Projected Statement of Operations", s, set, cfg, label, financials::IncomeStatementRows(),
      incomeCols, foot, [&](const financials::Column& c) { return yearHeading(c.Year); },
      {{.text = "Years ended December 31", .from = 0, .to = nYears}}));
  wb.Sheets.push_back(statementSheet(
      "Balance sheet", "Projected Statement of Financial Position", s, set, cfg, label, financials::BalanceSheetRows(),
      balanceCols, foot,
      [&](const financials::Column& c) {
        return c.Opening ? base::Sprintf("%d", valuation.Year()) : yearHeading(c.Year);
      },
      {{.text = base::DateInWords(valuation, false), .from = 0, .to = 1},
       {.text = "December 31", .from = 1, .to = static_cast<int64_t>(balanceCols.size())}}));
  wb.Sheets.push_back(notesSheet(s, set, cfg, label, years));
  return wb;
}

base::Error writeStatementWorkbook(const std::string& dir, const std::vector<Statement>& stmts,
                                   const projection::Settings& set, const financials::Config& cfg,
                                   const workbookLabel& label) {
  const Statement* total = nullptr;
  for (const Statement& s : stmts)
    if (s.Group == engine::TotalKey) total = &s;
  if (total == nullptr || total->Premiums.empty()) return {};
  const xlsx::Workbook wb = statementsWorkbook(*total, set, cfg, label);
  QV_ASSIGN_OR_RETURN(outFile out, createOutput(base::filepath::Join({dir, "financial_statements.xlsx"})));
  if (base::Error err = wb.Write([&](std::string_view bytes) { return out.Write(bytes); })) {
    out.Abort();
    return err;
  }
  return out.Close();
}

}  // namespace quorvelin::runner
