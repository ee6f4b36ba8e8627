// Index-level scenario sets: the level of one or more equity or fund indices
// at every month of every scenario, stored as an interest-rate set is (a
// YAML layout naming a delimited data file) with `indices` in place of
// `tenors`:
//
//   file: {path: levels.csv}
//   scenario: {column: scenario}
//   time: {column: time}
//   indices:
//     - {index: SP500, column: sp500}
//     - {index: NDX, position: 4, scale: 0.001}
//
//   QV_ASSIGN_OR_RETURN(IndexLevelsPtr set, LoadIndexLevels("scenarios/levels.yaml"));
//   QV_ASSIGN_OR_RETURN(int k, set->IndexColumn("SP500"));
//   QV_ASSIGN_OR_RETURN(double r, set->TermReturn(1, 0, 12, k));   // level(12) / level(0) - 1
//
// Index names are letters, digits and _ only, compared with exact case.
// Levels are finite and above 0 after scaling. A loaded set is read-only and
// shared without locks; Shift makes a new set that shares the rows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "scenarios/scenario_file.h"

namespace quorvelin::scenarios {

// One index-level scenario.
class IndexScenario : public ScenarioRows {
 public:
  IndexScenario() = default;
  IndexScenario(const ScenarioStore& store, size_t index)
      : ScenarioRows(store, index), Number(static_cast<int>(index) + 1) {}

  // The level at month `month` (its last month's past the end) of index
  // position k. A negative month or a position outside the indices throws
  // base::InternalError: callers check them first.
  double Level(int64_t month, int k) const { return at(month, k); }

  // The scenario from month `months` on (at least its last month), sharing
  // its rows.
  IndexScenario Shifted(int64_t months) const {
    IndexScenario s = *this;
    s.dropFirst(months);
    return s;
  }

  int Number = 0;  // from 1
};

// A loaded index-level scenario set.
class IndexLevels {
 public:
  // Levels read from a scenario set's paired layout are price returns: the
  // indexed crediting applies no dividend yield to them. False as loaded.
  bool PriceReturns = false;
  std::vector<std::string> Indices;      // the index names in the layout's order
  std::vector<IndexScenario> Scenarios;  // scenario n at position n - 1
  std::string LayoutFile;                // the layout's path as given
  std::string LayoutSHA256;
  std::string DataFile;  // the layout's file.path resolved against the layout's folder
  std::string DataSHA256;

  // The position of the first index of that name (exact case), else "index
  // %s is not in %s (it has %v)".
  base::Result<int> IndexColumn(std::string_view name) const;

  // The return of index position k over `term` months from month `start` of
  // scenario `scenario` (from 1): level(min(start + term, L)) /
  // level(min(start, L)) - 1, L the scenario's last month. A scenario or
  // position outside the set, or a negative start or term, is an error.
  base::Result<double> TermReturn(int64_t scenario, int64_t start, int64_t term, int k) const;

  // The term + 1 levels from month `start` on (each month past L reading
  // L's), after the checks of TermReturn.
  base::Result<std::vector<double>> TermLevels(int64_t scenario, int64_t start, int64_t term, int k) const;

 private:
  friend base::Result<std::shared_ptr<const IndexLevels>> ParseIndexLevels(const std::string&, std::string_view);

  std::shared_ptr<const ScenarioStore> store_;  // the rows the scenarios view
};

using IndexLevelsPtr = std::shared_ptr<const IndexLevels>;

// Reads the layout at `path` and its data. A path ending in .csv or .txt is
// refused at once with a DataFileError (without an example layout).
base::Result<IndexLevelsPtr> LoadIndexLevels(const std::string& path);

// The same from layout bytes in hand (a text not yet saved).
base::Result<IndexLevelsPtr> ParseIndexLevels(const std::string& path, std::string_view raw);

// The index layout that pairs with an interest layout: ".index" before the
// extension of the path's last element (base.yaml: base.index.yaml), or
// appended when it has none.
std::string PairedIndexLayout(std::string_view interestLayout);

// The set with the first `months` months of every scenario dropped (each
// keeps at least its last month), sharing the rows. An absent set, or months
// of 0 or less, gives `set` back.
IndexLevelsPtr Shift(const IndexLevelsPtr& set, int64_t months);

namespace detail {

// An entry of the layout's indices list.
struct IndexEntry {
  std::optional<std::string> Index{};
  ColumnSpec Column{};
  std::optional<double> Scale{};

  template <class V>
  void visitFields(V&& v) {
    v("index", Index);
    v("", Column, {.inline_ = true});
    v("scale", Scale, {.blank = "1", .blankclass = "multiplicative"});
  }
};

// The layout file of an index-level scenario set.
struct IndexLayoutFile {
  TableFile Table{};
  std::vector<IndexEntry> Indices{};

  template <class V>
  void visitFields(V&& v) {
    v("", Table, {.inline_ = true});
    v("indices", Indices);
  }
};

}  // namespace detail
}  // namespace quorvelin::scenarios
