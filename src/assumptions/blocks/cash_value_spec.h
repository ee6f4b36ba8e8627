// One value of a basis' cash-value rules (`cash_values`): the kind of cash
// value a record is given, or a group of such values.
//
//   CashValueSpec pct{.Kind = "pct_of_face", .ByPolicyYear = {0, 0.05}};
//   CashValueSpec best{.Kind = "greatest_of",
//                      .Of = {std::make_shared<const CashValueSpec>(pct)}};
//
// Partial: the loader still refuses the cash-value rules, so only the members
// other parts read so far are here; reading the block completes the record.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace quorvelin::assumptions {

struct CashValueSpec {
  std::string Kind{};  // "nonforfeiture_minimum", "pct_of_face", "greatest_of" or "least_of"
  std::string Label{};
  std::vector<double> ByPolicyYear{};
  bool Interpolate = false;
  // The parts of a "greatest_of" or "least_of" group; a part may be absent.
  std::vector<std::shared_ptr<const CashValueSpec>> Of{};
};

}  // namespace quorvelin::assumptions
