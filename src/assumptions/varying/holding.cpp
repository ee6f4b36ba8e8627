#include "assumptions/varying/holding.h"

#include <algorithm>
#include <cstddef>

#include "assumptions/varying/ratetable.h"
#include "base/format.h"

namespace quorvelin::assumptions {

std::string_view Holding::Attr(const std::string& name) const { return attrText(Attrs.get(), name); }

std::string_view Holding::Field(const std::string& key) const {
  if (key == "kind") return Kind;
  if (key == "rating") return Rating;
  if (key == "sector") return Sector;
  if (key == "portfolio") return Portfolio;
  if (key == "statement_schedule") return StatementSchedule;
  return Attr(key);
}

std::string Holding::Label() const {
  if (!File.empty()) return base::Sprintf("holding %s (%s)", ID, File);
  return "holding " + ID;
}

std::string Holding::String() const {
  std::string s = base::Sprintf("%s: kind %q, rating %q, sector %q, portfolio %q", Label(), Kind, Rating, Sector,
                                Portfolio);
  if (!StatementSchedule.empty()) s += base::Sprintf(", statement_schedule %q", StatementSchedule);
  appendAttrTexts(s, Attrs.get());
  return s;
}

}  // namespace quorvelin::assumptions

namespace quorvelin::assumptions {

namespace {

// The bounds of p on an ascending list: (0, 0) below the first entry; the
// two entries around p when interpolating inside the list; else the last
// entry at or below p twice.
inline void scheduleBounds(const std::vector<double>& xs, double p, bool interpolate, size_t& lo, size_t& hi) {
  const size_t i = static_cast<size_t>(std::upper_bound(xs.begin(), xs.end(), p) - xs.begin());
  if (i == 0) {
    lo = hi = 0;
  } else if (interpolate && i < xs.size()) {
    lo = i - 1;
    hi = i;
  } else {
    lo = hi = i - 1;
  }
}

inline bool interpolatedAxis(const std::string& index) { return index == "years_to_maturity" || index == "tenor"; }

}  // namespace

double IndexSchedule::ValueAt(double x, double y) const {
  if (At.empty() || Values.empty()) return 0;
  size_t i = 0, j = 0;
  if (SecondIndex.empty()) {
    scheduleBounds(At, x, Interpolate, i, j);
    const double vi = Values.at(i);
    if (i == j) return vi;
    return vi + (x - At[i]) * (Values.at(j) - vi) / (At[j] - At[i]);
  }
  const size_t n = SecondAt.size();
  if (n == 0) return 0;
  scheduleBounds(At, x, Interpolate && interpolatedAxis(Index), i, j);
  size_t lo = 0, hi = 0;
  scheduleBounds(SecondAt, y, Interpolate && interpolatedAxis(SecondIndex), lo, hi);
  const auto along = [&](size_t row) {
    const double a = Values.at(row * n + lo);
    if (lo == hi) return a;
    return a + (Values.at(row * n + hi) - a) * (y - SecondAt[lo]) / (SecondAt[hi] - SecondAt[lo]);
  };
  const double a = along(i);
  if (i == j) return a;
  const double b = along(j);
  return a + (b - a) * (x - At[i]) / (At[j] - At[i]);
}

void HoldingMisses::add(const rateTable& table, const Holding& h) {
  size_t at = 0;
  while (at < tables_.size() && tables_[at] != &table) ++at;
  if (at == tables_.size()) {
    tables_.push_back(&table);
    tally_.emplace_back();
  }
  std::string combo;
  for (const tableCol& col : table.cols) {
    std::string_view value = h.Field(col.name);
    if (!combo.empty()) combo += ", ";
    combo += col.name;
    combo += ' ';
    combo += value.empty() ? std::string_view("(blank)") : value;
  }
  tally_[at].add(combo, h.ID);
}

std::vector<std::string> HoldingMisses::Notes() const {
  std::vector<std::string> out;
  out.reserve(tables_.size());
  for (size_t i = 0; i < tables_.size(); ++i) out.push_back(tally_[i].note(tables_[i]->file, "holding", "holdings"));
  return out;
}

std::vector<HoldingTableMiss> HoldingMisses::Summary() const {
  std::vector<HoldingTableMiss> out;
  for (size_t i = 0; i < tables_.size(); ++i) {
    const tableMiss& m = tally_[i];
    HoldingTableMiss s{.Key = tables_[i]->key, .File = tables_[i]->file, .Missing = m.records, .Combos = {}};
    for (const std::string& c : m.combos) {
      const std::vector<std::string>& ids = m.ids.at(c);
      s.Combos.push_back(TableMissCombo{
          .Combo = c, .Records = m.counts.at(c),
          .IDs = std::vector<std::string>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(ids.size(), 3)))});
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace quorvelin::assumptions
