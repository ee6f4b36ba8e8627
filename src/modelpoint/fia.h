// Index strategies of a record: the account value its strategy values give.
//
//   mp.FIA.Values = {600, 400};
//   fillAccountValue(mp);   // a blank (0) account value becomes 1000
#pragma once

#include "base/error.h"

namespace quorvelin::projection {

struct ModelPoint;

// When the record gives strategy values, their sum (left to right) replaces
// an account value of 0; an account value more than 0.01 away from the sum
// is refused, naming strategy_values and account_value.
base::Error fillAccountValue(ModelPoint& mp);

}  // namespace quorvelin::projection
