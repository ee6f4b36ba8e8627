#include "assumptions/mortality/decrement_files.h"

#include <algorithm>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/ratetable.h"
#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/standard_files.h"
#include "assumptions/varying/table_open.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/tableindex.h"
#include "assumptions/varying/yearlist.h"
#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"

namespace quorvelin::assumptions {
namespace {

constexpr std::string_view decrementIndexes[] = {"policy_year", "attained_age", "calendar_year", "projection_year",
                                                 "issue_age"};

bool wholeDecrementCell(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The wide layout of old files: columns such as age, dur1 and ultimate.
bool oldDecrementLayout(std::span<const std::string> header) {
  bool value = false, rate = false, number = false;
  for (const std::string& cell : header) {
    const std::string h = headerCell(cell);
    if (h == "age" || h == "dur1" || h == "ultimate") return true;
    value = value || h == "value";
    rate = rate || h == "rate";
    number = number || wholeDecrementCell(h);
  }
  return !value && (number || !rate);
}

// How an issue age and a policy year index a grid axis of this kind.
decrementAxis decrementAxisOf(std::string_view kind) {
  if (kind == "issue_age") return {1, 0, 0};
  if (kind == "policy_year") return {0, 1, 1};
  if (kind == "attained_age") return {1, 1, 0};
  if (kind == "calendar_year" || kind == "projection_year") return {0, 1, 0};
  return {};
}

// One block of the table from its combination's grid.
SelectUltimateTable decrementBlock(std::string_view file, const std::vector<std::string>& indexes,
                                   std::string_view pastColumn, const std::shared_ptr<const stdGrid>& grid) {
  const std::string name(file);
  const stdGrid& g = *grid;
  if (indexes.empty()) return SelectUltimateTable::fromRates(name, 0, 0, {}, std::vector<double>(121, g.cells.at(0)), false);
  if (indexes.size() == 2 && indexes[0] == "issue_age" && indexes[1] == "policy_year") {
    const int rows = std::max(g.ax[0].n, 1);
    const int m = std::max(g.ax[1].n, 1);
    std::vector<double> sel, ult;
    sel.reserve(static_cast<size_t>(rows) * static_cast<size_t>(m - 1));
    for (int i = 0; i < rows; i++) {
      const size_t at = static_cast<size_t>(i) * static_cast<size_t>(m);
      sel.insert(sel.end(), g.cells.begin() + static_cast<ptrdiff_t>(at),
                 g.cells.begin() + static_cast<ptrdiff_t>(at + static_cast<size_t>(m - 1)));
      ult.push_back(g.cells.at(at + static_cast<size_t>(m - 1)));
    }
    SelectUltimateTable t = SelectUltimateTable::fromRates(name, g.ax[0].first, m - 1, std::move(sel), std::move(ult),
                                                           pastColumn != "continue_by_attained_age");
    return t;
  }
  if (indexes.size() == 1 && indexes[0] == "attained_age")
    return SelectUltimateTable::fromRates(name, g.ax[0].first, 0, {}, g.cells, false);
  SelectUltimateTable t;
  t.SetName(name);
  t.grid = grid;
  for (size_t k = 0; k < 2; k++) {
    const std::string& kind = g.ax[k].kind;
    t.axes[k] = decrementAxisOf(kind);
    if (kind == "calendar_year" || kind == "projection_year") t.clockNeeded = true;
    if (kind == "calendar_year") t.calendarNeeded = true;
  }
  t.MinIssueAge = t.issueAges().first;
  return t;
}

}  // namespace

TableKey parseTableKey(std::span<const std::string> names, std::span<const std::string> cells) {
  TableKey k;
  for (size_t i = 0; i < names.size() && i < cells.size(); i++) {
    const std::string cell = base::TrimSpace(cells[i]);
    if (names[i] == "sex") {
      k.Sex = *ParseSex(cell);
    } else if (names[i] == "smoker" && !cell.empty()) {
      if (base::Result<SmokerStatus> s = ParseSmokerStatus(cell)) k.Smoker = *s;
    } else if (names[i] == "uw_class" && !cell.empty()) {
      if (base::Result<UWClass> c = ParseUWClass(cell)) k.UWClass = *c;
    }
  }
  return k;
}

SelectUltimateTable noDeathsTable() { return SelectUltimateTable::noDeaths(); }

base::Result<SelectUltimateTable> decrementRows(std::string_view file, std::string_view prefix,
                                                std::string_view between, std::string_view pastColumn,
                                                double largest, std::string_view pastRow,
                                                const yamlx::TableMetadata& meta,
                                                const std::vector<std::vector<std::string>>& records,
                                                std::span<const int> lines) {
  if (records.empty()) return base::Errorf("%s: need a header and at least one row", file);
  std::vector<std::string> indexes;
  for (const std::string& cell : records[0]) {
    const std::string h = headerCell(cell);
    if (std::find(std::begin(decrementIndexes), std::end(decrementIndexes), h) != std::end(decrementIndexes))
      indexes.push_back(h);
  }
  if (std::find(indexes.begin(), indexes.end(), "issue_age") != indexes.end() &&
      std::find(indexes.begin(), indexes.end(), "policy_year") != indexes.end())
    indexes = {"issue_age", "policy_year"};

  rateTable t;
  t.key = std::string(prefix);
  t.file = std::string(file);
  t.unbounded = true;
  t.indexes = indexes;
  t.between = !between.empty() ? std::string(between) : meta.Between;
  t.pastColumn = !pastColumn.empty() ? std::string(pastColumn) : meta.PastLastColumn;
  t.pastRow = !pastRow.empty() ? std::string(pastRow) : meta.PastLastRow;
  auto spec = std::make_shared<stdSpec>();
  spec->decrement = largest;
  spec->indexes = indexes;
  t.std = spec;
  QV_ASSIGN_OR_RETURN(std::vector<tableCombo> combos, tableCombos(t, {}, records, lines));

  std::vector<std::string> names;
  for (const tableCol& c : t.cols) {
    if (c.name != "sex" && c.name != "smoker" && c.name != "uw_class")
      return base::Errorf("%s: unknown key column %q (key columns are sex, smoker and uw_class)", file, c.header);
    names.push_back(c.name);
  }
  if (combos.empty()) return base::Errorf("%s: need a header and at least one row", file);
  if (names.empty()) return decrementBlock(file, indexes, t.pastColumn, combos.front().std);

  SelectUltimateTable out;
  out.SetName(std::string(file));
  auto blocks = std::make_shared<tableBlocks<SelectUltimateTable>>();
  blocks->file = std::string(file);
  blocks->keys = names;
  for (const std::string& n : names) {
    if (n == "sex") blocks->keyed.sex = true;
    if (n == "smoker") blocks->keyed.smoker = true;
    if (n == "uw_class") blocks->keyed.cls = true;
  }
  for (const tableCombo& c : combos) {
    TableKey key = parseTableKey(names, c.cells);
    if (blocks->blocks.contains(key))
      return base::Errorf("%s: %s appears twice", file, blocks->keyed.describe(key));
    SelectUltimateTable block = decrementBlock(file, indexes, t.pastColumn, c.std);
    out.SelectPeriod = std::max(out.SelectPeriod, block.SelectPeriod);
    blocks->add(std::move(key), std::move(block));
  }
  out.blocks = std::move(blocks);
  return out;
}

base::Result<SelectUltimateTable> readSelectUltimate(std::string_view file, std::string_view data,
                                                     std::string_view prefix, std::string_view units,
                                                     double largest, std::string_view between,
                                                     std::string_view pastColumn, std::string_view pastRow) {
  yamlx::TableHeader header;
  if (base::Error err = yamlx::TableMetadataReader(data, header)) return base::Errorf("%s: %w", file, err);
  if (base::Error err = header.Meta.CheckUnits(units)) return base::Errorf("%s: %w", file, err);
  QV_ASSIGN_OR_RETURN(tableRecords r, readTableBody(header.Body, header.Lines));
  if (!r.records.empty() && oldDecrementLayout(r.records[0]))
    return base::Errorf(
        "%s uses the old layout. Convert it with tools/convert_select_ultimate, which rewrites its age, duration and "
        "ultimate columns as issue_age, policy_year and rate rows",
        file);
  return decrementRows(file, prefix, between, pastColumn, largest, pastRow, header.Meta, r.records, r.lines);
}

base::Result<SelectUltimateTable> loadDecrementTable(std::string_view ref, std::string_view prefix,
                                                     std::string_view units, double largest) {
  const tableRefSplit parts = tableRefParts(ref);
  if (std::optional<double> rate = FlatRate(parts.file)) {
    std::vector<std::vector<std::string>> records{{"attained_age", "rate"}};
    std::vector<int> lines{1};
    const std::string cell = base::FormatFloat(*rate, 'g', -1);
    for (int age = 0; age <= 120; age++) {
      records.push_back({std::to_string(age), cell});
      lines.push_back(age + 2);
    }
    return decrementRows(parts.file, prefix, parts.between, parts.pastColumn, largest, parts.pastRow,
                         yamlx::TableMetadata{}, records, lines);
  }
  QV_ASSIGN_OR_RETURN(std::string data, readTable(parts.file));
  return readSelectUltimate(parts.file, data, prefix, units, largest, parts.between, parts.pastColumn,
                            parts.pastRow);
}

base::Result<SelectUltimateTable> LoadSelectUltimateCSV(std::string_view ref) {
  return loadDecrementTable(ref, "", "rate", 1);
}

base::Result<SelectUltimateTable> LoadCOITableCSV(std::string_view ref) {
  return loadDecrementTable(ref, "COI rate table", "per 1,000", 1000);
}

base::Result<SelectUltimateTable> ReadCOITableCSV(std::string_view ref, std::string_view data) {
  const tableRefSplit parts = tableRefParts(ref);
  return readSelectUltimate(parts.file, data, "COI rate table", "per 1,000", 1000, parts.between, parts.pastColumn,
                            parts.pastRow);
}

}  // namespace quorvelin::assumptions
