#include "platform/rational.h"

#include <gmp.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>

#include "base/format.h"

namespace quorvelin::platform {
namespace {

static_assert(sizeof(__mpq_struct) <= 32 && alignof(__mpq_struct) <= 8,
              "Rational's storage must hold an mpq_t");

constexpr long maxExponent = 100000;

}  // namespace

#define Q(r) (reinterpret_cast<mpq_ptr>((r).q_))
#define CQ(r) (reinterpret_cast<mpq_srcptr>((r).q_))

Rational::Rational() { mpq_init(Q(*this)); }

Rational::Rational(int64_t n) {
  mpq_init(Q(*this));
  mpq_set_si(Q(*this), static_cast<long>(n), 1);
}

Rational::Rational(const Rational& other) {
  mpq_init(Q(*this));
  mpq_set(Q(*this), CQ(other));
}

Rational::Rational(Rational&& other) noexcept {
  mpq_init(Q(*this));
  mpq_swap(Q(*this), Q(other));
}

Rational& Rational::operator=(const Rational& other) {
  if (this != &other) mpq_set(Q(*this), CQ(other));
  return *this;
}

Rational& Rational::operator=(Rational&& other) noexcept {
  mpq_swap(Q(*this), Q(other));
  return *this;
}

Rational::~Rational() { mpq_clear(Q(*this)); }

base::Result<Rational> Rational::FromInts(int64_t num, int64_t den) {
  if (den == 0) return base::Errorf("rational: zero denominator in %d/%d", num, den);
  Rational r;
  mpz_set_si(mpq_numref(Q(r)), static_cast<long>(num));
  mpz_set_si(mpq_denref(Q(r)), static_cast<long>(den));
  mpq_canonicalize(Q(r));
  return r;
}

base::Result<Rational> Rational::FromDouble(double d) {
  if (std::isnan(d)) return base::New("rational: NaN has no exact value");
  if (std::isinf(d)) return base::Errorf("rational: %v has no exact value", d);
  Rational r;
  mpq_set_d(Q(r), d);  // exact for every finite double
  return r;
}

base::Result<Rational> Rational::Parse(std::string_view text) {
  auto invalid = [&] { return base::Errorf("rational: cannot parse %q", text); };
  auto allDigits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  Rational r;
  if (size_t slash = s.find('/'); slash != std::string_view::npos) {
    std::string num(s.substr(0, slash));
    std::string den(s.substr(slash + 1));
    if (!allDigits(num) || !allDigits(den)) return invalid();
    mpz_set_str(mpq_numref(Q(r)), num.c_str(), 10);
    mpz_set_str(mpq_denref(Q(r)), den.c_str(), 10);
    if (mpz_sgn(mpq_denref(Q(r))) == 0) return base::Errorf("rational: zero denominator in %q", text);
  } else {
    std::string_view mantissa = s;
    long exponent = 0;
    if (size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
      mantissa = s.substr(0, e);
      std::string_view exp = s.substr(e + 1);
      bool expNegative = false;
      if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        expNegative = exp[0] == '-';
        exp.remove_prefix(1);
      }
      if (!allDigits(exp)) return invalid();
      exp.remove_prefix(std::min(exp.find_first_not_of('0'), exp.size() - 1));
      if (exp.size() > 6) return base::Errorf("rational: exponent of %q is out of range", text);
      for (char c : exp) exponent = exponent * 10 + (c - '0');
      if (exponent > maxExponent) return base::Errorf("rational: exponent of %q is out of range", text);
      if (expNegative) exponent = -exponent;
    }
    std::string digits;
    size_t dot = mantissa.find('.');
    std::string_view intPart = mantissa.substr(0, dot);
    std::string_view fracPart = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
    if (intPart.empty() && fracPart.empty()) return invalid();
    if ((!intPart.empty() && !allDigits(intPart)) || (!fracPart.empty() && !allDigits(fracPart))) {
      return invalid();
    }
    digits.append(intPart);
    digits.append(fracPart);
    exponent -= static_cast<long>(fracPart.size());
    mpz_set_str(mpq_numref(Q(r)), digits.c_str(), 10);
    mpz_t power;
    mpz_init(power);
    mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
    if (exponent < 0) {
      mpz_set(mpq_denref(Q(r)), power);
    } else {
      mpz_mul(mpq_numref(Q(r)), mpq_numref(Q(r)), power);
    }
    mpz_clear(power);
  }
  mpq_canonicalize(Q(r));
  if (negative) mpq_neg(Q(r), Q(r));
  return r;
}

double Rational::ToDouble() const {
  // Round once, to nearest with ties to even, in a format with double's
  // exponent range, so that subnormal results are not rounded twice. MPFR
  // keeps the exponent range per thread, so this is safe to run in parallel.
  const mpfr_exp_t oldMin = mpfr_get_emin();
  const mpfr_exp_t oldMax = mpfr_get_emax();
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t x;
  mpfr_init2(x, 53);
  int t = mpfr_set_q(x, CQ(*this), MPFR_RNDN);
  t = mpfr_check_range(x, t, MPFR_RNDN);
  mpfr_subnormalize(x, t, MPFR_RNDN);
  const double d = mpfr_get_d(x, MPFR_RNDN);
  mpfr_clear(x);
  mpfr_set_emin(oldMin);
  mpfr_set_emax(oldMax);
  return d;
}

std::string Rational::String() const {
  std::string out(mpz_sizeinbase(mpq_numref(CQ(*this)), 10) +
                      mpz_sizeinbase(mpq_denref(CQ(*this)), 10) + 3,
                  '\0');
  mpq_get_str(out.data(), 10, CQ(*this));
  out.resize(std::strlen(out.c_str()));
  if (mpz_cmp_ui(mpq_denref(CQ(*this)), 1) == 0) out += "/1";
  return out;
}

int Rational::Sign() const { return mpq_sgn(CQ(*this)); }

bool Rational::IsInt() const { return mpz_cmp_ui(mpq_denref(CQ(*this)), 1) == 0; }

Rational operator+(const Rational& a, const Rational& b) {
  Rational r;
  mpq_add(Q(r), CQ(a), CQ(b));
  return r;
}

Rational operator-(const Rational& a, const Rational& b) {
  Rational r;
  mpq_sub(Q(r), CQ(a), CQ(b));
  return r;
}

Rational operator*(const Rational& a, const Rational& b) {
  Rational r;
  mpq_mul(Q(r), CQ(a), CQ(b));
  return r;
}

Rational operator/(const Rational& a, const Rational& b) {
  if (b.Sign() == 0) throw base::InternalError("rational: division by zero");
  Rational r;
  mpq_div(Q(r), CQ(a), CQ(b));
  return r;
}

Rational Rational::operator-() const {
  Rational r;
  mpq_neg(Q(r), CQ(*this));
  return r;
}

bool operator==(const Rational& a, const Rational& b) { return mpq_equal(CQ(a), CQ(b)) != 0; }

std::strong_ordering operator<=>(const Rational& a, const Rational& b) {
  const int c = mpq_cmp(CQ(a), CQ(b));
  return c < 0 ? std::strong_ordering::less
               : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

#undef Q
#undef CQ

}  // namespace quorvelin::platform
