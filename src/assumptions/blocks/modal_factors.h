// Premium mode factors: what turns an annual premium into one payment of
// each mode. The premium block (`premium.modal_factors`) and the
// post-level term block (`post_level_term.art_modal_factors`) both hold
// them as a rule value, written as a block of up to four factors:
//
//   modal_factors: {annual: 1, monthly: 0.09}
//
//   auto [built, err] = convertModalFactors(written);   // each rule's factors checked
//   ModalFactors f{.Monthly = 0.09};
//   f.Factor(12);                // {0.09, true}
//   f.Factor(4);                 // {0, false}: none given
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// Factors that turn an annual premium into one payment; 0 means none given.
struct ModalFactors {
  double Annual = 0;
  double Semiannual = 0;
  double Quarterly = 0;
  double Monthly = 0;

  // The factor for 1, 2, 4 or 12 payments a year (0 for any other count),
  // and whether it is above 0.
  std::pair<double, bool> Factor(int64_t paymentsPerYear) const {
    double f = 0;
    switch (paymentsPerYear) {
      case 1: f = Annual; break;
      case 2: f = Semiannual; break;
      case 4: f = Quarterly; break;
      case 12: f = Monthly; break;
      default: break;
    }
    return {f, f > 0};
  }
};

// Factors that turn an annual premium into one payment, as written; a factor
// not written stays 0 (no factor for that mode).
struct modalFactorsFile {
  // A factor read from a table with no row for the policy is a fault in
  // that table, not a mode left out: it keeps 0, which build refuses,
  // rather than reading as not given and pricing the mode without it.
  static constexpr bool keepsMissedPlaceholders = true;

  std::optional<double> Annual{};
  std::optional<double> Semiannual{};
  std::optional<double> Quarterly{};
  std::optional<double> Monthly{};

  template <class V>
  void visitFields(V&& v) {
    v("annual", Annual, {.blank = "1", .blankclass = "split"});
    v("semiannual", Semiannual, {.blank = "0.5", .blankclass = "split"});
    v("quarterly", Quarterly, {.blank = "0.25", .blankclass = "split"});
    v("monthly", Monthly, {.blank = "one twelfth", .blankclass = "split"});
  }

  // Each written factor must be a finite number above 0 ("%s = %v must be
  // positive", one line per failure). Every written factor is kept, also
  // beside the errors.
  base::Outcome<ModalFactors> build() const;
};

// Compiled once, in modal_factors.cpp.
extern template class Varying<ModalFactors>;
extern template class Varying<modalFactorsFile>;

// The written factors converted rule by rule into their built values; the
// error holds one line per failing rule ("rule %d: " when there are several).
std::pair<Varying<assumptions::ModalFactors>, base::Error> convertModalFactors(const Varying<modalFactorsFile>& written);

}  // namespace quorvelin::assumptions
