// Durations as whole nanoseconds, printed and parsed as Go's time package does.
//
//   (1500 * Millisecond).String()        // "1.5s"
//   (Hour + 4 * Minute).String()         // "1h4m0s"
//   ParseDuration("1h15m30.5s")          // 4530.5 seconds
//   ParseDuration("3 days")              // error: time: invalid duration "3 days"
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::base {

class Duration {
 public:
  constexpr Duration() = default;
  constexpr explicit Duration(int64_t ns) : ns_(ns) {}

  constexpr int64_t Nanoseconds() const { return ns_; }
  constexpr int64_t Milliseconds() const { return ns_ / 1'000'000; }
  // Fractional counts, as Go computes them (whole part and remainder apart).
  double Seconds() const;
  double Minutes() const;
  double Hours() const;

  // The shortest form with units h, m, s, ms, µs, ns: "1h2m0.5s", "250ms",
  // "0s"; a leading "-" when negative.
  std::string String() const;

  friend constexpr auto operator<=>(Duration, Duration) = default;
  // Arithmetic wraps around on overflow, as Go's does.
  friend constexpr Duration operator+(Duration a, Duration b) { return wrap(u(a.ns_) + u(b.ns_)); }
  friend constexpr Duration operator-(Duration a, Duration b) { return wrap(u(a.ns_) - u(b.ns_)); }
  friend constexpr Duration operator-(Duration a) { return wrap(0 - u(a.ns_)); }
  friend constexpr Duration operator*(int64_t n, Duration d) { return wrap(u(n) * u(d.ns_)); }
  friend constexpr Duration operator*(Duration d, int64_t n) { return wrap(u(n) * u(d.ns_)); }
  // n must not be 0.
  friend constexpr Duration operator/(Duration d, int64_t n) { return n == -1 ? -d : Duration(d.ns_ / n); }
  constexpr Duration& operator+=(Duration d) { return *this = *this + d; }
  constexpr Duration& operator-=(Duration d) { return *this = *this - d; }

 private:
  static constexpr uint64_t u(int64_t v) { return static_cast<uint64_t>(v); }
  static constexpr Duration wrap(uint64_t v) { return Duration(static_cast<int64_t>(v)); }
  int64_t ns_ = 0;
};

inline constexpr Duration Nanosecond{1};
inline constexpr Duration Microsecond{1'000};
inline constexpr Duration Millisecond{1'000'000};
inline constexpr Duration Second{1'000'000'000};
inline constexpr Duration Minute{60 * Second.Nanoseconds()};
inline constexpr Duration Hour{60 * Minute.Nanoseconds()};

// A signed sequence of decimal numbers, each with an optional fraction and a
// unit ("ns", "us" or "µs", "ms", "s", "m", "h"): "300ms", "-1.5h", "2h45m".
// A lone "0" needs no unit. Errors: time: invalid duration "x", time: missing
// unit in duration "x", time: unknown unit "d" in duration "x".
Result<Duration> ParseDuration(std::string_view s);

namespace detail {
// The time package's own quoting of a value in its messages: printable ASCII
// as is (with '"' and '\\' escaped), any other byte as \xNN.
std::string timeQuote(std::string_view s);
}  // namespace detail

}  // namespace quorvelin::base
