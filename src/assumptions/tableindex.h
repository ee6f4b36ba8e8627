// Index columns of rate tables and the month-by-month reading of the lists
// they give.
//
// A CSV rate table may step along one or two index columns (attained age,
// issue age, policy year, post-level year, calendar or projection year). A
// list read month by month carries a ListIndex made for the policy, which
// turns a policy month into list positions:
//
//   RepeatingVector rates = {0.05, 0.04, 0.03};
//   rates.AtMonth(ListIndex{}, 12);     // 0.04: the zero index reads by policy year
#pragma once

#include <cstdint>

namespace quorvelin::assumptions {

// How a list is read at policy month k. For a plain list (`cols` 0) only
// `shift` and `off` count: the position is (k + shift) / 12 + off, the
// division truncated. For a two-way table stored row by row, |cols| is the
// number of columns; (shift, off) place the row and (shift2, off2) the
// column. The low four bits of a shift (0 to 15) are a month offset and its
// bit of value 16 fixes the axis at its offset (an axis that does not move
// with time, such as the issue age). A negative `cols` marks a table that
// continues past its last column down the rows (by attained age). The zero
// ListIndex reads a plain list by whole years of the month count.
struct ListIndex {
  int32_t shift = 0;
  int32_t off = 0;
  int32_t shift2 = 0;
  int32_t off2 = 0;
  int32_t cols = 0;

  friend bool operator==(const ListIndex&, const ListIndex&) = default;
};

}  // namespace quorvelin::assumptions
