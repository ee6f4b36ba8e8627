#include "assumptions/mortality/generational.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/format.h"
#include "base/mathx.h"
#include "base/strconv.h"

namespace quorvelin::assumptions {

base::Result<GenTable> GenerationalValuation(std::shared_ptr<const SelectUltimateTable> base,
                                             std::shared_ptr<const ImprovementScale> scale, int64_t baseYear,
                                             int64_t rounding) {
  if (base == nullptr || scale == nullptr)
    return base::New("generational valuation table: need a base table and an improvement scale");
  for (const SelectUltimateTable* b : base->Blocks())
    if (b->SelectPeriod != 0)
      return base::Errorf("%s: a generational valuation table needs an ultimate-only period table, not a select table",
                          base->Name);
  std::vector<const ImprovementScale*> scales;
  if (scale->SexDistinct())
    for (const auto& [sex, s] : scale->bySex) scales.push_back(s.get());
  else
    scales.push_back(scale.get());
  for (const ImprovementScale* s : scales)
    if (s->rates.empty() || s->rates.front().size() != 1)
      return base::Errorf(
          "%s: a generational valuation table needs an improvement scale by age only (one rate per age)", scale->Name);
  if (rounding != roundingNone && rounding != roundingPer1000)
    return base::Errorf("generational valuation table: unknown rounding %d", rounding);
  GenTable g;
  g.base_ = std::move(base);
  g.scale_ = std::move(scale);
  g.baseYear_ = baseYear;
  g.round_ = rounding;
  return g;
}

base::Result<const SelectUltimateTable*> GenTable::blockFor(const TableKey& k) const {
  return base_->For(Key, k.Sex, k.Smoker, k.UWClass);
}

base::Result<double> GenTable::unroundedIn(const SelectUltimateTable& blk, int64_t x, int64_t y,
                                           const TableKey& k) const {
  const int64_t lo = blk.MinIssueAge, hi = blk.LastAge();
  if (x < lo || x > hi) return base::Errorf("%s: age %d is outside the table (ages %d to %d)", base_->Name, x, lo, hi);
  const double q = blk.Qx(x, 1);
  if (q >= 1) return 1.0;
  const ImprovementScale* s = scale_.get();
  if (s->SexDistinct()) {
    // A sex the file gives no rates for is not improved, as ForSex leaves it.
    const auto it = s->bySex.find(k.Sex);
    if (it == s->bySex.end()) return q;
    s = it->second.get();
  }
  if (x < s->MinAge) return base::Errorf("%s: age %d is below the scale's first age %d", s->Name, x, s->MinAge);
  const size_t row = static_cast<size_t>(x - s->MinAge);
  const double aa = row < s->rates.size() ? s->rates[row].front() : 0;
  return q * std::pow(1 - aa, static_cast<double>(y - baseYear_));
}

base::Result<double> GenTable::Unrounded(int64_t x, int64_t y, const TableKey& k) const {
  QV_ASSIGN_OR_RETURN(const SelectUltimateTable* blk, blockFor(k));
  return unroundedIn(*blk, x, y, k);
}

base::Result<double> GenTable::Q(int64_t x, int64_t y, const TableKey& k) const {
  QV_ASSIGN_OR_RETURN(double q, Unrounded(x, y, k));
  return round_ == roundingPer1000 ? roundPer1000HalfUp(q) : q;
}

base::Result<std::vector<double>> GenTable::Diagonal(int64_t a, int64_t z, const TableKey& k) const {
  QV_ASSIGN_OR_RETURN(const SelectUltimateTable* blk, blockFor(k));
  const int64_t lo = blk->MinIssueAge, hi = blk->LastAge();
  if (a < lo || a > hi)
    return base::Errorf("%s: issue age %d is outside the table (ages %d to %d)", base_->Name, a, lo, hi);
  std::vector<double> out;
  out.reserve(static_cast<size_t>(hi - a + 1));
  for (int64_t i = 0; i <= hi - a; i++) {
    QV_ASSIGN_OR_RETURN(double q, unroundedIn(*blk, a + i, z + i, k));
    out.push_back(round_ == roundingPer1000 ? roundPer1000HalfUp(q) : q);
  }
  return out;
}

double roundPer1000HalfUp(double q) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (q < 0) return nan;
  const std::string s = base::FormatFloat(q * 1000, 'f', -1);
  const size_t dot = s.find('.');
  const std::string w = s.substr(0, dot);
  const std::string f = (dot == std::string::npos ? std::string() : s.substr(dot + 1)) + "0000";
  int64_t whole = 0, thousandths = 0;
  const auto readWhole = [](std::string_view text, int64_t& v) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
  };
  // Rates per 1,000 of more than 15 digits are beyond the range rounding is for.
  if (w.size() > 15 || !readWhole(w, whole) || !readWhole(std::string_view(f).substr(0, 3), thousandths)) return nan;
  const int64_t up = f[3] >= '5' ? 1 : 0;
  return static_cast<double>(whole * 1000 + thousandths + up) / 1000000;
}

std::pair<std::vector<double>, bool> ConvertAgeBasis(const std::vector<double>& q, AgeBasis table, AgeBasis policy) {
  if (table == policy) return {q, false};
  const size_t n = q.size();
  const auto at = [&](size_t i) { return i < n ? q[i] : 1.0; };
  std::vector<double> out;
  if (table == AgeBasis::ALB) {
    if (n == 0) return {out, true};
    out.reserve(n + 1);
    out.push_back(q[0]);
    for (size_t i = 1; i <= n; i++) out.push_back((at(i - 1) + at(i)) / 2);
    return {out, true};
  }
  out.reserve(n);
  for (size_t i = 0; i < n; i++) out.push_back((at(i + 1) * (1 - q[i]) + q[i]) / (2 - q[i]));
  return {out, true};
}

std::vector<double> WithConstantExtra(const std::vector<double>& q, double extra) {
  std::vector<double> out;
  out.reserve(q.size());
  for (double r : q) out.push_back(base::Min(1, r + extra));
  return out;
}

base::Result<double> CompleteLE(const std::vector<double>& q, MonthlyMethod method) {
  if (method != MonthlyMethod::UDD)
    return base::Errorf("complete life expectancy: fractional ages %q are not supported (use udd)", String(method));
  double p = 1, e = 0;
  for (double r : q) {
    e += (1 - r / 2) * p;
    p *= 1 - r;
  }
  return e;
}

}  // namespace quorvelin::assumptions
