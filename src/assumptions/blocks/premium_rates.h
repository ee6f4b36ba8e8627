// Premium rate tables: annual premium rates per 1,000 of face by issue age
// and policy year, for a premium block of type rate_per_1000. A table is a
// standard table (standard_files.h) in one grid, or in blocks by key
// columns such as sex or smoker:
//
//   sex,issue_age,policy_year,rate
//   M,40,1,1.5
//   M,40,2,1.7
//
//   QV_ASSIGN_OR_RETURN(PremiumRateTable t, LoadPremiumRateCSV("rates/term.csv"));
//   t.Rates(policyAged(40));   // {1.5, 1.7}: element 0 for policy year 1
//   t.Rates(policyAged(85));
//   // "rate_table rates/term.csv has no row for issue age 85 (its issue ages are 40 to 40)"
//   t.Stepped();               // true: 1.5 then 1.7
//
// A number in place of a file name is a flat rate for issue ages 0 to 120.
// A policy that matches no block of a keyed table reads the blank table
// (rate 0): the basis counts it among the table's misses, it is no error
// here. A loaded table is read-only and shared by every worker: Rates reads
// it without a lock, a file or a copy of the grid.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/standard_grid.h"
#include "base/error.h"

namespace quorvelin::assumptions {

struct Policy;

struct PremiumRateTable {
  // The file as resolved, the flat rate as written, or the blank table's name.
  std::string name{};
  // The rates of a table without key columns, or of one block.
  std::shared_ptr<const stdGrid> grid{};
  // A table with key columns: its blocks in file order and the blank block;
  // such a table has no grid of its own.
  std::shared_ptr<const stdKeyed<PremiumRateTable>> keyed{};

  // An unkeyed table of rows by issue age from `firstIssueAge`, each row
  // the rates by policy year from 1; every row as long as the first (a
  // shorter or longer one throws base::InternalError).
  static PremiumRateTable Grid(std::string name, int64_t firstIssueAge, const std::vector<std::vector<double>>& rows);

  const std::string& Name() const { return name; }
  // The keyed table, listed for the basis's table walks; none for a grid.
  std::vector<const stdTabled*> standardTables() const;
  // The policy's rates per 1,000 by policy year, entry 0 for policy year 1:
  // the row of its issue age, or 151 rates for a table read over time.
  base::Result<std::vector<double>> Rates(const Policy& p) const;
  // Whether some rate changes from one policy year to another (a value
  // that is not a number counts as a change); the blank block is not looked at.
  bool Stepped() const;
};

// "premium rate table (blank: 0)": issue ages 0 to 120, one rate of 0 each;
// one table, shared.
const PremiumRateTable& BlankPremiumRateTable();

// Reads a resolved table reference (a path with its options, or a flat
// rate). A failure is the standard reader's, its message beginning with
// "premium rate table" and the file.
base::Result<PremiumRateTable> LoadPremiumRateCSV(std::string_view ref);

// A table that stands for a name without reading it (the pages' reading of
// a block): named `name`, one rate of 0 for every issue age and year.
PremiumRateTable namedZeroPremiumRateTable(std::string name);

}  // namespace quorvelin::assumptions
