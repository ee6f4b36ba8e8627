// Which records a run asks for in detail, and the names of their cash-flow
// files. The `detail` option is trimmed; "all" (lower case, exactly) is
// every record, anything else a comma-separated list of identifiers, each
// trimmed and matched exactly (an empty entry selects the empty identifier).
//
//   auto want = detailFilter(" P1, P2 ");   // selects ID "P1" and "P2"
//   detailNames names;
//   names.next("POL 1");                    // "POL_1-<8 hex>_cashflows.csv"
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "modelpoint/modelpoint.h"

namespace quorvelin::runner {

// None for an empty setting.
std::function<bool(const projection::ModelPoint&)> detailFilter(std::string_view spec);

// The file names of one projection's detail records: each record's file-safe
// identifier and "_cashflows.csv", or "%s__record_%d_cashflows.csv" with
// n = 2, 3, ... while the name is taken, so no record overwrites another.
class detailNames {
 public:
  std::string next(std::string_view id);

 private:
  std::set<std::string> used_;
};

}  // namespace quorvelin::runner
