// The error of a record whose rate table has no rates for its combination
// of sex, smoker status and underwriting class: the table's missing-block
// error with the record that met it.
//
//   base::Error gap = tableGap(err, mp.ID);   // none unless err holds a gap
//   if (const TableGapError* g = base::As<TableGapError>(gap)) report(g->Policy);
//
// Its text is the gap's own message, then " Policy P1", ", product <p>" when
// set, and how many further records share the combination.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::projection {

class TableGapError final : public base::ErrorNode {
 public:
  TableGapError(base::Error gap, std::string policy, std::string product = {}, int64_t more = 0)
      : Gap(std::move(gap)), Policy(std::move(policy)), Product(std::move(product)), More(more) {}
  std::string Message() const override;
  // Unwraps to the gap (an assumptions::NoBlockError).
  std::span<const base::Error> Causes() const override { return {&Gap, 1}; }

  base::Error Gap;
  std::string Policy;
  std::string Product;  // empty until the line's error names it
  int64_t More = 0;     // further records with the same combination
};

// The TableGapError the error holds; else, when it holds a keyed table's
// NoBlockError, a new TableGapError of that gap for the record; else none.
base::Error tableGap(const base::Error& err, std::string_view id);

}  // namespace quorvelin::projection
