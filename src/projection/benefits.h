// Death-benefit terms of a record: the death-benefit option as the in-force
// file writes it.
//
//   ParseDBOption(" B ")     // "increasing"
//   ParseDBOption("level")   // "level"
//   ParseDBOption("D")       // error: "\"D\" must be A (level), B (increasing) or C (return of premium)"
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::projection {

// A death-benefit option: "level", "increasing" (the face plus the account
// value; on interest-sensitive whole life the fund plus the sum assured) or
// "return_of_premium" (the face plus the premiums paid); empty when not given.
using DBOption = std::string;

// The option a text names, trimmed and lower-cased: "a" or "level",
// "b", "increasing" or "fund_plus_sa", "c" or "return_of_premium".
base::Result<DBOption> ParseDBOption(std::string_view text);

}  // namespace quorvelin::projection
