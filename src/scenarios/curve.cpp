#include "scenarios/curve.h"

#include <cmath>

#include "base/format.h"
#include "yamlx/limits.h"

namespace quorvelin::scenarios {

namespace {

// The entry of a list at a month the caller promised to be inside it.
double curveAt(std::span<const double> list, int64_t month, const char* what) {
  if (month < 0 || static_cast<uint64_t>(month) >= list.size())
    throw base::InternalError(base::Sprintf("%s: month %d is outside a list of %d entries", what, month,
                                            list.size()));
  return list[static_cast<size_t>(month)];
}

void requireCurve(std::span<const double> spots, const char* what) {
  if (spots.size() < 2)
    throw base::InternalError(base::Sprintf("%s: a spot curve needs months 0 and 1, got %d entries", what,
                                            spots.size()));
}

// The quoted rate of the last tenor at or below `term`; the first tenor's
// below it.
double steppedRate(std::span<const Tenor> tenors, std::span<const double> rates, int64_t term) {
  size_t k = 0;
  while (k + 1 < tenors.size() && tenors[k + 1].Months <= term) ++k;
  return rates[k];
}

// (1 + s)^(−m/12): what one unit due in m months is worth at spot rate s.
double discountOf(double spot, int64_t month) {
  return std::pow(1 + spot, -static_cast<double>(month) / 12.0);
}

// The annual spot rate of a discount factor of m months.
double spotOf(double discount, int64_t month) {
  return std::pow(discount, -12.0 / static_cast<double>(month)) - 1;
}

}  // namespace

double Interpolate(std::span<const Tenor> tenors, std::span<const double> rates, int64_t term) {
  if (tenors.empty() || rates.size() != tenors.size())
    throw base::InternalError(
        base::Sprintf("Interpolate: %d tenors with %d rates", tenors.size(), rates.size()));
  const size_t n = tenors.size();
  if (term <= tenors[0].Months) return rates[0];
  if (term >= tenors[n - 1].Months) return rates[n - 1];
  size_t k = 1;
  while (tenors[k].Months < term) ++k;
  const double w = static_cast<double>(term - tenors[k - 1].Months) /
                   static_cast<double>(tenors[k].Months - tenors[k - 1].Months);
  return w * rates[k] + (1 - w) * rates[k - 1];
}

double Compounded(std::string_view compounding, double rate) {
  if (compounding == "continuous") return std::exp(rate) - 1;
  if (compounding == "semiannual") {
    const double half = 1 + rate / 2;
    return half * half - 1;
  }
  return rate;
}

double SemiannualCoupon(std::string_view compounding, double rate) {
  if (compounding == "continuous") return 2 * (std::exp(rate / 2) - 1);
  if (compounding == "semiannual") return rate;
  return 2 * (std::sqrt(1 + rate) - 1);
}

base::Result<std::vector<double>> AnnualSpots(std::span<const Tenor> tenors, std::span<const double> rates,
                                              const RateDefinition& def) {
  if (tenors.empty() || rates.size() != tenors.size())
    throw base::InternalError(
        base::Sprintf("AnnualSpots: %d tenors with %d rates", tenors.size(), rates.size()));
  const Tenor& last = tenors.back();
  if (last.Months > yamlx::MaxMonths)
    return base::Errorf("tenor %s: %w", last.Label,
                        yamlx::OverLimit("months", last.Months, yamlx::MaxMonths, "a curve runs at most 150 years"));
  if (last.Months < 1)
    throw base::InternalError(base::Sprintf("AnnualSpots: tenor %s of %d months", last.Label, last.Months));
  const int64_t lastMonth = last.Months;
  auto rateAt = [&](int64_t m) {
    return def.stepTenors ? steppedRate(tenors, rates, m) : Interpolate(tenors, rates, m);
  };

  if (def.Type != "par") {
    std::vector<double> s(static_cast<size_t>(lastMonth) + 1);
    for (int64_t m = 1; m <= lastMonth; ++m) s[static_cast<size_t>(m)] = Compounded(def.Compounding, rateAt(m));
    s[0] = s[1];
    return s;
  }

  // Half-years needed to reach the last tenor, rounded up.
  int64_t n = (lastMonth + 5) / 6;
  if (n < 1) n = 1;
  std::vector<double> halfYearSpots(static_cast<size_t>(n) + 1);  // A(k), k from 1
  double sum = 0;                                                // d(1) + … + d(k−1)
  for (int64_t k = 1; k <= n; ++k) {
    const double c = SemiannualCoupon(def.Compounding, rateAt(6 * k));
    const double d = (1 - (c / 2) * sum) / (1 + c / 2);
    if (!(d > 0))
      return base::Errorf("the par curve implies a discount factor ≤ 0 at month %d; check the curve's long end",
                          6 * k);
    halfYearSpots[static_cast<size_t>(k)] = spotOf(d, 6 * k);
    sum += d;
  }
  std::vector<double> s(static_cast<size_t>(6 * n) + 1);
  // Under six months the par rate is read as a semiannual zero rate.
  for (int64_t t = 1; t <= 5; ++t) {
    const double half = 1 + SemiannualCoupon(def.Compounding, rateAt(t)) / 2;
    s[static_cast<size_t>(t)] = half * half - 1;
  }
  for (int64_t k = 1; k <= n; ++k) {
    const double a = halfYearSpots[static_cast<size_t>(k)];
    s[static_cast<size_t>(6 * k)] = a;
    if (k < 2) continue;
    const double before = halfYearSpots[static_cast<size_t>(k - 1)];
    for (int64_t t = 6 * (k - 1) + 1; t < 6 * k; ++t) {
      const double w = static_cast<double>(t - 6 * (k - 1)) / 6.0;
      s[static_cast<size_t>(t)] = (1 - w) * before + w * a;
    }
  }
  s[0] = s[1];
  return s;
}

std::vector<double> Discounts(std::span<const double> spots, int64_t month) {
  requireCurve(spots, "Discounts");
  const int64_t last = static_cast<int64_t>(spots.size()) - 1;
  const int64_t end = month > last ? month : last;
  std::vector<double> d(static_cast<size_t>(end) + 1);
  d[0] = 1;
  for (int64_t m = 1; m <= last; ++m) d[static_cast<size_t>(m)] = discountOf(spots[static_cast<size_t>(m)], m);
  const double step = d[static_cast<size_t>(last)] / d[static_cast<size_t>(last - 1)];
  for (int64_t m = last + 1; m <= end; ++m) d[static_cast<size_t>(m)] = d[static_cast<size_t>(m - 1)] * step;
  return d;
}

DiscountFunc ListDiscounts(std::span<const double> discounts) {
  return [discounts](int64_t m) { return curveAt(discounts, m, "discount list"); };
}

DiscountFunc ForwardCurve(std::span<const double> discounts, int64_t t) {
  return [discounts, t](int64_t m) {
    return curveAt(discounts, t + m, "forward curve") / curveAt(discounts, t, "forward curve");
  };
}

namespace {

// The semiannual par coupon of x months (a multiple of 6):
// 2 × (1 − D(x)) / (D(6) + D(12) + … + D(x)).
double parCoupon(const DiscountFunc& discount, int64_t x) {
  double annuity = 0;
  for (int64_t m = 6; m <= x; m += 6) annuity += discount(m);
  return 2 * (1 - discount(x)) / annuity;
}

}  // namespace

double Quote(const RateDefinition& def, int64_t term, const DiscountFunc& discount) {
  if (term < 1) throw base::InternalError(base::Sprintf("Quote: a term of %d months", term));
  if (def.Type != "par") {
    const double a = std::pow(discount(term), -12.0 / static_cast<double>(term));
    if (def.Compounding == "continuous") return std::log(a);
    if (def.Compounding == "semiannual") return 2 * (std::sqrt(a) - 1);
    return a - 1;
  }
  double c;
  if (term < 6) {
    c = 2 * (std::sqrt(std::pow(discount(term), -12.0 / static_cast<double>(term))) - 1);
  } else if (term % 6 == 0) {
    c = parCoupon(discount, term);
  } else {
    const int64_t f = term / 6 * 6;
    const double w = static_cast<double>(term - f) / 6.0;
    c = w * parCoupon(discount, f + 6) + (1 - w) * parCoupon(discount, f);
  }
  if (def.Compounding == "continuous") return 2 * std::log(1 + c / 2);
  if (def.Compounding == "semiannual") return c;
  const double half = 1 + c / 2;
  return half * half - 1;
}

std::vector<double> RollForward(std::span<const double> spots, int64_t months) {
  requireCurve(spots, "RollForward");
  if (months < 0) throw base::InternalError(base::Sprintf("RollForward: %d months back", months));
  const int64_t n = static_cast<int64_t>(spots.size());
  std::vector<double> d = Discounts(spots, n + months - 1);
  std::vector<double> r(spots.size());
  const double from = d[static_cast<size_t>(months)];
  for (int64_t m = 1; m < n; ++m) r[static_cast<size_t>(m)] = spotOf(d[static_cast<size_t>(m + months)] / from, m);
  r[0] = r[1];
  return r;
}

}  // namespace quorvelin::scenarios
