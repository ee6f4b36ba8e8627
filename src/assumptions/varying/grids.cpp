#include "assumptions/varying/grids.h"

#include <algorithm>

#include "assumptions/varying/ratetable.h"
#include "base/format.h"
#include "base/mathx.h"
#include "base/strings.h"
#include "yamlx/limits.h"

namespace quorvelin::assumptions {

namespace {

// The combination in messages: the table's label and, with key columns, its cells.
std::string gridComboName(const rateTable& t, const tableCombo& c) {
  if (t.cols.empty()) return t.label();
  return t.label() + " (" + t.comboText(c.cells) + ")";
}

uint8_t kindCode(const tableAxis& a) {
  uint8_t code = 0;
  axisKind(a.kind, code);
  return code;
}

int axisAt(const std::vector<tableAxis>& axes, std::string_view kind) {
  for (size_t i = 0; i < axes.size(); ++i)
    if (axes[i].kind == kind) return static_cast<int>(i);
  return -1;
}

}  // namespace

int64_t clockOrigin(uint8_t kind, const Policy& p) {
  switch (kind) {
    case kindCalendarYear: return p.Clock.Start - p.Clock.Duration;
    case kindProjectionYear: return 12 - p.Clock.Duration;
    case kindAttainedAge: return 12 * static_cast<int64_t>(p.IssueAge);
    case kindPostLevelYear: return 12 - p.LevelMonths;
    default: return 12;
  }
}

size_t anniversaryView(uint8_t kind, int f, size_t n, int64_t from, const Policy& p) {
  const int64_t c = clockOrigin(kind, p);
  const int64_t pos = base::FloorDiv(c, 12) + (from + base::FloorMod(c, 12)) / 12 - f + yearlyValues;
  return static_cast<size_t>(std::clamp<int64_t>(pos, 0, static_cast<int64_t>(n) - 1));
}

NumberViews::NumberViews(const std::vector<std::vector<double>>& lists) {
  std::vector<double> numbers;
  std::vector<std::pair<uint32_t, uint32_t>> at;
  at.reserve(lists.size());
  for (const std::vector<double>& l : lists) {
    at.emplace_back(static_cast<uint32_t>(numbers.size()), static_cast<uint32_t>(l.size()));
    numbers.insert(numbers.end(), l.begin(), l.end());
  }
  *this = NumberViews(std::move(numbers), std::move(at));
}

NumberViews::NumberViews(std::vector<double> numbers, std::vector<std::pair<uint32_t, uint32_t>> at)
    : at_(std::move(at)) {
  for (const auto& [off, len] : at_)
    if (size_t{off} + len > numbers.size()) throw base::InternalError("a number view runs past its numbers");
  if (!at_.empty()) numbers_ = std::make_shared<const std::vector<double>>(std::move(numbers));
}

std::span<const double> NumberViews::window(size_t i) const {
  const auto [off, len] = at_.at(i);
  return std::span<const double>(*numbers_).subspan(off, len);
}

NumberViews anniversaryViews(const std::vector<double>& list) {
  if (list.empty()) return {};
  const int64_t n = static_cast<int64_t>(list.size());
  // Position i holds the value for index value f + i − 151, held to the list.
  std::vector<double> padded(static_cast<size_t>(n + 2 * yearlyValues - 1));
  for (int64_t i = 0; i < static_cast<int64_t>(padded.size()); ++i)
    padded[static_cast<size_t>(i)] = list[static_cast<size_t>(std::clamp<int64_t>(i - yearlyValues, 0, n - 1))];
  std::vector<std::pair<uint32_t, uint32_t>> at;
  at.reserve(static_cast<size_t>(n + yearlyValues));
  for (int64_t j = 0; j < n + yearlyValues; ++j) at.emplace_back(static_cast<uint32_t>(j), yearlyValues);
  return NumberViews(std::move(padded), std::move(at));
}

ListIndex gridIndex::listIndex(const Policy& p) const {
  ListIndex li;
  auto axis = [&](int a, int32_t& shift, int32_t& off) {
    if (kinds[a] == kindIssueAge) {
      shift = 16;
      off = p.IssueAge - first[a];
      return;
    }
    const int64_t c = clockOrigin(kinds[a], p);
    shift = static_cast<int32_t>(base::FloorMod(c, 12));
    off = static_cast<int32_t>(base::FloorDiv(c, 12) - first[a]);
  };
  axis(0, li.shift, li.off);
  axis(1, li.shift2, li.off2);
  li.cols = continueByAge ? -cols : cols;
  return li;
}

std::vector<double> gridIndex::anniversaryList(int64_t from, const Policy& p) const {
  return anniversaryList(std::span<const double>(rows.data(), rows.size()), from, p);
}

std::vector<double> gridIndex::anniversaryList(std::span<const double> held, int64_t from, const Policy& p) const {
  ListIndex li = listIndex(p);
  if (kinds[0] == kindPolicyYear && !absoluteYear) li.off -= static_cast<int32_t>(from / 12);
  if (kinds[1] == kindPolicyYear && !absoluteYear) li.off2 -= static_cast<int32_t>(from / 12);
  std::vector<double> out(yearlyValues);
  for (int y = 0; y < yearlyValues; ++y) out[static_cast<size_t>(y)] = listAtMonth(held, li, static_cast<int>(from) + 12 * y);
  return out;
}

double axisGrid::cellAt(int interp, bool on, std::span<const int> at) const {
  size_t idx[2] = {0, 0};
  double weight = 0;
  for (size_t a = 0; a < axes.size() && a < 2; ++a) {
    const std::vector<int>& w = vals[a];
    const int v = a < at.size() ? at[a] : 0;
    const int64_t notAbove = std::upper_bound(w.begin(), w.end(), v) - w.begin();
    const size_t i = static_cast<size_t>(std::max<int64_t>(notAbove - 1, 0));
    idx[a] = i;
    if (static_cast<int>(a) == interp && on && i + 1 < w.size() && w[i] < v)
      weight = static_cast<double>(v - w[i]) / static_cast<double>(w[i + 1] - w[i]);
  }
  const size_t cell = idx[0] * n2 + idx[1];
  const double x = grid.at(cell);
  if (weight <= 0) return x;
  const double y = grid.at(cell + (interp == 0 ? n2 : 1));
  return x + weight * (y - x);
}

std::string axisText(std::span<const tableAxis> axes, std::span<const int> at) {
  std::vector<std::string> parts;
  for (size_t a = 0; a < axes.size() && a < at.size(); ++a) parts.push_back(base::Sprintf("%s %d", axes[a].header, at[a]));
  return base::Join(parts, ", ");
}

base::Result<axisGrid> gridOf(const rateTable& t, const tableCombo& c) {
  axisGrid g;
  g.axes = t.axes;
  const size_t na = std::min<size_t>(g.axes.size(), 2);
  if (na == 0 || c.irows.empty()) return base::Errorf("%s: no rows on its index columns", gridComboName(t, c));
  g.vals.resize(na);
  for (size_t a = 0; a < na; ++a) {
    for (const indexedRow& r : c.irows) g.vals[a].push_back(r.at[a]);
    std::sort(g.vals[a].begin(), g.vals[a].end());
    g.vals[a].erase(std::unique(g.vals[a].begin(), g.vals[a].end()), g.vals[a].end());
  }
  g.n2 = na == 2 ? g.vals[1].size() : 1;
  g.grid.assign(g.vals[0].size() * g.n2, 0);
  g.lines.assign(g.grid.size(), 0);
  auto pos = [&](size_t a, int v) {
    return static_cast<size_t>(std::lower_bound(g.vals[a].begin(), g.vals[a].end(), v) - g.vals[a].begin());
  };
  for (const indexedRow& r : c.irows) {
    const size_t cell = pos(0, r.at[0]) * g.n2 + (na == 2 ? pos(1, r.at[1]) : 0);
    if (g.lines[cell] != 0)
      return base::Errorf("%s: %s is given twice (lines %d and %d)", gridComboName(t, c),
                          axisText(g.axes, std::span<const int>(r.at.data(), na)), g.lines[cell], r.line);
    g.grid[cell] = r.value;
    g.lines[cell] = r.line;
  }
  if (na == 2) {
    for (size_t i = 0; i < g.vals[0].size(); ++i) {
      for (size_t j = 0; j < g.n2; ++j) {
        if (g.lines[i * g.n2 + j] != 0) continue;
        const int at[2] = {g.vals[0][i], g.vals[1][j]};
        return base::Errorf("%s: no row for %s: the index columns must form a full grid (every %s with every %s)",
                            gridComboName(t, c), axisText(g.axes, at), g.axes[0].header, g.axes[1].header);
      }
    }
  }
  g.firstLine = g.lines[0];
  return g;
}

base::Error takeFirst(rateTable& t, tableCombo& c) {
  QV_ASSIGN_OR_RETURN(axisGrid g, gridOf(t, c));
  if (t.firstValue.empty()) {
    for (size_t a = 0; a < g.vals.size(); ++a)
      t.firstValue.push_back({base::ReplaceAll(g.axes[a].kind, "_", " "), static_cast<double>(g.vals[a].front())});
  } else {
    for (size_t a = 0; a < g.vals.size() && a < t.firstValue.size(); ++a)
      t.firstValue[a].Value = std::min(t.firstValue[a].Value, static_cast<double>(g.vals[a].front()));
  }
  if (t.text) {
    for (size_t k = 0; k < c.lines.size() && k < c.texts.size(); ++k) {
      if (c.lines[k] != g.firstLine) continue;
      c.texts = {c.texts[k]};
      break;
    }
  } else {
    c.rates = {g.grid.at(0)};
  }
  return {};
}

base::Result<comboForms> buildAges(const rateTable& t, tableCombo& c) {
  QV_ASSIGN_OR_RETURN(axisGrid g, gridOf(t, c));
  comboForms out;
  const std::vector<tableAxis>& axes = g.axes;
  const bool acceptsPostLevel = std::find(t.indexes.begin(), t.indexes.end(), "post_level_year") != t.indexes.end();
  int interp = axisAt(axes, "issue_age");
  if (interp < 0) interp = axisAt(axes, "attained_age");
  const bool on = t.between == "interpolate";
  auto cell = [&](int a0, int a1 = 0) {
    const int at[2] = {a0, a1};
    return g.cellAt(interp, on, at);
  };
  const std::string k0 = axes[0].kind;
  const int first0 = g.vals[0].front(), last0 = g.vals[0].back();
  if (axes.size() == 1) {
    if (k0 == "calendar_year" || k0 == "projection_year") {
      c.rates.clear();
      for (int y = 0; y <= last0 - first0; ++y) {
        const int at[1] = {first0 + y};
        c.rates.push_back(g.cellAt(-1, false, at));  // stepped: years are never interpolated
      }
      c.tkind = kindCode(axes[0]);
      c.tfirst = first0;
      if (!t.monthly) out.ages = anniversaryViews(c.rates);
      return out;
    }
    if (k0 == "issue_age") {
      std::vector<std::vector<double>> lists;
      lists.reserve(yearlyValues);
      for (int a = 0; a < yearlyValues; ++a) lists.emplace_back(yearlyValues, cell(a));
      out.ages = NumberViews(lists);
      c.tkind = kindIssueAge;
      return out;
    }
    if (k0 == "post_level_year") {
      c.rates.clear();
      for (int y = 0; y < last0; ++y) c.rates.push_back(cell(y + 1));
      return out;
    }
    if (k0 == "policy_year") {
      c.rates.clear();
      for (int j = 0; j <= last0 - first0; ++j) c.rates.push_back(cell(first0 + j));
      auto grid = std::make_shared<gridIndex>();
      grid->kinds = {kindPolicyYear, kindPolicyYear};
      grid->first = {first0, 1};
      grid->cols = 1;
      grid->rows = RepeatingVector(c.rates);
      grid->anniversary = true;
      grid->absoluteYear = true;
      out.grid = std::move(grid);
      return out;
    }
  }
  const int ageAt = axisAt(axes, "attained_age"), yearAt = axisAt(axes, "policy_year");
  if (axes.size() == 1 || (axes.size() == 2 && ageAt >= 0 && yearAt >= 0 && !acceptsPostLevel)) {
    if (axes.size() == 1) {
      // List a is the tail of the one list by age from age a.
      std::vector<double> byAge(yearlyValues);
      for (int x = 0; x < yearlyValues; ++x) byAge[static_cast<size_t>(x)] = cell(x);
      std::vector<std::pair<uint32_t, uint32_t>> at;
      at.reserve(yearlyValues);
      for (int a = 0; a < yearlyValues; ++a) at.emplace_back(a, yearlyValues - a);
      out.ages = NumberViews(std::move(byAge), std::move(at));
    } else {
      std::vector<std::vector<double>> lists;
      lists.reserve(yearlyValues);
      for (int a = 0; a < yearlyValues; ++a) {
        std::vector<double>& list = lists.emplace_back(static_cast<size_t>(yearlyValues - a));
        for (int j = 0; j < yearlyValues - a; ++j) {
          int at[2];
          at[ageAt] = a + j;
          at[yearAt] = j + 1;
          list[static_cast<size_t>(j)] = cell(at[0], at[1]);
        }
      }
      out.ages = NumberViews(lists);
    }
    c.tkind = kindPolicyYear;
    return out;
  }
  // A dense grid of two indexes.
  const int first1 = g.vals[1].front(), last1 = g.vals[1].back();
  const int64_t r = static_cast<int64_t>(last0) - first0 + 1, cols = static_cast<int64_t>(last1) - first1 + 1;
  if (maxGridCells / cols < r)
    return base::Errorf("%s: %w", gridComboName(t, c),
                        yamlx::OverLimit("table cells", r * cols, maxGridCells, "use a smaller index range"));
  c.rates.assign(static_cast<size_t>(r * cols), 0);
  for (int64_t j = 0; j < r; ++j)
    for (int64_t l = 0; l < cols; ++l)
      c.rates[static_cast<size_t>(j * cols + l)] = cell(first0 + static_cast<int>(j), first1 + static_cast<int>(l));
  auto grid = std::make_shared<gridIndex>();
  grid->kinds = {kindCode(axes[0]), kindCode(axes[1])};
  grid->first = {first0, first1};
  grid->cols = static_cast<int>(cols);
  grid->continueByAge = t.pastColumn == "continue_by_attained_age";
  if (!t.monthly) {
    grid->anniversary = true;
    grid->rows = RepeatingVector(c.rates);
    grid->absoluteYear = acceptsPostLevel;
  }
  out.grid = std::move(grid);
  return out;
}

}  // namespace quorvelin::assumptions

#include "assumptions/varying/varying.h"

namespace quorvelin::assumptions {

ListIndex ListIndexFor(const Varying<std::vector<double>>& v, const Policy& p) {
  if (!v.rules) return {};
  for (const rule<std::vector<double>>& r : *v.rules) {
    if (!r.when.matches(p)) continue;
    if (!r.ages.empty() || (r.grid && r.grid->anniversary) || (!r.grid && r.tkind == 0)) return {};
    if (r.grid) return r.grid->listIndex(p);
    const int64_t c = clockOrigin(r.tkind, p);
    ListIndex li;
    li.shift = static_cast<int32_t>(base::FloorMod(c, 12));
    li.off = static_cast<int32_t>(base::FloorDiv(c, 12) - r.tfirst);
    return li;
  }
  return {};
}

std::vector<ListRun> ListRuns(const Varying<std::vector<double>>& v) {
  std::vector<ListRun> out;
  if (!v.rules) return out;
  for (const rule<std::vector<double>>& r : *v.rules) {
    if (r.rowMiss() || (!r.from.empty() && !r.hasDefault)) continue;
    if (r.grid && !r.grid->anniversary && r.grid->cols > 0) {
      const size_t cols = static_cast<size_t>(r.grid->cols), rows = r.value.size() / cols;
      for (size_t i = 0; i < rows; ++i)
        out.push_back({std::vector<double>(r.value.begin() + i * cols, r.value.begin() + (i + 1) * cols),
                       std::string(kindWord(r.grid->kinds[1]))});
      for (size_t j = 0; j < cols; ++j) {
        ListRun run{{}, std::string(kindWord(r.grid->kinds[0]))};
        for (size_t i = 0; i < rows; ++i) run.Values.push_back(r.value[i * cols + j]);
        out.push_back(std::move(run));
      }
      continue;
    }
    out.push_back({r.value, ""});
  }
  return out;
}

}  // namespace quorvelin::assumptions
