#include "assumptions/varying/standard_grid.h"

#include <algorithm>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/tableindex.h"
#include "base/format.h"
#include "base/mathx.h"
#include "base/strings.h"

namespace quorvelin::assumptions {
namespace {

// Where index value v falls on an axis: the position held within the axis,
// and whether v lies inside it. An axis without values holds every v at 0.
struct gridPlace {
  int64_t at = 0;
  bool inside = true;
};

gridPlace placeOn(const stdAxis& a, int64_t v) {
  if (a.n <= 0) return {};
  const int64_t d = v - a.first;
  return {std::clamp<int64_t>(d, 0, a.n - 1), d >= 0 && d < a.n};
}

}  // namespace

stdLookup stdGrid::at(int64_t x, int64_t y) const {
  const stdAxis& r = ax[0];
  const stdAxis& c = ax[1];
  const int64_t cols = c.n > 0 ? c.n : 1;
  if (continueByAge && y > c.last()) {
    // The row of the issue age that reaches the same attained age in the
    // table's last policy year; no outside rule applies.
    const int64_t row = std::clamp<int64_t>(x + y - cols - c.first - r.first + 1, 0, r.n > 0 ? r.n - 1 : 0);
    return {cells[static_cast<size_t>(row * cols + cols - 1)], -1};
  }
  const gridPlace i = placeOn(r, x);
  if (!i.inside && !(pastRowHold && x > r.last())) {
    if (r.rule == outsideStop) return {0, 0};
    if (r.rule == outsideZero) return {0, -1};
  }
  const gridPlace j = placeOn(c, y);
  if (!j.inside && !(pastColumnHold && y > c.last())) {
    if (c.rule == outsideStop) return {0, 1};
    if (c.rule == outsideZero) return {0, -1};
  }
  return {cells[static_cast<size_t>(i.at * cols + j.at)], -1};
}

bool stdGrid::row(int64_t x, std::span<const double>& out) const {
  const stdAxis& r = ax[0];
  const gridPlace i = placeOn(r, x);
  if (!i.inside && !(pastRowHold && x > r.last()) && r.rule != outsideHold) return false;
  const size_t cols = static_cast<size_t>(ax[1].n > 0 ? ax[1].n : 1);
  out = std::span<const double>(cells).subspan(static_cast<size_t>(i.at) * cols, cols);
  return true;
}

base::Error stdGrid::outsideErr(std::string_view table, int axis, int64_t v) const {
  const stdAxis& a = ax.at(static_cast<size_t>(axis));
  return base::Errorf("%s %s has no %s %d (it has %s)", table, name, base::ReplaceAll(a.kind, "_", " "), v,
                      base::Sprintf("%d to %d", a.first, a.last()));
}

stdAnnualAxis annualAxis(std::string_view kind, int maturityAge, const Policy& p) {
  const int64_t age = p.IssueAge;
  if (kind == "years_waited") return {0, 1};
  if (kind == "years_to_maturity") return {int64_t{maturityAge} - age, -1};
  uint8_t code = 0;
  if (!axisKind(kind, code)) return {1, 1};
  switch (code) {
    case kindIssueAge: return {age, 0};
    case kindCalendarYear: return {base::FloorDiv(p.Clock.Start - p.Clock.Duration, 12), 1};
    case kindProjectionYear: return {base::FloorDiv(12 - p.Clock.Duration, 12), 1};
    case kindAttainedAge: return {age, 1};
    case kindPostLevelYear: return {base::FloorDiv(12 - p.LevelMonths, 12), 1};
    default: return {1, 1};
  }
}

stdAnnual bindAnnual(std::shared_ptr<const stdGrid> grid, int maturityAge, const Policy& p) {
  stdAnnual a;
  a.row = annualAxis(grid->ax[0].kind, maturityAge, p);
  a.column = annualAxis(grid->ax[1].kind, maturityAge, p);
  a.grid = std::move(grid);
  return a;
}

base::Result<double> stdAnnual::rate(std::string_view table, int64_t y) const {
  const int64_t x = row.first + row.step * (y - 1);
  const int64_t z = column.first + column.step * (y - 1);
  const stdLookup c = grid->at(x, z);
  if (c.outside == 0) return grid->outsideErr(table, 0, x);
  if (c.outside == 1) return grid->outsideErr(table, 1, z);
  return c.value;
}

}  // namespace quorvelin::assumptions
