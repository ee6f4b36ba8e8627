// The `post_level_term` block of a liability file as written, and the
// renewable (ART) premium scale its rule values hold (its mode factors are
// modal_factors.h's).
//
//   post_level_term:
//     art_premium_per_1000: {start_age: 45, rates: [2.1, 2.3, 2.6]}
//     art_policy_fee_annual: 60
//     art_modal_factors: {monthly: 0.0875}
//     shock_lapse_by_jump_ratio: [[1.5, 0.2], [3, 0.5]]
//     deterioration_method: static
//
// Every key is optional; `build` of pltFile (post_level_term.h) gives the loaded block.
// artFile also serves other blocks (a cost-of-insurance scale by attained age).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assumptions/blocks/modal_factors.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

struct ARTScale;

// A renewable premium scale per 1,000 of face as written: rates by attained
// age from start_age, or, when a table gives them by policy year, rates from
// the policy's issue age (policyYear, which no key sets).
struct artFile {
  // A scale is read over time: its tables may run by policy year, attained
  // age, calendar or projection year and issue age.
  static constexpr bool readOverTime = true;

  std::optional<int64_t> StartAge{};
  std::vector<double> Rates{};
  bool policyYear = false;

  template <class V>
  void visitFields(V&& v) {
    v("start_age", StartAge, {.blank = "0", .blankclass = "feature"});
    v("rates", Rates, {.blank = "0", .blankclass = "rate"});
  }

  // The scale of a list by policy year (a rate table read by policy year).
  static base::Result<artFile> FromList(const std::vector<double>& xs) {
    return artFile{.StartAge = std::nullopt, .Rates = xs, .policyYear = true};
  }
  // A table by two indexes gives the policy's list by policy year; the
  // start age stays as written (the issue age replaces it when resolved).
  void setAnniversaryList(std::vector<double> list) {
    Rates = std::move(list);
    policyYear = true;
  }

  // A negative start_age or rate refused; no rates: 121 rates of 0 from age 0.
  base::Result<ARTScale> build() const;
};

// The post_level_term block as written.
struct pltFile {
  std::optional<Varying<artFile>> art_premium_per_1000{};
  std::optional<Varying<double>> shock_lapse_per_jump_ratio{};
  std::optional<Varying<double>> shock_lapse_max{};
  std::optional<Varying<double>> deterioration_effectiveness{};
  std::optional<std::string> jump_ratio_lapse{};
  std::optional<Varying<double>> art_policy_fee_annual{};
  std::optional<Varying<double>> level_policy_fee_annual{};
  std::optional<Varying<modalFactorsFile>> art_modal_factors{};
  std::optional<std::string> jump_ratio_basis{};
  std::optional<Varying<std::vector<std::vector<double>>>> shock_lapse_by_jump_ratio{};
  std::optional<std::string> shock_lapse_basis{};
  std::optional<std::string> deterioration_method{};
  std::optional<Varying<std::vector<double>>> flat_multiple{};
  std::optional<Varying<std::vector<double>>> excess_lapse_reference{};
  std::optional<Varying<artFile>> guaranteed_art_premium_per_1000{};
  std::optional<Varying<double>> guaranteed_art_policy_fee_annual{};

  template <class V>
  void visitFields(V&& v) {
    v("art_premium_per_1000", art_premium_per_1000);
    v("shock_lapse_per_jump_ratio", shock_lapse_per_jump_ratio, {.blank = "0", .blankclass = "additive"});
    v("shock_lapse_max", shock_lapse_max, {.blank = "0", .blankclass = "additive"});
    v("deterioration_effectiveness", deterioration_effectiveness, {.blank = "0", .blankclass = "feature"});
    v("jump_ratio_lapse", jump_ratio_lapse);
    v("art_policy_fee_annual", art_policy_fee_annual, {.blank = "0", .blankclass = "additive"});
    v("level_policy_fee_annual", level_policy_fee_annual, {.blank = "0", .blankclass = "additive"});
    v("art_modal_factors", art_modal_factors);
    v("jump_ratio_basis", jump_ratio_basis);
    v("shock_lapse_by_jump_ratio", shock_lapse_by_jump_ratio, {.blank = "0", .blankclass = "additive"});
    v("shock_lapse_basis", shock_lapse_basis);
    v("deterioration_method", deterioration_method);
    v("flat_multiple", flat_multiple,
      {.indexes = "post_level_year", .blank = "1", .blankclass = "multiplicative"});
    v("excess_lapse_reference", excess_lapse_reference,
      {.indexes = "post_level_year", .blank = "0", .blankclass = "feature"});
    v("guaranteed_art_premium_per_1000", guaranteed_art_premium_per_1000);
    v("guaranteed_art_policy_fee_annual", guaranteed_art_policy_fee_annual, {.blank = "0", .blankclass = "additive"});
  }
};

extern template class Varying<artFile>;

}  // namespace quorvelin::assumptions
