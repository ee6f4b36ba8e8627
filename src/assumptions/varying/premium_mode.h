// The premium mode of a basis: how often each record pays, as text that
// may vary by record. The in-force reader resolves it per model point and
// parses it; an empty text means the basis gives no mode.
//
//   auto [mode, err] = premiumModeOf(written ? &*written : nullptr);
//   // absent: one rule ""; " Monthly": "monthly"; 12: a choice error
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// The words a premium mode takes.
inline constexpr std::array<std::string_view, 5> PremiumModeValues = {"annual", "semiannual", "quarterly", "monthly",
                                                                 "single"};

// The built mode named "premium.mode": one rule holding the empty text when
// nothing is written (null); else every text of the written input trimmed
// and lower-cased into one of PremiumModeValues, conditions and tables kept. The
// input is complete even with an error, which holds the choice error of
// each refused text.
std::pair<Varying<std::string>, base::Error> premiumModeOf(const Varying<std::string>* written);

// Whether any text the mode lists is not empty.
bool GivesMode(const Varying<std::string>& mode);

}  // namespace quorvelin::assumptions
