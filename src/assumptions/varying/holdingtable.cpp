#include "assumptions/varying/holdingtable.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "assumptions/varying/grids.h"
#include "assumptions/varying/tableindex.h"
#include "base/strings.h"
#include "platform/regex.h"
#include "scenarios/tenor.h"
#include "yamlx/limits.h"
#include "yamlx/numbers.h"

namespace quorvelin::assumptions {

template class HoldingRules<double>;
template class HoldingRules<YearList>;

namespace {

bool isWhole(double x) { return std::trunc(x) == x; }

// A tenor label: a whole number above 0 without a leading zero, then m or y,
// blanks allowed around and between.
const platform::Regex& tenorIndexLabel() {
  static const platform::Regex re = platform::Regex::MustCompile(R"(^\s*[1-9][0-9]*\s*[mMyY]\s*$)");
  return re;
}

// The distinct values of a list, ascending.
std::vector<double> distinctAscending(std::vector<double> xs) {
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  return xs;
}

size_t positionOf(const std::vector<double>& sorted, double x) {
  return static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
}

}  // namespace

base::Result<columnName> holdingColumnName(std::string_view header, const std::map<std::string, std::string>& columns,
                                           std::map<std::string, bool>& mapped) {
  auto [name, fromColumns] = mappedColumnName(header, columns, mapped);
  const auto listed = [&](const std::vector<std::string_view>& words) {
    return std::find(words.begin(), words.end(), name) != words.end();
  };
  if (listed(holdingRuleKeys)) return columnName{name, true};
  if (name == "plan_code" || name == "from_inforce" || listed(builtinRuleKeys))
    return base::Errorf(
        "%s is a policy field; a holdings table's columns are kind, rating, sector, portfolio, statement_schedule or a "
        "holdings attribute",
        name);
  if (base::IsLowerSnakeCase(name)) {
    QV_TRY(CheckHoldingAttributeName(name));
    return columnName{name, true};
  }
  if (fromColumns)
    return base::Errorf("columns maps it to %q, which is not a holding key or holdings attribute name (lower snake case)",
                        name);
  return columnName{};
}

base::Result<double> parseIndexCell(std::string_view index, std::string_view cell) {
  const std::string text = base::TrimSpace(cell);
  if (index == "tenor") {
    if (!tenorIndexLabel().Match(text))
      return base::Errorf("tenor %q must be a whole number of months or years, such as 3m or 10y", text);
    std::string label;
    for (char c : text)
      if (!base::IsASCIISpace(c)) label += c;
    QV_ASSIGN_OR_RETURN(scenarios::Tenor t, scenarios::ParseTenor(base::ToLower(label)));
    return static_cast<double>(t.Months);
  }
  base::Result<double> x = yamlx::ParseFinite(text);
  if (!x) return base::Errorf("%s %q is not a %s", index, text, yamlx::Number(x.error()));
  const double v = *x;
  if (index == "calendar_year") {
    if (v < 1 || !isWhole(v)) return base::Errorf("%s %s is not a calendar year", index, text);
  } else if (index == "projection_year") {
    if (v < 1 || !isWhole(v)) return base::Errorf("%s %s is not a projection year (1, 2, …)", index, text);
  } else if (index == "years_to_maturity" || index == "wal_at_valuation") {
    if (v < 0) return base::Errorf("%s %s is below 0", index, text);
  } else if (v < 0 || !isWhole(v)) {
    return base::Errorf("%s %s is not a whole number of years (0, 1, …)", index, text);
  }
  return v;
}

base::Error sortIndex(tableCombo& c, const rateTable& t) {
  if (!t.index2.empty()) return sortHoldingGrid(c, t);
  std::vector<size_t> order(c.at.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return c.at[a] < c.at[b]; });
  for (size_t k = 1; k < order.size(); ++k)
    if (c.at[order[k]] == c.at[order[k - 1]])
      return base::Errorf("%s: %s %v is given twice (lines %d and %d)", comboName(t, t.label(), c.cells), t.index,
                          c.at[order[k]], c.lines[order[k - 1]], c.lines[order[k]]);
  std::vector<double> at(order.size()), rates(order.size());
  std::vector<int> lines(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    at[k] = c.at[order[k]];
    rates[k] = c.rates[order[k]];
    lines[k] = c.lines[order[k]];
  }
  c.at = std::move(at);
  c.rates = std::move(rates);
  c.lines = std::move(lines);
  return {};
}

base::Error sortHoldingGrid(tableCombo& c, const rateTable& t) {
  std::vector<double> first = distinctAscending(c.at), second = distinctAscending(c.at2);
  const size_t cells = first.size() * second.size();
  if (cells > static_cast<size_t>(maxGridCells))
    return yamlx::OverLimit("table cells", cells, maxGridCells, "use fewer index values");
  const auto cellText = [&](double x, double y) { return base::Sprintf("%s %v, %s %v", t.index, x, t.index2, y); };
  // The row placed at each cell, row by row; -1 where none is.
  std::vector<int> rowAt(cells, -1);
  const size_t n = second.size();
  for (size_t r = 0; r < c.at.size(); ++r) {
    const size_t cell = positionOf(first, c.at[r]) * n + positionOf(second, c.at2[r]);
    if (rowAt[cell] >= 0)
      return base::Errorf("%s: %s is given twice (lines %d and %d)", comboName(t, t.label(), c.cells),
                          cellText(c.at[r], c.at2[r]), c.lines[static_cast<size_t>(rowAt[cell])], c.lines[r]);
    rowAt[cell] = static_cast<int>(r);
  }
  std::vector<double> values(cells);
  for (size_t cell = 0; cell < cells; ++cell) {
    if (rowAt[cell] < 0)
      return base::Errorf("%s: no row for %s: the index columns must form a full grid (every %s with every %s)",
                          comboName(t, t.label(), c.cells), cellText(first[cell / n], second[cell % n]), t.index,
                          t.index2);
    values[cell] = c.rates[static_cast<size_t>(rowAt[cell])];
  }
  c.at = std::move(first);
  c.at2 = std::move(second);
  c.rates = std::move(values);
  return {};
}

void noteFirstHoldingValue(rateTable& t, const tableCombo& c) {
  const auto note = [&](size_t axis, const std::string& index, const std::vector<double>& values) {
    if (index.empty() || values.empty()) return;
    const double lowest = *std::min_element(values.begin(), values.end());
    if (t.firstValue.size() <= axis)
      t.firstValue.push_back(TableFirstIndex{.Index = base::ReplaceAll(index, "_", " "), .Value = lowest});
    else
      t.firstValue[axis].Value = std::min(t.firstValue[axis].Value, lowest);
  };
  note(0, t.index, c.at);
  note(1, t.index2, c.at2);
}

base::Result<loadedCombos> readHoldingCombos(const pendingTable& p, std::string_view base) {
  auto rt = std::make_shared<rateTable>();
  rt->key = p.key;
  rt->file = p.file.File;
  rt->holdings = true;
  rt->scalar = true;
  rt->unbounded = true;
  rt->valueColumn = p.valueColumn.empty() ? "value" : p.valueColumn;
  rt->units = p.units;
  rt->ops = p.ops;
  rt->between = p.file.Between;
  rt->pastColumn = p.file.PastColumn;
  rt->pastRow = p.file.PastRow;
  QV_ASSIGN_OR_RETURN(std::string data, readTableFile(p, base));
  base::Result<tableRecords> rows = rt->readRows(data);
  if (!rows) return tableError(*rt, rows.error());
  QV_ASSIGN_OR_RETURN(std::vector<tableCombo> combos, tableCombos(*rt, p.file.Columns, rows->records, rows->lines));
  const std::string label = rt->label();
  rt->interp = rt->between == "interpolate";
  if (!p.indexes.empty()) {
    for (const std::string* index : {&rt->index, &rt->index2}) {
      if (index->empty() || std::find(p.indexes.begin(), p.indexes.end(), *index) != p.indexes.end()) continue;
      return base::Errorf("%s: column %s: this input does not read a table by %s; it reads %s", label, *index,
                          base::ReplaceAll(*index, "_", " "), indexWords(p.indexes));
    }
  }
  const auto interpolates = [](const std::string& ix) { return ix == "years_to_maturity" || ix == "tenor"; };
  if (rt->interp && !interpolates(rt->index) && !interpolates(rt->index2))
    return base::Errorf("%s: between: interpolate reads between the rows of a years_to_maturity or tenor table", label);
  if (p.indexes.empty() && !rt->index.empty())
    for (const tableCombo& c : combos) noteFirstHoldingValue(*rt, c);
  return loadedCombos{std::move(rt), std::move(combos), {}};
}

base::Result<HoldingRules<double>> loadHoldingValues(std::string_view path, const std::string& key,
                                                     const std::string& valueColumn, const std::string& units,
                                                     const std::vector<std::string>& indexes) {
  HoldingRules<double> h;
  h.V.name = key;
  h.V.path = key;
  h.V.holdings = true;
  pendingTable p;
  p.key = key;
  p.file.File = std::string(path);
  p.valueColumn = valueColumn;
  p.units = units;
  p.indexes = indexes;
  QV_TRY(h.V.loadHoldingTable(p, ""));
  return h;
}

}  // namespace quorvelin::assumptions
