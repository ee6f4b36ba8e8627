// One policy's experience lapse and its month-by-month schedule.
//
//   ExperienceLapse l{.ByPolicyYear = {0.10, 0.05}, .Scalar = 1.2, .Additive = 0.01};
//   l.Wx(1).W;                             // 0.13
//   LapseSchedule s = l.Schedule();
//   auto [rate, q] = s.Month(13);          // year 2, second month: W 0.07
//   auto [drate, dq] = s.Dynamic(14, credited, market);   // with the dynamic factor
//
// A schedule belongs to the one task projecting its policy. An ordinary
// month costs a comparison and a copy: the year's rates and powers are made
// once per policy year, and not at all once every list has ended.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "assumptions/lapse/dynamic_lapse.h"
#include "assumptions/lapse/shock_lapse.h"
#include "assumptions/mortality/experience_mortality.h"
#include "assumptions/varying/yearlist.h"

namespace quorvelin::assumptions {

// One year's annual lapse rate with its parts.
struct LapseRate {
  double Base = 0;
  double Scalar = 0;
  double Additive = 0;
  double Factor = 1;  // the dynamic lapse factor; 1 without one
  double W = 0;       // the annual rate used, within [0, 1]

  friend bool operator==(const LapseRate&, const LapseRate&) = default;
};

class LapseSchedule;

// The resolved lapse of one policy. Rates and skews lie within [0, 1] (the
// loader has refused others); the lists and the two records pointed to are
// shared read-only, so a copy of the record copies no numbers.
struct ExperienceLapse {
  RepeatingVector ByPolicyYear{};  // policy year 1 first; the last value repeats; empty reads 0
  double Scalar = 1;
  double Additive = 0;
  MonthlyMethod Monthly = MonthlyMethod::Exponential;
  EndingVector Skew{};  // share of year y's rate put into its first month; 0 past the end
  std::shared_ptr<const DynamicLapse> Dynamic{};
  std::shared_ptr<const ShockLapse> Shock{};

  // The annual rate of policy year y (1 first): max(0, min(1, base × Scalar + Additive)).
  LapseRate Wx(int64_t y) const;
  // The rate of month j (0 to 11) of a year whose annual rate is a.
  double MonthlyW(int64_t j, double a) const;
  // A fresh schedule on a copy of the record.
  LapseSchedule Schedule() const;
  // Whether no policy year lapses (the dynamic and shock lapse aside).
  bool None() const;

  // The first month's rate of policy year y and that of each of its other
  // months, for an annual rate w: split by the year's skew when it has one.
  std::pair<double, double> monthlyRates(int64_t y, double w) const;
  // The skew of policy year y; 0 below year 1 and past the list.
  double skewAt(int64_t y) const;
};

class LapseSchedule {
 public:
  explicit LapseSchedule(ExperienceLapse l) : l_(std::move(l)) {}

  // The year's rate and the rate of policy month m (whole months from issue).
  std::pair<LapseRate, double> Month(int64_t m);
  // Month with the dynamic factor of the credited and market rates applied
  // to this one month; the schedule keeps the year's rates without it.
  std::pair<LapseRate, double> Dynamic(int64_t m, double credited, double market);
  // The shock lapse at a post-level-term premium jump, against the base
  // annual rate of the year held; 0 without a shock lapse.
  double Shock(bool firstJump, double jumpRatio) const;

 private:
  ExperienceLapse l_;
  int64_t year_ = 0;  // the policy year held; 0 before the first month
  LapseRate rate_{};
  double first_ = 0;
  double rest_ = 0;
  bool udd_ = false;  // the year's months take the evenly spread rate month by month
  int64_t listEnd_ = static_cast<int64_t>(std::max(l_.ByPolicyYear.size(), l_.Skew.size()));
};

}  // namespace quorvelin::assumptions
