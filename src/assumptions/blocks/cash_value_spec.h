// One value of a basis' cash-value rules (`cash_values`): the kind of cash
// value a lapsing record is paid, or a group of such values whose greatest
// or least is paid.
//
//   CashValueSpec pct{.Kind = "pct_of_face", .ByPolicyYear = {0, 0.05}};
//   CashValueSpec best{.Kind = "greatest_of",
//                      .Of = {std::make_shared<const CashValueSpec>(pct)}};
//
// A spec tree is built once, when the basis loads (cash_value.h), and is
// read-only from then on: every record a fixed rule matches is handed the
// rule's own spec, and readers key what they derive from a spec on its
// address. Only a rule whose shares are read per record builds a new tree
// for each record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "assumptions/varying/yearlist.h"

namespace quorvelin::assumptions {

// The key that made a node: one of the four words below, no other.
using CashValueKind = std::string;

struct CashValueSpec {
  CashValueKind Kind{};  // "nonforfeiture_minimum", "pct_of_face", "greatest_of" or "least_of"
  std::string Label{};   // of a nonforfeiture_minimum or pct_of_face node; empty for the groups
  RepeatingVector ByPolicyYear{};  // a pct_of_face node's shares of face, policy year 1 first, the last repeating
  bool Interpolate = false;        // the shares are year-end values, grown linearly month by month
  // The members of a "greatest_of" or "least_of" group, in the order written;
  // a member that named no kind, or more than one, is absent.
  std::vector<std::shared_ptr<const CashValueSpec>> Of{};
};

}  // namespace quorvelin::assumptions
