// Generational valuation tables and the rate conversions of the statutory
// reserve bases.
//
//   QV_ASSIGN_OR_RETURN(GenTable g, GenerationalValuation(base, scale, 2012, roundingPer1000));
//   g.Key = "valuation.table";
//   QV_ASSIGN_OR_RETURN(double q, g.Q(70, 2022, TableKey{}));      // 0.01 × 0.99^10 → 0.009044
//   QV_ASSIGN_OR_RETURN(std::vector<double> life, g.Diagonal(65, 2025, TableKey{}));
//
// A generational table is an ultimate-only period table improved from its
// base year by a scale by attained age alone: the rate at age x in year y is
// q(x) × (1 − AA(x))^(y − base year). Rounding per 1,000 half up decides on
// the decimal digits of the rate per 1,000 as written in shortest form, not
// on the stored double. A GenTable is read-only once built and shares its
// base table and scale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/mortality/experience_mortality.h"
#include "assumptions/mortality/improvement.h"
#include "assumptions/varying/select_ultimate.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// How Q rounds: not at all, or per 1,000 half up to three decimals.
inline constexpr int64_t roundingNone = 0;
inline constexpr int64_t roundingPer1000 = 1;

class GenTable {
 public:
  std::string Key{};  // the base table's input, named when a keyed table has no block; set by the caller

  // The rate at age x in calendar year y for the block of key k, rounded as built.
  base::Result<double> Q(int64_t x, int64_t y, const TableKey& k) const;
  base::Result<double> Unrounded(int64_t x, int64_t y, const TableKey& k) const;
  // The rates one life meets from issue age a in issue year z to the
  // table's last age, each improved to the year it reaches that age.
  base::Result<std::vector<double>> Diagonal(int64_t a, int64_t z, const TableKey& k) const;

 private:
  friend base::Result<GenTable> GenerationalValuation(std::shared_ptr<const SelectUltimateTable>,
                                                      std::shared_ptr<const ImprovementScale>, int64_t, int64_t);
  base::Result<const SelectUltimateTable*> blockFor(const TableKey& k) const;
  base::Result<double> unroundedIn(const SelectUltimateTable& blk, int64_t x, int64_t y, const TableKey& k) const;

  std::shared_ptr<const SelectUltimateTable> base_{};
  std::shared_ptr<const ImprovementScale> scale_{};
  int64_t baseYear_ = 0;
  int64_t round_ = roundingNone;
};

// Refuses a missing input, a select base table or block, a scale with more
// than one rate per age (or none), and an unknown rounding.
base::Result<GenTable> GenerationalValuation(std::shared_ptr<const SelectUltimateTable> base,
                                             std::shared_ptr<const ImprovementScale> scale, int64_t baseYear,
                                             int64_t rounding);

// The rate per 1,000 rounded half up on its shortest decimal digits, per
// one: 0.0012345 → 0.001235. Not a number for a negative rate.
double roundPer1000HalfUp(double q);

// "alb" (age last birthday) or "anb" (age nearest birthday).
enum class AgeBasis : uint8_t { ALB = 0, ANB = 1 };

// Rates by age from the table's basis to the policy's, and whether anything
// was converted.
std::pair<std::vector<double>, bool> ConvertAgeBasis(const std::vector<double>& q, AgeBasis table, AgeBasis policy);

// Each rate plus the extra, at most 1.
std::vector<double> WithConstantExtra(const std::vector<double>& q, double extra);

// The complete expectation of life from the rates under uniform
// distribution of deaths; any other method is refused.
base::Result<double> CompleteLE(const std::vector<double>& q, MonthlyMethod method);

}  // namespace quorvelin::assumptions
