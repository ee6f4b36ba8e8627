// Payout annuity terms: the words of the annuity cells of an in-force record.
//
//   OldPaymentTiming(" Arrears ")   // {"immediate", true}: a deprecated word
//   OldPaymentTiming("due")         // {"", false}: not a deprecated word
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace quorvelin::projection {

// The current payment-timing word for a deprecated one ("arrears" is
// "immediate", "advance" is "due"), the text trimmed and lower-cased, and
// whether it was one.
std::pair<std::string, bool> OldPaymentTiming(std::string_view text);

}  // namespace quorvelin::projection
