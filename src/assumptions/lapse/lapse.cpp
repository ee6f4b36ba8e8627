#include "assumptions/lapse/lapse.h"

#include <algorithm>
#include <cmath>

#include "base/mathx.h"

namespace quorvelin::assumptions {

LapseRate ExperienceLapse::Wx(int64_t y) const {
  double base = 0;
  if (!ByPolicyYear.empty()) {
    const int64_t last = static_cast<int64_t>(ByPolicyYear.size()) - 1;
    base = ByPolicyYear[static_cast<size_t>(std::clamp<int64_t>(y - 1, 0, last))];
  }
  return LapseRate{.Base = base,
                   .Scalar = Scalar,
                   .Additive = Additive,
                   .Factor = 1,
                   .W = base::Max(0, base::Min(1, base * Scalar + Additive))};
}

double ExperienceLapse::MonthlyW(int64_t j, double a) const {
  if (Monthly == MonthlyMethod::UDD) return UDDMonthly(a, j);
  return 1 - std::pow(1 - a, 1.0 / 12);
}

double ExperienceLapse::skewAt(int64_t y) const { return Skew.At(y); }

std::pair<double, double> ExperienceLapse::monthlyRates(int64_t y, double w) const {
  const double r = MonthlyW(0, w);
  const double s = skewAt(y);
  if (!(s > 0)) return {r, r};
  const double k = s * w;
  // The other eleven months keep the year's survival at 1 − w:
  // (1 − k)(1 − rest)^11 = 1 − w.
  if (k < 1) return {k, 1 - std::pow((1 - w) / (1 - k), 1.0 / 11)};
  return {k, 0};
}

LapseSchedule ExperienceLapse::Schedule() const { return LapseSchedule(*this); }

bool ExperienceLapse::None() const {
  if (Wx(1).W > 0) return false;
  for (int64_t y = 1; y <= static_cast<int64_t>(ByPolicyYear.size()); ++y) {
    if (Wx(y).W > 0) return false;
  }
  return true;
}

std::pair<LapseRate, double> LapseSchedule::Month(int64_t m) {
  const int64_t y = m / 12 + 1;
  const int64_t j = m % 12;
  if (y == year_ && !udd_) return {rate_, j == 0 ? first_ : rest_};
  if (y != year_) {
    // Two years past the end of both lists hold the same rates.
    if (year_ == 0 || std::min(year_, y) <= listEnd_) {
      rate_ = l_.Wx(y);
      std::tie(first_, rest_) = l_.monthlyRates(y, rate_.W);
      udd_ = l_.Monthly == MonthlyMethod::UDD && l_.skewAt(y) == 0;
    }
    year_ = y;
  }
  if (udd_) return {rate_, l_.MonthlyW(j, rate_.W)};
  return {rate_, j == 0 ? first_ : rest_};
}

std::pair<LapseRate, double> LapseSchedule::Dynamic(int64_t m, double credited, double market) {
  auto [rate, q] = Month(m);
  if (!l_.Dynamic) return {rate, q};
  const double f = l_.Dynamic->Factor(credited, market);
  rate.Factor = f;
  if (f == 1) return {rate, q};
  rate.W = base::Max(0, base::Min(1, rate.W * f));
  const int64_t j = m % 12;
  if (udd_) return {rate, l_.MonthlyW(j, rate.W)};
  const auto [first, rest] = l_.monthlyRates(year_, rate.W);
  return {rate, j == 0 ? first : rest};
}

double LapseSchedule::Shock(bool firstJump, double jumpRatio) const {
  return ShockAt(l_.Shock.get(), firstJump, jumpRatio, rate_.W);
}

}  // namespace quorvelin::assumptions
