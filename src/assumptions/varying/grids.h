// Tables read through index columns: a combination's rows on a grid, the
// forms resolution reads (the first value, lists by age or year, a dense
// grid), and their reading for one policy.
//
// Every index kind advances once a year on its own anniversaries, from the
// policy's clock origin c in months (clockOrigin): at policy month k its
// index value is floor((c + k) / 12), so a calendar-year table read for a
// policy issued in 2026 at month 0 reads 2026, and an attained-age table
// reads the issue age plus the completed years.
//
//   // a calendar-year table starting at 2030, read at issue for a 2026 issue
//   anniversaryView(kindCalendarYear, 2030, views, 0, p)   // 147: 2026..2029 read 2030
//
// Yearly lists hold 151 values (positions 0 to 150): the first is for the
// age or year at which the list starts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/tableindex.h"
#include "assumptions/varying/yearlist.h"
#include "base/error.h"

namespace quorvelin::assumptions {

struct rateTable;
struct tableCombo;

// The values of every yearly list.
inline constexpr int yearlyValues = 151;
// The most cells a dense grid of two indexes holds.
inline constexpr int64_t maxGridCells = 1000000;

// A combination's values on a grid of one or two indexes, kept in its rule.
struct gridIndex {
  std::array<uint8_t, 2> kinds{};  // the index kinds of the rows and the columns
  std::array<int, 2> first{};      // the first index value of the rows and of the columns
  int cols = 1;
  bool anniversary = false;    // read at policy anniversaries: 151 yearly values
  bool absoluteYear = false;   // a policy-year axis counts from issue whatever month it is read from
  bool continueByAge = false;  // past the last column, continue down the rows by attained age
  // Row-major, `cols` per row. Empty where the rule's own list of numbers
  // is the grid: the grid then holds no second copy of its numbers.
  RepeatingVector rows;

  // How the grid is read month by month for the policy.
  ListIndex listIndex(const Policy& p) const;
  // The grid's 151 yearly values for the policy, from policy month `from`:
  // from `rows`, or from `held` when the rule's own list is the grid.
  std::vector<double> anniversaryList(int64_t from, const Policy& p) const;
  std::vector<double> anniversaryList(std::span<const double> held, int64_t from, const Policy& p) const;
};

// Lists of numbers kept as windows of one stored list: the anniversary
// views of a yearly list are 151-value windows of one padded list, the lists
// by attained age tails of one list. Copies share the storage; the numbers
// are never written after they are made. A list handed out is a copy of its
// window.
//
//   NumberViews v = anniversaryViews({0.1, 0.2});   // 153 views, 303 numbers held
//   v[151]                                          // {0.1, 0.2, 0.2, ...}: 151 values
//   v.window(151).data() == v.window(152).data() - 1
class NumberViews {
 public:
  NumberViews() = default;
  // Lists that share nothing, stored one after another.
  explicit NumberViews(const std::vector<std::vector<double>>& lists);
  // View i is numbers[at[i].first, at[i].first + at[i].second); every
  // window lies inside the numbers.
  NumberViews(std::vector<double> numbers, std::vector<std::pair<uint32_t, uint32_t>> at);

  size_t size() const { return at_.size(); }
  bool empty() const { return at_.empty(); }
  // View i's numbers in place; `at` throws for a view out of range.
  std::span<const double> window(size_t i) const;
  // View i as a list of its own.
  std::vector<double> operator[](size_t i) const {
    std::span<const double> w = window(i);
    return {w.begin(), w.end()};
  }
  // The numbers stored for all views together.
  size_t heldNumbers() const { return numbers_ ? numbers_->size() : 0; }

  // The views in order, each as a list of its own.
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::vector<double>;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const NumberViews* v, size_t i) : v_(v), i_(i) {}
    std::vector<double> operator*() const { return (*v_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++i_;
      return was;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const NumberViews* v_ = nullptr;
    size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  std::shared_ptr<const std::vector<double>> numbers_;
  std::vector<std::pair<uint32_t, uint32_t>> at_;
};

// The clock origin of an index kind for the policy, in months.
int64_t clockOrigin(uint8_t kind, const Policy& p);

// Which of `n` anniversary views of a list starting at index value `f` the
// policy reads from policy month `from`.
size_t anniversaryView(uint8_t kind, int f, size_t n, int64_t from, const Policy& p);

// The n + 151 views of a list of n yearly values: view j holds the 151
// values for index values f + j − 151 onwards, held to the list's ends. All
// are windows of one padded list of n + 301 values.
NumberViews anniversaryViews(const std::vector<double>& list);

// A combination's rows placed on a full grid.
struct axisGrid {
  std::vector<tableAxis> axes;
  std::vector<std::vector<int>> vals;  // each column's distinct values, ascending
  size_t n2 = 1;
  std::vector<double> grid;  // row-major: cell i × n2 + j
  std::vector<int> lines;    // each cell's row line; 0 for an empty cell
  int firstLine = 0;

  // The value at index values `at` (one per column): the row at or before
  // each value (the first row before all rows, the last after them), and
  // between two rows of column `interp` a linear interpolation when `on`.
  double cellAt(int interp, bool on, std::span<const int> at) const;
};

// "Age 45, Year 3": each column's header and value.
std::string axisText(std::span<const tableAxis> axes, std::span<const int> at);
// The combination's rows on a grid: refuses a pair given twice and, with
// two columns, a missing pair.
base::Result<axisGrid> gridOf(const rateTable& t, const tableCombo& c);

// What a combination read through index columns becomes besides its
// `rates`, `tkind` and `tfirst`: lists by age or year, or a grid.
struct comboForms {
  NumberViews ages;
  std::shared_ptr<const gridIndex> grid;
};
// A one-value input reads the row at the lowest index values (and the table
// notes where, in firstValue).
base::Error takeFirst(rateTable& t, tableCombo& c);
// Any other input: the combination's lists by age or year, or its grid.
base::Result<comboForms> buildAges(const rateTable& t, tableCombo& c);

}  // namespace quorvelin::assumptions
