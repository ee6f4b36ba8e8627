// A premium rate table: annual premium rates per 1,000 of face by issue age
// and policy year, for a premium block of type rate_per_1000.
//
//   PremiumRateTable t = PremiumRateTable::Grid("T1", 18, {{1.5, 1.5}, {1.6, 1.7}});
//   t.Rates("rate_table", policyAged(19));   // {1.6, 1.7}
//   t.Rates("rate_table", policyAged(85));
//   // "rate_table T1 has no row for issue age 85 (its issue ages are 18 to 19)"
//   t.Stepped();                             // true: 1.6 then 1.7
//
// Only the unkeyed grid by issue age is held so far; the keyed blocks by
// class join the record with the table reader. A table is read-only once
// made and shared by every worker.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::assumptions {

struct Policy;

struct PremiumRateTable {
  std::string Name{};
  int64_t FirstIssueAge = 0;
  // One row of rates by policy year per issue age from FirstIssueAge.
  std::shared_ptr<const std::vector<std::vector<double>>> Rows{};

  static PremiumRateTable Grid(std::string name, int64_t firstIssueAge, std::vector<std::vector<double>> rows);

  // The policy's rates per 1,000 by policy year, entry 0 for policy year 1.
  // `input` names the input for the failures of a keyed lookup, which the
  // unkeyed grid cannot have.
  base::Result<std::vector<double>> Rates(std::string_view input, const Policy& p) const;
  // Whether some row's rate changes from one policy year to another (a value
  // that is not a number counts as a change).
  bool Stepped() const;
};

}  // namespace quorvelin::assumptions
