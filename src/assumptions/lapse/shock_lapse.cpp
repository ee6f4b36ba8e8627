#include "assumptions/lapse/shock_lapse.h"

#include <cmath>

#include "base/format.h"
#include "base/mathx.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

double JumpTable::At(double r) const {
  if (empty()) return 0;
  const JumpTable& t = *this;
  if (size() == 1 || r <= t.front().Ratio) return t.front().Rate;
  if (r >= t.back().Ratio) return t.back().Rate;
  size_t j = 1;
  while (t[j].Ratio < r) ++j;
  const JumpPoint& a = t[j - 1];
  const JumpPoint& b = t[j];
  return a.Rate + (r - a.Ratio) * (b.Rate - a.Rate) / (b.Ratio - a.Ratio);
}

double JumpTable::FromOne(double r, double b) const {
  if (!empty() && front().Ratio > 1 && r < front().Ratio) {
    return b + (r - 1) * (front().Rate - b) / (front().Ratio - 1);
  }
  return At(r);
}

base::Result<JumpTable> buildJumpTable(const std::vector<std::vector<double>>& rows) {
  if (rows.empty()) return base::Errorf("needs at least one [jump ratio, shock lapse] point");
  JumpTable t;
  t.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto k = static_cast<int64_t>(i + 1);
    const std::vector<double>& row = rows[i];
    if (row.size() != 2) {
      return base::Errorf("point %d has %d numbers, want [jump ratio, shock lapse]", k,
                          static_cast<int64_t>(row.size()));
    }
    const double ratio = row[0];
    const double rate = row[1];
    if (!std::isfinite(ratio) || !(ratio > 0)) {
      return yamlx::Positive(base::Sprintf("point %d: jump ratio", k), ratio);
    }
    if (!t.empty() && !(ratio > t.back().Ratio)) {
      return base::Errorf("point %d: jump ratio %v must be above the one before (%v)", k, ratio,
                          t.back().Ratio);
    }
    if (!(rate >= 0 && rate < 1)) {
      return base::Errorf("point %d: shock lapse %v is outside [0, 1) (some policies must persist)", k,
                          rate);
    }
    t.push_back({ratio, rate});
  }
  return t;
}

base::Result<JumpLapseMode> parseJumpLapseMode(std::string_view key, std::string_view text) {
  return yamlx::Choice(key, text, {"first_jump", "every_jump", "none"});
}

double ShockLapse::rate(double r, double b) const {
  if (r <= 1) return 0;
  if (!Table->empty()) return Table->FromOne(r, b);
  if (PerJumpRatio > 0) return base::Max(0, base::Min(Max, PerJumpRatio * (r - 1)));
  return 0;
}

double ShockLapse::At(bool first, double r, double w) const {
  if (Mode == "none" || r <= 1) return 0;
  if (!first && Mode != "every_jump") return 0;
  if (Basis == "total_year") {
    if (w >= 1) return 0;
    const double t = rate(r, w);
    return base::Max(0, 1 - (1 - t) / (1 - w));
  }
  return rate(r, 0);
}

}  // namespace quorvelin::assumptions
