// Integer floor division and the float comparisons of Go's math package.
//
//   FloorDiv(-7, 2) == -4     FloorMod(-7, 2) == 1     (the sign of the divisor)
//   Min(NaN, 1) is NaN        Min(-0.0, 0.0) is -0     Max(-0.0, 0.0) is +0
//
// `/` and `%` truncate toward zero; code that means floor division of values
// that may be negative uses these. Min and Max differ from std::min and fmin:
// a NaN operand wins and -0 orders before +0.
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvelin::base {

// a / b rounded toward negative infinity; b must not be 0. Like Go's
// integers, FloorDiv(INT64_MIN, -1) wraps to INT64_MIN (the hardware would
// trap on the division).
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  if (b == -1) return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// a - b*FloorDiv(a, b): zero or of the sign of b; b must not be 0.
constexpr int64_t FloorMod(int64_t a, int64_t b) {
  if (b == -1) return 0;  // INT64_MIN % -1 would trap
  int64_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

inline bool IsFinite(double x) { return std::isfinite(x); }

// Go's math.Min: NaN if either is NaN, -0 for (-0, +0), else the smaller.
inline double Min(double x, double y) {
  if (std::isinf(x) && x < 0) return x;
  if (std::isinf(y) && y < 0) return y;
  if (std::isnan(x) || std::isnan(y)) return std::nan("");
  if (x == 0 && x == y) return std::signbit(x) ? x : y;
  return x < y ? x : y;
}

// Go's math.Max: NaN if either is NaN, +0 for (-0, +0), else the larger.
inline double Max(double x, double y) {
  if (std::isinf(x) && x > 0) return x;
  if (std::isinf(y) && y > 0) return y;
  if (std::isnan(x) || std::isnan(y)) return std::nan("");
  if (x == 0 && x == y) return std::signbit(x) ? y : x;
  return x > y ? x : y;
}

}  // namespace quorvelin::base
