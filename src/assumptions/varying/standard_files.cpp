#include "assumptions/varying/standard_files.h"

#include <algorithm>
#include <cstdint>

#include "assumptions/varying/grids.h"
#include "assumptions/varying/table_open.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/varying_tables.h"
#include "assumptions/varying/yearlist.h"
#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/checks.h"
#include "yamlx/limits.h"

namespace quorvelin::assumptions {
namespace {

constexpr std::string_view stdPolicyBound[] = {"policy_year", "attained_age", "calendar_year", "projection_year",
                                               "issue_age"};

bool stdHolds(std::span<const std::string> list, std::string_view w) {
  return std::find(list.begin(), list.end(), w) != list.end();
}

uint8_t outsideOf(const stdSpec& s, std::string_view word) {
  auto it = s.outside.find(word);
  return it == s.outside.end() ? outsideHold : it->second;
}

std::string stdLabel(const stdSpec& spec, std::string_view file) { return base::TrimSpace(spec.what + " " + std::string(file)); }

// A whole number as the old layout names its duration columns.
bool wholeNumberCell(std::string_view s) {
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<AttributeUse> stdKeyedBuiltins(const rateTable& t) {
  std::vector<AttributeUse> out;
  for (const tableCol& c : t.cols)
    if (std::find(builtinRuleKeys.begin(), builtinRuleKeys.end(), c.name) != builtinRuleKeys.end())
    {
      AttributeUse u;
      u.Key = t.key;
      u.Attribute = std::string(builtinField(c.name));
      out.push_back(std::move(u));
    }
  return out;
}

std::string headerCell(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return base::ToLower(base::TrimSpace(text));
}

bool isOldLayout(std::span<const std::string> header) {
  bool rate = false;
  for (const std::string& cell : header) {
    const std::string h = headerCell(cell);
    if (!h.empty() && wholeNumberCell(h)) return true;
    if (h == "rate") rate = true;
  }
  return !rate;
}

std::string oldLayout(std::span<const std::string> indexes, bool oneIndex) {
  const std::vector<std::string> list(indexes.begin(), indexes.end());
  if (oneIndex) return base::Join(list, " or ") + ", and rate";
  return base::Join(list, ", ") + " and rate";
}

base::Result<std::shared_ptr<const stdGrid>> buildStd(const rateTable& t, const tableCombo& block,
                                                      std::span<const tableAxis> axes) {
  const stdSpec& spec = *t.std;
  auto g = std::make_shared<stdGrid>();
  g->name = t.file;
  g->pastRowHold = t.pastRow == "hold";
  g->pastColumnHold = t.pastColumn == "hold";
  std::string label = t.label();
  if (!t.cols.empty()) label += " (" + t.comboText(block.cells) + ")";

  if (spec.oneIndex && !spec.policyIndexes && axes.size() != 1)
    return base::Errorf("%s: give one index column, %s", t.label(), base::Join(spec.indexes, " or "));
  if (axes.empty()) {
    if (block.lines.size() > 1)
      return base::Errorf("%s: given twice (lines %d and %d)", label, block.lines[0], block.lines[1]);
    for (size_t k = 0; k < spec.indexes.size() && k < 2; k++)
      g->ax[k] = stdAxis{spec.indexes[k], 0, 0, outsideOf(spec, spec.indexes[k])};
    g->cells = {block.rates.at(0)};
    return std::shared_ptr<const stdGrid>(std::move(g));
  }
  QV_ASSIGN_OR_RETURN(axisGrid laid, gridOf(t, block));

  bool native = spec.indexes.size() >= axes.size() && (axes.size() == 1 || !spec.oneIndex);
  for (const tableAxis& a : axes)
    if (!stdHolds(spec.indexes, a.kind)) native = false;
  g->alternative = !native;
  std::vector<std::string> words;
  if (native) words = spec.indexes;
  else
    for (const tableAxis& a : axes) words.push_back(a.kind);

  std::array<int, 2> fromColumn{-1, -1};  // the file column each grid axis came from
  int interpCol = -1;
  for (size_t k = 0; k < words.size(); k++) {
    const size_t pos = native && spec.oneIndex ? 0 : k;
    if (pos > 1) break;
    const std::string& word = words[k];
    const auto col = std::find_if(axes.begin(), axes.end(), [&](const tableAxis& a) { return a.kind == word; });
    if (col != axes.end()) {
      const size_t c = static_cast<size_t>(col - axes.begin());
      const std::vector<int>& v = laid.vals[c];
      const int first = word == "policy_year" ? 1 : v.front();
      g->ax[pos] = stdAxis{word, first, v.back() - first + 1, outsideOf(spec, word)};
      fromColumn[pos] = static_cast<int>(c);
      if (std::find(interpolatedIndexes().begin(), interpolatedIndexes().end(), word) != interpolatedIndexes().end())
        interpCol = static_cast<int>(c);
    } else if (!spec.oneIndex) {
      g->ax[pos] = stdAxis{word, 0, 0, outsideOf(spec, word)};
    }
  }

  const int64_t rows = std::max(g->ax[0].n, 1), cols = std::max(g->ax[1].n, 1);
  if (rows * cols > maxGridCells)
    return yamlx::OverLimit("table cells", rows * cols, maxGridCells, "use a smaller index range");
  const bool interpolate = t.between == "interpolate";
  std::vector<int> at(laid.vals.size());
  for (size_t c = 0; c < at.size(); c++) at[c] = laid.vals[c].front();
  g->cells.reserve(static_cast<size_t>(rows * cols));
  for (int64_t i = 0; i < rows; i++)
    for (int64_t j = 0; j < cols; j++) {
      if (fromColumn[0] >= 0) at[static_cast<size_t>(fromColumn[0])] = g->ax[0].first + static_cast<int>(i);
      if (fromColumn[1] >= 0) at[static_cast<size_t>(fromColumn[1])] = g->ax[1].first + static_cast<int>(j);
      g->cells.push_back(laid.cellAt(interpCol, interpolate, at));
    }
  if (t.pastColumn == "continue_by_attained_age" && g->ax[0].kind == "issue_age" && g->ax[1].kind == "policy_year") {
    g->continueByAge = true;
    g->alternative = true;
  }
  return std::shared_ptr<const stdGrid>(std::move(g));
}

base::Result<stdTable> parseStandardBetween(std::string_view file, std::string_view data, const stdSpec& spec,
                                            std::string_view between, std::string_view pastColumn,
                                            std::string_view pastRow) {
  const std::string label = stdLabel(spec, file);
  auto t = std::make_shared<rateTable>();
  t->key = spec.what;
  t->file = std::string(file);
  t->unbounded = true;
  t->indexes = spec.indexes;
  if (spec.policyIndexes)
    for (std::string_view w : stdPolicyBound)
      if (!stdHolds(t->indexes, w)) t->indexes.emplace_back(w);
  t->between = std::string(between);
  t->pastColumn = std::string(pastColumn);
  t->pastRow = std::string(pastRow);
  t->units = spec.units;
  t->std = std::make_shared<const stdSpec>(spec);

  base::Result<tableRecords> rows = t->readRows(data);
  if (!rows) return base::Errorf("%s: %w", label, rows.error());
  if (!rows->records.empty() && isOldLayout(rows->records[0]))
    return base::Errorf("%s uses the old layout: give its rows as %s columns (any key columns, such as sex, first)",
                        label, oldLayout(spec.indexes, spec.oneIndex));
  QV_ASSIGN_OR_RETURN(std::vector<tableCombo> combos, tableCombos(*t, {}, rows->records, rows->lines));

  std::vector<base::Error> errs;
  if (spec.sexOnly)
    for (const tableCol& c : t->cols)
      if (c.name != "sex")
        errs.push_back(base::Errorf(
            "%s: column %s: this table varies by sex only (vary the input itself by other fields)", label, c.header));
  stdTable out;
  for (const tableCombo& c : combos) {
    if (c.irows.empty()) {
      for (size_t i = 0; i < c.rates.size(); i++)
        if (base::Error err = spec.check(label, base::Sprintf(" line %d", c.lines.at(i)), c.rates[i]))
          errs.push_back(err);
    } else {
      for (const indexedRow& r : c.irows)
        if (base::Error err = spec.check(label, base::Sprintf(" line %d", r.line), r.value)) errs.push_back(err);
    }
    base::Result<match> when = tableMatch(*t, c);
    if (!when) {
      errs.push_back(when.error());
      continue;
    }
    out.whens.push_back(std::move(*when));
    out.grids.push_back(c.std);
  }
  if (!errs.empty()) return base::Join(capErrors(std::move(errs)));
  out.tab = std::move(t);
  return out;
}

base::Result<stdTable> readStandard(std::string_view ref, const stdSpec& spec) {
  const tableRefSplit parts = tableRefParts(ref);
  const std::string label = stdLabel(spec, parts.file);
  if (std::optional<double> rate = FlatRate(parts.file)) {
    if (!spec.flat) return base::Errorf("%s: give a table file", label);
    if (parts.between == "interpolate" || base::ToLower(base::TrimSpace(parts.pastColumn)) == "continue_by_attained_age")
      return base::Errorf("%s: a flat rate has no rows for the selected table rule", label);
    QV_TRY(spec.check(label, "", *rate));
    auto g = std::make_shared<stdGrid>();
    g->name = parts.file;
    for (size_t k = 0; k < spec.indexes.size() && k < 2; k++) {
      const std::string& word = spec.indexes[k];
      g->ax[k] = stdAxis{word, 0, 0, outsideOf(spec, word)};
      if (auto r = spec.flat->find(word); r != spec.flat->end()) {
        g->ax[k].first = r->second.first;
        g->ax[k].n = r->second.second - r->second.first + 1;
      }
    }
    g->cells.assign(static_cast<size_t>(std::max(g->ax[0].n, 1)) * static_cast<size_t>(std::max(g->ax[1].n, 1)),
                    *rate);
    auto t = std::make_shared<rateTable>();
    t->key = spec.what;
    t->file = parts.file;
    t->std = std::make_shared<const stdSpec>(spec);
    stdTable out;
    out.tab = std::move(t);
    out.whens.push_back(match{});
    out.grids.push_back(std::move(g));
    return out;
  }
  QV_ASSIGN_OR_RETURN(std::string data, readTable(parts.file));
  return parseStandardBetween(parts.file, data, spec, parts.between, parts.pastColumn, parts.pastRow);
}

base::Result<RateTable> LoadStandardTable(std::string_view key, std::string_view path, std::string_view between) {
  QV_ASSIGN_OR_RETURN(std::string word, checkBetween(key, between));
  const standardInputRow* row = standardInputRowOf(key);
  if (row == nullptr) return base::Errorf("%s does not read a standard table", key);
  std::string ref(splitTableRef(path).first);
  if (!word.empty()) ref += '\0' + word;
  base::Error first;
  for (const stdSpec* spec : row->specs) {
    base::Result<stdTable> t = readStandard(ref, *spec);
    if (!t) {
      if (!first) first = t.error();
      continue;
    }
    auto k = std::make_shared<stdKeyed<std::shared_ptr<const stdGrid>>>();
    k->tab = t->tab;
    k->whens = std::move(t->whens);
    k->vals = std::move(t->grids);
    return RateTable{std::move(k)};
  }
  return first;
}

}  // namespace quorvelin::assumptions
