// Exact rational numbers (GMP underneath), for sums that must not drift and
// for the correctly rounded double nearest to an exact value.
//
//   QV_ASSIGN_OR_RETURN(Rational r, Rational::FromDouble(0.1));  // exactly 3602879701896397/36028797018963968
//   QV_ASSIGN_OR_RETURN(Rational t, Rational::Parse("0.1"));     // exactly 1/10
//   (r > t)                              // true: the double 0.1 lies above 1/10
//   (t * Rational(3)).ToDouble()         // 0.3, the double nearest 3/10
//
// Values are always in lowest terms with a positive denominator.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::platform {

class Rational {
 public:
  Rational();  // zero
  explicit Rational(int64_t n);
  Rational(const Rational& other);
  Rational(Rational&& other) noexcept;
  Rational& operator=(const Rational& other);
  Rational& operator=(Rational&& other) noexcept;
  ~Rational();

  // num/den; a zero denominator is refused.
  static base::Result<Rational> FromInts(int64_t num, int64_t den);
  // The exact value of a finite double; NaN and infinities are refused.
  static base::Result<Rational> FromDouble(double d);
  // Decimal text: an optional sign, digits with an optional fraction and an
  // optional exponent ("-12.5", ".5", "1e-3", "2.5E+4"), or an integer
  // fraction "num/den" ("-3/4"). Exponents beyond ±100000 are refused.
  static base::Result<Rational> Parse(std::string_view text);

  // The double nearest to the value, ties to even (±Inf beyond the range).
  double ToDouble() const;
  // "num/den", as Go's big.Rat prints ("5/1" for five).
  std::string String() const;

  int Sign() const;  // -1, 0 or 1
  bool IsInt() const;

  friend Rational operator+(const Rational& a, const Rational& b);
  friend Rational operator-(const Rational& a, const Rational& b);
  friend Rational operator*(const Rational& a, const Rational& b);
  // Division by zero is a broken invariant (base::InternalError): check
  // Sign() first where the divisor comes from data.
  friend Rational operator/(const Rational& a, const Rational& b);
  Rational operator-() const;

  friend bool operator==(const Rational& a, const Rational& b);
  friend std::strong_ordering operator<=>(const Rational& a, const Rational& b);

 private:
  // GMP's mpq_t, kept opaque here so that users need not include gmp.h.
  alignas(8) unsigned char q_[32];
};

}  // namespace quorvelin::platform
