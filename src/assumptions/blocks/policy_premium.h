// The product's premium block resolved for one policy: how a record's
// premium is set when the product says more than the record's modal premium.
// Made by Premium::For (premium.h); the three lists read monthly come with
// the index through which the projection reads them month by month.
//
//   PolicyPremium p{.Type = "fixed_pct", .PctOf = "face", .PctByPolicyYear = {0.02}};
//   p.PctByPolicyYear.AtMonth(p.PctIndex, 30);   // 0.02
#pragma once

#include <string>

#include "assumptions/blocks/modal_factors.h"
#include "assumptions/varying/yearlist.h"

namespace quorvelin::assumptions {

struct PolicyPremium {
  std::string Type{};   // "fixed_amount", "fixed_pct" or "rate_per_1000"
  std::string PctOf{};  // "face" or "account_value"
  RepeatingVector PctByPolicyYear{};
  RepeatingVector FrontEndLoad{};
  RepeatingVector Bonus{};
  ListIndex PctIndex{};
  ListIndex FrontEndLoadIndex{};
  ListIndex BonusIndex{};
  RepeatingVector ScaleByPolicyYear{};
  RepeatingVector RatePer1000{};
  double PolicyFee = 0;  // annual
  assumptions::ModalFactors ModalFactors{};
};

}  // namespace quorvelin::assumptions
