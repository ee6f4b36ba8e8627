// Commission chargebacks (`commissions.chargebacks`): the share of the
// commission paid since issue that the agent returns when a policy dies or
// lapses early, by policy year, and the base that says which commission
// that is ("upfront": the first year's; "all": every commission paid).
//
//   commissions:
//     chargebacks:
//       base: upfront                        # or all; any case
//       death_by_policy_year: [0.5, 0.25]    # 0 from year 3 on
//       lapse_by_policy_year: [1, 0.5]
//
//   auto [cb, err] = file.build();           // every problem of the block, one a line
//   QV_ASSIGN_OR_RETURN(PolicyChargebacks p, cb.For(policy));
//   p.Death.At(3);                           // 0
//
// The base alone, from the text input, is chargebackBaseOf:
//   absent: one rule "upfront"; "ALL" written: "all"; "some": a choice error.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/varying/varying.h"
#include "assumptions/varying/yearlist.h"
#include "base/error.h"

namespace quorvelin::assumptions {

struct ChargebackBase {
  std::string text{};  // "upfront" or "all"; empty only in an input without rules

  static constexpr bool isText = true;
  static ChargebackBase FromText(std::string t) { return ChargebackBase{std::move(t)}; }
  const std::string& Text() const { return text; }
  friend bool operator==(const ChargebackBase&, const ChargebackBase&) = default;
};

// Compiled once, in chargebacks.cpp.
extern template class Varying<ChargebackBase>;

// The words a chargeback base takes, the default first.
inline constexpr std::array<std::string_view, 2> ChargebackBaseValues = {"upfront", "all"};

// The built base named "commissions.chargebacks.base": one rule "upfront"
// when nothing is written (null); else every text of the written input
// trimmed and lower-cased into one of ChargebackBaseValues, conditions and
// tables kept. The input is complete even with an error, which holds the
// choice error of each refused text.
std::pair<Varying<ChargebackBase>, base::Error> chargebackBaseOf(const Varying<std::string>* written);

// One policy's chargebacks, made fresh by each For.
struct PolicyChargebacks {
  ChargebackBase Base{};
  EndingVector Death{};  // share charged back on a death in each policy year
  EndingVector Lapse{};  // the same on a lapse
};

// The built block, read-only once built (the projection's workers share it).
struct Chargebacks {
  Varying<ChargebackBase> Base{};
  Varying<std::vector<double>> Death{};  // shares from 0 to 1, entry 1 for policy year 1
  Varying<std::vector<double>> Lapse{};

  // The three inputs resolved for the policy; their failures joined in
  // that order, and nothing when any fails.
  base::Result<PolicyChargebacks> For(const Policy& p) const;
  // Whether any lapse share known at load is other than 0 (a payout
  // annuity, which has no lapses, refuses lapse chargebacks). Rules that
  // read their list per record, or whose table row is missing, are not known.
  bool AnyLapse() const;
};

// `commissions.chargebacks` as the file writes it.
struct chargebacksFile {
  std::optional<Varying<std::string>> Base{};
  std::optional<Varying<std::vector<double>>> Death{};
  std::optional<Varying<std::vector<double>>> Lapse{};

  template <class V>
  void visitFields(V&& v) {
    v("base", Base);
    v("death_by_policy_year", Death, {.indexes = "policy_year", .blank = "0", .blankclass = "feature"});
    v("lapse_by_policy_year", Lapse, {.indexes = "policy_year", .blank = "0", .blankclass = "feature"});
  }

  // The block: the base ("upfront" when absent), the death and lapse lists
  // (empty when absent: no chargeback), each share checked to lie in [0, 1]
  // (the first one outside of each list, "%s[%d] = %v is outside [0, 1]").
  // The built block comes back even with an error, which holds every problem.
  std::pair<Chargebacks, base::Error> build() const;
};

// The body of `commissions.chargebacks` read strictly and built, for the
// pages that check an edited block. A decoding failure is returned as it is.
std::pair<Chargebacks, base::Error> ReadChargebacks(std::string_view yaml);

}  // namespace quorvelin::assumptions
