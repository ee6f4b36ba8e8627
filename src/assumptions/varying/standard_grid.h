// Standard grids: one key block of a table as a dense rectangle over one or
// two indexes, read by index values or, once bound to a policy, by policy
// year.
//
// A grid spans every value of each index from the first to the last the file
// gives, so a lookup is arithmetic on the two axes and one read of the
// cells; the gaps were filled when the table was read (standard_files.h).
//
//   // dividend scale div.csv: issue ages 20 to 40 (stop), policy years 1 to 10 (stop)
//   stdLookup c = grid.at(45, 3);          // c.outside == 0: the issue age is outside
//   grid.outsideErr("dividend scale", 0, 45)
//       // "dividend scale div.csv has no issue age 45 (it has 20 to 40)"
//
//   stdAnnual a = bindAnnual(grid, 0, policy);   // grid: shared_ptr<const stdGrid>   // read by the policy's years
//   QV_ASSIGN_OR_RETURN(double r, a.rate("dividend scale", 3));
//
// Grids are immutable once built and shared by every worker without locks;
// a stdAnnual is a small per-policy value that shares its grid.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::assumptions {

struct Policy;
struct stdGrid;
template <class T>
struct stdKeyed;

// What a lookup does at an index value outside an axis's range.
inline constexpr uint8_t outsideHold = 0;  // read the nearest row or column
inline constexpr uint8_t outsideStop = 1;  // report the index as outside
inline constexpr uint8_t outsideZero = 2;  // read 0

// One index of a grid.
struct stdAxis {
  std::string kind{};     // the index word; empty when no index stands for the axis
  int first = 0;          // the index value of the first row or column
  int n = 0;              // the number of rows or columns; 0: the grid does not vary by this index
  uint8_t rule = outsideHold;

  // The index value of the last row or column: max(n, 1) + first − 1.
  int64_t last() const { return int64_t{n > 0 ? n : 1} + first - 1; }
};

// A value and the axis it stood outside of: −1 when the value stands, 0 for
// the row index, 1 for the column index (under the rule stop).
struct stdLookup {
  double value = 0;
  int outside = -1;
};

// The cells of one key block.
struct stdGrid {
  bool alternative = false;    // read by the file's own index columns or by attained age: bind it per policy
  std::string name{};          // the table's file as written (a flat rate: the rate as written)
  std::array<stdAxis, 2> ax{};  // the row index, then the column index
  std::vector<double> cells{};  // row by row: (i, j) at i × max(n of ax[1], 1) + j
  bool continueByAge = false;  // past the last policy year, read on by attained age
  bool pastRowHold = false;    // past the last row, hold it (whatever the row rule)
  bool pastColumnHold = false;  // past the last column, hold it
  // Set only on a grid that stands for a whole keyed table; null for every
  // grid a table file gives.
  std::shared_ptr<const stdKeyed<stdGrid>> keyedBy{};

  // The value at row index value x and column index value y (see the rules
  // in standard_grid.cpp). Constant time, no allocation.
  stdLookup at(int64_t x, int64_t y) const;
  // The cells of the row at index value x (max(n of ax[1], 1) of them), a
  // view of the stored cells; false when x is outside under stop or zero.
  bool row(int64_t x, std::span<const double>& cells) const;
  // "%s %s has no %s %d (it has %s)": `table`, name, the axis's index word
  // with "_" as blanks, v and "first to last".
  base::Error outsideErr(std::string_view table, int axis, int64_t v) const;
};

// At policy year y an axis reads first + step × (y − 1).
struct stdAnnualAxis {
  int64_t first = 1;
  int64_t step = 1;
};

// A grid bound to one policy.
struct stdAnnual {
  std::shared_ptr<const stdGrid> grid{};
  stdAnnualAxis row{};
  stdAnnualAxis column{};

  // The grid's value at policy year y.
  stdLookup at(int64_t y) const {
    return grid->at(row.first + row.step * (y - 1), column.first + column.step * (y - 1));
  }
  // The value at policy year y, or the outside error of the axis that is
  // outside, with that axis's index value.
  base::Result<double> rate(std::string_view table, int64_t y) const;
};

// The grid bound to a policy, read by policy year: each axis by its index
// word (issue_age stays at the issue age, attained_age moves with it from
// the issue age, calendar_year from the calendar year of issue,
// projection_year and post_level_year from the policy's start and level
// term, years_to_maturity down from maturityAge − issue age; any other word
// is read as the policy year). `maturityAge` is used by a years_to_maturity
// axis only (other callers pass 0).
stdAnnual bindAnnual(std::shared_ptr<const stdGrid> grid, int maturityAge, const Policy& p);

// The binding of one axis kind (see bindAnnual).
stdAnnualAxis annualAxis(std::string_view kind, int maturityAge, const Policy& p);

}  // namespace quorvelin::assumptions
