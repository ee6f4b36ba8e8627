#include "assumptions/varying/ratetable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "assumptions/varying/holdingtable.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/sex.h"
#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/standard_files.h"
#include "assumptions/varying/tableindex.h"
#include "assumptions/varying/varying.h"
#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/csv.h"
#include "yamlx/limits.h"
#include "yamlx/numbers.h"

namespace quorvelin::assumptions {
namespace {

// Built-in keys whose cells are always texts.
constexpr std::array<std::string_view, 5> textBuiltins{"sex", "plan", "uw_class", "smoker", "cohort"};

template <class List>
bool inWordList(const List& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The key cells of a combination, hashed cell by cell.
struct cellsHash {
  size_t operator()(const std::vector<std::string>& cells) const {
    size_t h = cells.size();
    for (const std::string& c : cells) h = h * 1000003u ^ std::hash<std::string>{}(c);
    return h;
  }
};

// How the columns of a table are read, decided from its header.
struct tableLayout {
  std::vector<tableAxis> axes;  // index columns
  std::vector<int> keyAt;       // the header position of each key column (same order as cols)
  int valueAt = -1;             // the value column
  std::string valueName;        // the value column's expected name, for messages
  bool yearList = false;        // a list by policy year: the only index column is policy_year
  std::array<int, 2> holdAt{-1, -1};  // a holdings table's first and second index columns
};


// Orders a combination's rows by policy year and checks that the years run
// 1, 2, ... once each; a table without a year list has one row a combination.
base::Error sortYears(const rateTable& t, tableCombo& c) {
  std::vector<size_t> order(c.years.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return c.years[a] < c.years[b]; });
  const std::string name = comboName(t, t.label(), c.cells);
  int64_t n = 0;
  for (size_t k = 0; k < order.size(); k++, n++) {
    const int64_t year = c.years[order[k]];
    if (year == n && k > 0) {
      const int earlier = c.lines[order[k - 1]], later = c.lines[order[k]];
      if (t.scalar || !t.indexed) return base::Errorf("%s: given twice (lines %d and %d)", name, earlier, later);
      return base::Errorf("%s: policy_year %d is given twice (lines %d and %d)", name, year, earlier, later);
    }
    if (year != n + 1) return base::Errorf("%s: policy_year %d is missing (the years run 1, 2, … with no gaps)", name, n + 1);
  }
  if (!t.text) {
    std::vector<double> rates(order.size());
    for (size_t k = 0; k < order.size(); k++) rates[k] = c.rates[order[k]];
    c.rates = std::move(rates);
  }
  return {};
}

// Within each group of combinations that share their text cells, every value
// of each number column must meet every value of the others.
void checkGrid(const rateTable& t, const std::vector<tableCombo>& combos, std::vector<base::Error>& errs) {
  std::vector<size_t> numberCols, textCols;
  for (size_t i = 0; i < t.cols.size(); i++) (t.cols[i].number ? numberCols : textCols).push_back(i);
  if (numberCols.size() < 2) return;
  struct group {
    std::vector<std::string> textCells;
    std::vector<std::vector<std::string>> values;  // per number column, in order of first appearance
    std::unordered_map<std::vector<std::string>, bool, cellsHash> present;  // the number cells of each combination
  };
  std::vector<group> groups;
  std::unordered_map<std::vector<std::string>, size_t, cellsHash> groupOf;
  for (const tableCombo& c : combos) {
    std::vector<std::string> textCells, numberCells;
    for (size_t i : textCols) textCells.push_back(c.cells[i]);
    for (size_t i : numberCols) numberCells.push_back(c.cells[i]);
    auto [at, fresh] = groupOf.try_emplace(textCells, groups.size());
    if (fresh) groups.push_back(group{textCells, std::vector<std::vector<std::string>>(numberCols.size()), {}});
    group& g = groups[at->second];
    for (size_t j = 0; j < numberCols.size(); j++)
      if (!inWordList(g.values[j], numberCells[j])) g.values[j].push_back(numberCells[j]);
    g.present[numberCells] = true;
  }
  int reported = 0;
  for (const group& g : groups) {
    // Walk every point of the grid, the first number column outermost.
    std::vector<size_t> at(numberCols.size(), 0);
    for (;;) {
      std::vector<std::string> numberCells(numberCols.size());
      for (size_t j = 0; j < numberCols.size(); j++) numberCells[j] = g.values[j][at[j]];
      if (!g.present.contains(numberCells)) {
        std::vector<std::string> cells(t.cols.size());
        for (size_t j = 0; j < textCols.size(); j++) cells[textCols[j]] = g.textCells[j];
        for (size_t j = 0; j < numberCols.size(); j++) cells[numberCols[j]] = numberCells[j];
        errs.push_back(base::Errorf(
            "%s: no rows for %s: the number columns must form a full grid (every value of one with every value of "
            "another)",
            t.label(), t.comboText(cells)));
        if (++reported == maxTableErrors) return;
      }
      size_t j = numberCols.size();
      while (j > 0 && ++at[j - 1] == g.values[j - 1].size()) at[--j] = 0;
      if (j == 0) break;
    }
  }
}

// A residual class name and "standard" in otherwise equal combinations are
// one class written twice: a residual class reads as standard.
void checkResidual(const rateTable& t, const std::vector<tableCombo>& combos, std::vector<base::Error>& errs) {
  const auto classCol = std::find_if(t.cols.begin(), t.cols.end(), [](const tableCol& c) { return c.name == "uw_class"; });
  if (classCol == t.cols.end()) return;
  const size_t at = static_cast<size_t>(classCol - t.cols.begin());
  struct seen {
    size_t combo;
    bool residual;
  };
  std::unordered_map<std::vector<std::string>, seen, cellsHash> first;
  for (size_t i = 0; i < combos.size(); i++) {
    const tableCombo& c = combos[i];
    std::vector<std::string> key = c.cells;
    base::Result<UWClass> cls = ParseUWClass(c.cells[at]);
    if (cls) key[at] = *cls;
    const bool residual = inWordList(residualNames, normUWClass(c.cells[at]));
    auto [it, fresh] = first.try_emplace(std::move(key), seen{i, residual});
    if (fresh || it->second.residual == residual) continue;
    const tableCombo& earlier = combos[it->second.combo];
    errs.push_back(base::Errorf(
        "%s lines %d and %d: %s and %s are the same combination: residual standard is read as standard, so the table "
        "holds the same class twice",
        t.label(), *std::min_element(earlier.lines.begin(), earlier.lines.end()),
        *std::min_element(c.lines.begin(), c.lines.end()), t.comboText(earlier.cells), t.comboText(c.cells)));
  }
}

// The error of a key cell's parser, whichever form its result takes.
template <class R>
base::Error keyParseError(const R& r) {
  if constexpr (requires { r.ok(); }) return r.error();
  else return r ? base::Error() : r.error();
}

}  // namespace

const std::vector<std::string_view> builtinFields = {"sex", "issue_age", "plan_code", "uw_class", "smoker", "cohort"};

std::string_view builtinField(std::string_view name) {
  for (size_t i = 0; i < builtinRuleKeys.size() && i < builtinFields.size(); i++)
    if (builtinRuleKeys[i] == name) return builtinFields[i];
  return name;
}

base::Result<tableRecords> rateTable::readRows(std::string_view data) {
  yamlx::TableHeader header;
  QV_TRY(yamlx::TableMetadataReader(data, header));
  QV_TRY(header.Meta.CheckUnits(units));
  if (between.empty()) between = header.Meta.Between;
  if (pastColumn.empty()) pastColumn = header.Meta.PastLastColumn;
  if (pastRow.empty()) pastRow = header.Meta.PastLastRow;
  return readTableBody(header.Body, header.Lines, maxRows);
}

base::Result<tableRecords> readTableRows(std::string_view data, int64_t maxRows) {
  yamlx::TableHeader header;
  QV_TRY(yamlx::TableMetadataReader(data, header));
  return readTableBody(header.Body, header.Lines, maxRows);
}

base::Result<tableRecords> readTableBody(std::string_view body, int headerLines, int64_t maxRows) {
  std::unique_ptr<base::csv::Reader> r = yamlx::NewCSVReader(body);
  r->FieldsPerRecord = -1;
  tableRecords out;
  std::vector<std::string> record;
  for (;;) {
    base::Error err = r->ReadInto(record);
    if (err && base::Is(err, base::ErrEOF())) break;
    if (err) return err;
    if (out.records.empty() && yamlx::CommentRecord(record)) continue;
    if (static_cast<int64_t>(out.records.size()) > maxRows)
      return yamlx::OverLimit("rows", out.records.size(), maxRows,
                              "split the table, or vary it by fewer columns");
    out.records.push_back(std::move(record));
    out.lines.push_back(r->RecordLine() + headerLines);
  }
  return out;
}

std::string comboName(const rateTable& t, std::string_view label, std::span<const std::string> cells) {
  if (t.cols.empty()) return std::string(label);
  return std::string(label) + " (" + t.comboText(cells) + ")";
}

std::string rateTable::label() const { return base::TrimSpace(key + " " + file); }

std::string rateTable::comboText(std::span<const std::string> cells) const {
  std::string out;
  for (size_t i = 0; i < cols.size() && i < cells.size(); i++) {
    if (i > 0) out += ", ";
    out += cols[i].header + " " + cells[i];
  }
  return out;
}

std::vector<base::Error> capErrors(std::vector<base::Error> errs) {
  if (errs.size() <= static_cast<size_t>(maxTableErrors)) return errs;
  const size_t more = errs.size() - maxTableErrors;
  errs.resize(maxTableErrors);
  errs.push_back(base::Errorf("... and %d more", more));
  return errs;
}

mappedColumn mappedColumnName(std::string_view header, const std::map<std::string, std::string>& columns,
                              std::map<std::string, bool>& mapped) {
  for (const auto& [from, to] : columns)
    if (base::EqualFold(from, header)) {
      mapped[from] = true;
      return {to, true};
    }
  return {base::ToLower(header), false};
}

base::Result<columnName> tableColumnName(std::string_view header, const std::map<std::string, std::string>& columns,
                                         std::map<std::string, bool>& mapped) {
  auto [name, fromColumns] = mappedColumnName(header, columns, mapped);
  if (name == "plan_code") name = "plan";
  if (inWordList(builtinRuleKeys, name)) return columnName{name, true};
  if (!base::IsLowerSnakeCase(name)) {
    if (fromColumns)
      return base::Errorf("columns maps it to %q, which is not an in-force field or attribute name (lower snake case)",
                          name);
    return columnName{};
  }
  if (base::Error err = CheckAttributeName(name)) return err;
  return columnName{name, true};
}

base::Error checkTextKey(std::string_view name, std::string_view cell) {
  if (name == "sex") return keyParseError(ParseSex(cell));
  if (name == "smoker") return keyParseError(ParseSmokerStatus(cell));
  if (name == "uw_class") return keyParseError(ParseUWClass(cell));
  return {};
}

base::Result<std::vector<tableCombo>> tableCombos(rateTable& table, const std::map<std::string, std::string>& columns,
                                                  const std::vector<std::vector<std::string>>& records,
                                                  std::span<const int> lines) {
  const std::string label = table.label();
  // A decrement table's largest rate (0: not a decrement table).
  const double decrement = table.std ? table.std->decrement : 0;
  if (records.size() < 2) return base::Errorf("%s: need a header and at least one row", label);
  if (lines.size() != records.size()) throw base::InternalError("tableCombos: one line number per record");
  const std::vector<std::string>& header = records[0];
  std::vector<base::Error> errs;
  tableLayout layout;

  // Index columns.
  if (!table.scalar || table.firstOnly) {
    indexColumnsResult found = indexColumns(table, header, columns);
    layout.axes = std::move(found.axes);
    errs.insert(errs.end(), found.errs.begin(), found.errs.end());
  } else if (table.between == "interpolate" && !table.holdings) {
    errs.push_back(base::Errorf(
        "%s: between applies to a table read over time (by attained age); this key takes one value per policy", label));
  }
  table.indexed = !layout.axes.empty();
  if (table.pastColumn == "continue_by_attained_age") {
    const auto kindAt = [&](size_t i) { return layout.axes[i].kind; };
    if (layout.axes.size() != 2 || !((kindAt(0) == "issue_age" && kindAt(1) == "policy_year") ||
                                     (kindAt(0) == "policy_year" && kindAt(1) == "issue_age")))
      errs.push_back(base::Errorf("%s: Continue by attained age needs issue age and policy year", label));
    else if (kindAt(0) == "policy_year")
      std::swap(layout.axes[0], layout.axes[1]);
  }
  table.axes = layout.axes;

  // The role of each header cell.
  layout.valueName = !table.valueColumn.empty() ? table.valueColumn : table.scalar ? "value" : "rate";
  std::map<std::string, bool> mapped;
  table.cols.clear();
  table.index.clear();
  table.index2.clear();
  for (size_t j = 0; j < header.size(); j++) {
    if (std::any_of(layout.axes.begin(), layout.axes.end(), [&](const tableAxis& a) { return a.at == int(j); }))
      continue;
    const std::string text = base::TrimSpace(header[j]);
    const std::string lower = base::ToLower(text);
    const bool value = lower == layout.valueName || (lower == "rate" && table.firstOnly && table.indexed) ||
                       (lower == "value" && table.allowFlat) ||
                       (lower == "value" && decrement > 0 && layout.axes.empty());
    if (value) {
      if (layout.valueAt >= 0) errs.push_back(base::Errorf("%s: more than one value column", label));
      else layout.valueAt = static_cast<int>(j);
      continue;
    }
    if (table.holdings && inWordList(holdingTableIndexes(), lower)) {
      if (lower == table.index || lower == table.index2) {
        errs.push_back(base::Errorf("%s: two columns name %s", label, lower));
      } else if (table.index.empty()) {
        table.index = lower;
        layout.holdAt[0] = static_cast<int>(j);
      } else if (table.index2.empty()) {
        table.index2 = lower;
        layout.holdAt[1] = static_cast<int>(j);
      } else {
        errs.push_back(base::Errorf("%s: a holdings table steps along one or two indexes", label));
      }
      continue;
    }
    base::Result<columnName> name =
        table.holdings ? holdingColumnName(text, columns, mapped) : tableColumnName(text, columns, mapped);
    if (!name) {
      errs.push_back(base::Errorf("%s: column %s: %w", label, text, name.error()));
      continue;
    }
    if (!name->ok) {
      if (table.holdings)
        errs.push_back(base::Errorf(
            "%s: column %s is not a holding key or a holdings attribute. Map it under columns, or declare the column "
            "in the holdings file format",
            label, text));
      else
        errs.push_back(base::Errorf(
            "%s: column %s is not a field of this product's in-force file. Map it under columns, or declare the "
            "column in the file format",
            label, text));
      continue;
    }
    if (std::any_of(table.cols.begin(), table.cols.end(), [&](const tableCol& c) { return c.name == name->name; }))
      errs.push_back(base::Errorf("%s: two columns name %s", label, builtinField(name->name)));
    table.cols.push_back(tableCol{.header = text, .name = name->name, .number = false});
    layout.keyAt.push_back(static_cast<int>(j));
  }
  for (const auto& [from, to] : columns)
    if (!mapped.contains(from))
      errs.push_back(base::Errorf("%s: columns maps %s, which the table has no column for", label, from));
  if (layout.valueAt < 0) errs.push_back(base::Errorf("%s: no %s column", label, layout.valueName));
  if (!errs.empty()) return base::Join(capErrors(std::move(errs)));

  // Number key columns: every non-blank cell a finite number.
  for (size_t i = 0; i < table.cols.size() && !table.holdings; i++) {
    tableCol& col = table.cols[i];
    if (col.name != "issue_age" && inWordList(textBuiltins, col.name)) continue;
    const size_t at = static_cast<size_t>(layout.keyAt[i]);
    col.number = std::all_of(records.begin() + 1, records.end(), [&](const std::vector<std::string>& row) {
      if (row.size() <= at) return true;
      const std::string cell = base::TrimSpace(row[at]);
      return cell.empty() || yamlx::ParseFinite(cell).has_value();
    });
    if (col.name == "issue_age" && !col.number)
      errs.push_back(base::Errorf("%s: column %s (issue_age) must hold whole numbers", label, col.header));
  }

  layout.yearList = layout.axes.size() == 1 && layout.axes[0].kind == "policy_year" && !table.scalar &&
                    !inWordList(table.indexes, "post_level_year") && !table.std;

  // Each data row, grouped by its key cells.
  std::vector<tableCombo> combos;
  std::unordered_map<std::vector<std::string>, size_t, cellsHash> comboOf;
  std::vector<std::string> cells(table.cols.size());
  std::vector<double> nums(table.cols.size());
  for (size_t r = 1; r < records.size(); r++) {
    const std::vector<std::string>& row = records[r];
    // Labels are worded only for a row with a problem.
    const auto rowLabel = [&] { return base::Sprintf("%s line %d", label, lines[r]); };
    if (row.size() != header.size()) {
      errs.push_back(base::Errorf("%s: want %d cells, as the header, has %d", rowLabel(), header.size(), row.size()));
      continue;
    }
    bool bad = false;
    for (size_t i = 0; i < table.cols.size(); i++) {
      const tableCol& col = table.cols[i];
      std::string cell = base::TrimSpace(row[static_cast<size_t>(layout.keyAt[i])]);
      nums[i] = 0;
      if (cell.empty() && decrement > 0 && (col.name == "smoker" || col.name == "uw_class")) {
        // The composite block, read by policies without a status or class.
      } else if (cell.empty()) {
        errs.push_back(
            base::Errorf("%s: column %s is blank (every key cell needs a value)", rowLabel(), col.header));
        bad = true;
      } else if (col.number) {
        const double v = yamlx::ParseFinite(cell).value();
        // An issue age beyond the range of a whole number of years could
        // not become a rule's lower bound: refused with the fractions.
        if (col.name == "issue_age" &&
            (v < 0 || v != std::trunc(v) || v > double(std::numeric_limits<int32_t>::max()))) {
          errs.push_back(base::Errorf("%s: column %s = %s is not a whole number of years", rowLabel(), col.header, cell));
          bad = true;
        }
        nums[i] = v;
        cell = base::FormatFloat(v, 'g', -1);
      } else if (base::Error err = checkTextKey(col.name, cell)) {
        errs.push_back(base::Errorf("%s: column %s: %w", rowLabel(), col.header, err));
        bad = true;
      }
      cells[i] = std::move(cell);
    }
    if (bad) continue;
    const auto comboLabel = [&] { return comboName(table, rowLabel(), cells); };

    // Its position along the index columns.
    int64_t year = 1;
    std::array<int, 2> at{};
    std::array<double, 2> held{};
    if (layout.holdAt[0] >= 0) {
      const std::array<const std::string*, 2> names{&table.index, &table.index2};
      for (size_t a = 0; a < held.size() && layout.holdAt[a] >= 0; a++) {
        base::Result<double> v = parseIndexCell(*names[a], row[static_cast<size_t>(layout.holdAt[a])]);
        if (!v) {
          errs.push_back(base::Errorf("%s: %w", comboLabel(), v.error()));
          bad = true;
          continue;
        }
        held[a] = *v;
      }
      if (bad) continue;
    } else if (layout.yearList) {
      const std::string cell = base::TrimSpace(row[static_cast<size_t>(layout.axes[0].at)]);
      base::Result<int64_t> y = base::Atoi(cell);
      if (!y || *y < 1) {
        errs.push_back(base::Errorf("%s: policy_year %q is not a policy year (1, 2, …)", comboLabel(), cell));
        continue;
      }
      year = *y;
    } else {
      for (size_t a = 0; a < layout.axes.size() && a < at.size(); a++) {
        base::Result<int> v = indexValue(layout.axes[a], row[static_cast<size_t>(layout.axes[a].at)]);
        if (!v) {
          errs.push_back(base::Errorf("%s: %w", comboLabel(), v.error()));
          bad = true;
          continue;
        }
        at[a] = *v;
      }
      if (bad) continue;
    }

    // Its value.
    const std::string valueCell = base::TrimSpace(row[static_cast<size_t>(layout.valueAt)]);
    double value = 0;
    if (!table.text) {
      base::Result<double> v = yamlx::ParseFinite(valueCell);
      if (!v) {
        errs.push_back(base::Errorf("%s: %s %q is not a %s", comboLabel(), layout.valueName, valueCell,
                                    yamlx::Number(v.error())));
        continue;
      }
      if (decrement > 0 && (*v < 0 || *v > decrement)) {
        errs.push_back(base::Errorf("%s line %d col %d: bad rate %q", label, lines[r], layout.valueAt + 1,
                                    row[static_cast<size_t>(layout.valueAt)]));
        continue;
      }
      if (!table.unbounded && (*v < 0 || *v > 1)) {
        errs.push_back(base::Errorf("%s: rate %v is outside [0, 1]", comboLabel(), *v));
        continue;
      }
      value = yamlx::ApplyOps(table.ops, *v);
    }

    auto [found, fresh] = comboOf.try_emplace(cells, combos.size());
    if (fresh) combos.push_back(tableCombo{.cells = cells, .nums = nums});
    tableCombo& c = combos[found->second];
    c.years.push_back(year);
    c.lines.push_back(lines[r]);
    if (table.indexed && !layout.yearList) c.irows.push_back(indexedRow{.at = at, .value = value, .line = lines[r]});
    if (layout.holdAt[0] >= 0) c.at.push_back(held[0]);
    if (layout.holdAt[1] >= 0) c.at2.push_back(held[1]);
    if (table.text) c.texts.push_back(valueCell);
    else c.rates.push_back(value);
  }
  if (!errs.empty()) return base::Join(capErrors(std::move(errs)));

  // Each combination completed, in order of first appearance.
  for (tableCombo& c : combos) {
    if (table.std) {
      base::Result<std::shared_ptr<const stdGrid>> grid = buildStd(table, c, layout.axes);
      if (grid) c.std = std::move(*grid);
      else errs.push_back(grid.error());
      continue;
    }
    // A combination read through index columns is completed from its grid
    // of rows (its first value, or its lists by age or year); that reading,
    // with its own checks, is not part of this routine yet: such a
    // combination leaves with its rows in irows.
    if (!c.irows.empty()) continue;
    if (table.holdings && !table.index.empty()) {
      if (base::Error err = sortIndex(c, table)) errs.push_back(err);
      continue;
    }
    if (base::Error err = sortYears(table, c)) errs.push_back(err);
  }
  checkGrid(table, combos, errs);
  checkResidual(table, combos, errs);
  if (!errs.empty()) return base::Join(capErrors(std::move(errs)));

  // The band with the largest lower bound a policy reaches comes first.
  std::stable_sort(combos.begin(), combos.end(), [&](const tableCombo& a, const tableCombo& b) {
    for (size_t i = 0; i < table.cols.size(); i++) {
      if (!table.cols[i].number || a.nums[i] == b.nums[i]) continue;
      return a.nums[i] > b.nums[i];
    }
    return false;
  });
  return combos;
}

}  // namespace quorvelin::assumptions
