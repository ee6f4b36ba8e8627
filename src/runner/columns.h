// The column framework of the run's tables: a writer's own columns are
// followed by column groups that the product features add, each a column
// function built once per file.
//
// A column function is called with a row number: 0 asks for the names, n for
// the cells of the n-th data row, which it appends to the row being written.
// An empty function is "none": its group adds no columns.
//
//   colFunc f = joinCols({avColumns(outDetail, ctx), featureCols(outDetail, ctx)});
//   fiaCSV w(writer, f);
//   row.clear(); row.add("month"); ...; QV_TRY(w.Write(row));   // the header
//   for (t...) { row.clear(); ...own cells...; QV_TRY(w.Write(row)); }
//
// Group order is fixed when a builder runs: the group keys in byte order,
// the total key (NUL then "total") last; a builder computes its names and
// the groups it reads then, so a row call only formats numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/csv.h"
#include "base/date.h"
#include "engine/aggregate.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {
struct Summary;
}

namespace quorvelin::runner {

using engine::Aggregate;
using projection::CashFlows;
using projection::MonthVector;

// The cells of the record being written. Cells are reused from row to row,
// so a cell's text keeps its storage and a row allocates nothing once the
// first rows are written.
class rowCells {
 public:
  void clear() { n_ = 0; }
  size_t size() const { return n_; }
  std::span<const std::string> cells() const { return {cells_.data(), n_}; }
  const std::string& operator[](size_t i) const { return cells_.at(i); }

  // A new empty cell at the end, to be filled in place.
  std::string& next();
  void add(std::string_view s) { next().assign(s); }
  // `fixed(x, decimals)`.
  void addFixed(double x, int decimals);
  void addInt(int64_t v);
  void addDate(base::Date d);
  void addZeros(size_t k, int decimals);

 private:
  std::vector<std::string> cells_;
  size_t n_ = 0;
};

// Entry t of a monthly list; 0 past its end, so a list a record never
// filled prints zeros instead of reading outside it.
inline double at(const MonthVector& v, size_t t) { return t < v.size() ? v[t] : 0; }

// The record an optional holds, or none.
template <class T>
const T* optPtr(const std::optional<T>& o) {
  return o ? &*o : nullptr;
}

using colFunc = std::function<void(int64_t n, rowCells& out)>;

enum class outTable {
  outCashFlows = 0,  // "aggregate_cashflows.csv": a row per group and month
  outSummary = 1,    // "aggregate_summary.csv": a row per group
  outPolicy = 2,     // "policy_summary.csv": a row per policy
  outDetail = 3,     // a record's cash-flow file: a row per month
};
using enum outTable;

// The switches of a line's policy summary whose columns are optional.
struct policyLine {
  bool fia = false;
  bool sg = false;
  bool prem = false;
  bool nb = false;
  bool cb = false;
  bool mi = false;
};

using engine::groupLabel;
using engine::TotalKey;

// One group of the results in file order.
struct outGroup {
  std::string key;
  const Aggregate* agg = nullptr;  // none when the results hold no such group
};

// What a builder reads; each writer fills the fields of its table kind.
struct outCtx {
  std::span<const outGroup> res;  // the groups in group order, the total last
  int64_t months = 0;
  base::Date valuation{};
  policyLine policy{};
  const engine::Summary* const* cur = nullptr;  // the writer's current-summary slot
  const CashFlows* flows = nullptr;
};

// The groups ordered as the files show them: the keys in byte order, the
// total key last even when no aggregate holds it.
std::vector<outGroup> orderGroups(std::vector<outGroup> groups);
// The groups of a run's results in that order.
std::vector<outGroup> groupsOf(const engine::RunResult& res);

colFunc joinCols(std::vector<colFunc> cols);

// Row 0 the names; row n group (n-1) div months, month (n-1) mod months.
colFunc perMonth(std::span<const outGroup> res, int64_t months, std::vector<std::string> names,
                 std::function<void(const outGroup&, size_t t, rowCells&)> row);
// Row 0 the names; row n the n-th group.
colFunc perGroup(std::span<const outGroup> res, std::vector<std::string> names,
                 std::function<void(const outGroup&, rowCells&)> row);
colFunc groupCols(std::span<const outGroup> res, std::vector<std::string> names,
                  std::function<void(std::string_view key, rowCells&)> row);
// None when `on` is false; otherwise row n prints the summary in the slot.
colFunc policyCols(bool on, const engine::Summary* const* cur, std::vector<std::string> names,
                   std::function<void(const engine::Summary&, rowCells&)> row);

// Row 0 the names; row n month n - 1 of the record's feature record.
template <class T>
colFunc detail(const T& f, std::vector<std::string> names, std::function<void(const T&, size_t, rowCells&)> row) {
  return [&f, names = std::move(names), row = std::move(row)](int64_t n, rowCells& out) {
    if (n == 0) {
      for (const auto& s : names) out.add(s);
      return;
    }
    row(f, static_cast<size_t>(n - 1), out);
  };
}

// The feature's group record, or none.
template <class T>
using pickFunc = std::function<const T*(const Aggregate&)>;

template <class T>
bool anyPicked(std::span<const outGroup> res, const pickFunc<T>& pick) {
  for (const outGroup& g : res) {
    if (g.agg != nullptr && pick(*g.agg) != nullptr) return true;
  }
  return false;
}

// None when no group has the record; groups without it print zeros.
template <class T>
colFunc aggMonthly(std::span<const outGroup> res, int64_t months, pickFunc<T> pick, std::vector<std::string> names,
                   std::function<void(const T&, size_t, rowCells&)> row) {
  if (!anyPicked(res, pick)) return {};
  const size_t width = names.size();
  return perMonth(res, months, std::move(names),
                  [pick = std::move(pick), row = std::move(row), width](const outGroup& g, size_t t, rowCells& out) {
                    const T* r = g.agg != nullptr ? pick(*g.agg) : nullptr;
                    if (r == nullptr) {
                      out.addZeros(width, 6);
                    } else {
                      row(*r, t, out);
                    }
                  });
}

template <class T>
colFunc aggSummary(std::span<const outGroup> res, pickFunc<T> pick, std::vector<std::string> names,
                   std::function<void(const T&, rowCells&)> row) {
  if (!anyPicked(res, pick)) return {};
  const size_t width = names.size();
  return perGroup(res, std::move(names),
                  [pick = std::move(pick), row = std::move(row), width](const outGroup& g, rowCells& out) {
                    const T* r = g.agg != nullptr ? pick(*g.agg) : nullptr;
                    if (r == nullptr) {
                      out.addZeros(width, 6);
                    } else {
                      row(*r, out);
                    }
                  });
}

// A named monthly list of record type T.
template <class T>
struct listCol {
  const char* name;
  MonthVector T::*list;
};

template <class T>
std::vector<std::string> namesOf(std::span<const listCol<T>> cols) {
  std::vector<std::string> names;
  names.reserve(cols.size());
  for (const auto& c : cols) names.emplace_back(c.name);
  return names;
}

// A row function printing month t of each list with `decimals`.
template <class T>
std::function<void(const T&, size_t, rowCells&)> printLists(std::span<const listCol<T>> cols, int decimals) {
  return [cols, decimals](const T& r, size_t t, rowCells& out) {
    for (const auto& c : cols) out.addFixed(at(r.*(c.list), t), decimals);
  };
}

// The usual shape of a family over a record type: its lists by group and
// month in the aggregate cash flows, and month by month in a record's file.
template <class T>
colFunc monthlyLists(std::span<const outGroup> res, int64_t months, pickFunc<T> pick, std::span<const listCol<T>> cols) {
  return aggMonthly<T>(res, months, std::move(pick), namesOf(cols), printLists(cols, 6));
}
template <class T>
colFunc detailLists(const T* f, std::span<const listCol<T>> cols) {
  if (f == nullptr) return {};
  return detail<T>(*f, namesOf(cols), printLists(cols, 10));
}

// One entry of the feature table.
struct featureOutput {
  const char* name;  // a label; no file shows it
  colFunc (*cols)(outTable, const outCtx&);
};
// The features in the one order every file shows their columns.
const std::vector<featureOutput>& featureOutputs();
// Every feature's builder in table order, joined.
colFunc featureCols(outTable kind, const outCtx& ctx);

// The record writer of the run's tables: each record written gets the cells
// of the next row of `cols` appended (the header gets row 0).
class fiaCSV {
 public:
  fiaCSV(base::csv::Writer& w, colFunc cols) : w_(w), cols_(std::move(cols)) {}
  [[nodiscard]] base::Error Write(rowCells& record);
  int64_t written() const { return n_; }

 private:
  base::csv::Writer& w_;
  colFunc cols_;
  int64_t n_ = 0;
};

}  // namespace quorvelin::runner
