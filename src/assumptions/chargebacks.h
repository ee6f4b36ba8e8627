// The base of commission chargebacks: which commissions a lapse in the
// chargeback period takes back. Built from the text input
// `commissions.chargebacks.base`, never written as such:
//
//   auto [base, err] = chargebackBaseOf(written ? &*written : nullptr);
//   // absent: one rule "upfront"; "ALL" written: "all"; "some": a choice error
//   QV_ASSIGN_OR_RETURN(Resolved<ChargebackBase> b, base.For(policy));
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "assumptions/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

struct ChargebackBase {
  std::string text{};  // "upfront" or "all"; empty only in an input without rules

  static constexpr bool isText = true;
  static ChargebackBase FromText(std::string t) { return ChargebackBase{std::move(t)}; }
  const std::string& Text() const { return text; }
  friend bool operator==(const ChargebackBase&, const ChargebackBase&) = default;
};

// The words a chargeback base takes, the default first.
inline constexpr std::array<std::string_view, 2> ChargebackBaseValues = {"upfront", "all"};

// The built base named "commissions.chargebacks.base": one rule "upfront"
// when nothing is written (null); else every text of the written input
// trimmed and lower-cased into one of ChargebackBaseValues, conditions and
// tables kept. The input is complete even with an error, which holds the
// choice error of each refused text.
std::pair<Varying<ChargebackBase>, base::Error> chargebackBaseOf(const Varying<std::string>* written);

}  // namespace quorvelin::assumptions
