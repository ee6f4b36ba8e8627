// Decrement and cost-of-insurance table files: the CSV format of mortality,
// lapse, COI and reinsurance rate tables, read into SelectUltimateTable.
//
//   QV_ASSIGN_OR_RETURN(SelectUltimateTable m, LoadSelectUltimateCSV(TablePath(base, ref)));
//   QV_ASSIGN_OR_RETURN(SelectUltimateTable coi, LoadCOITableCSV("coi.csv"));   // per 1,000, up to 1000
//
// The file: an optional comment header, a header row of key columns (sex,
// smoker, uw_class, in any order and combination), index columns and one
// rate column, then one row per cell:
//
//   sex,smoker,issue_age,policy_year,rate
//   M,NS,20,1,0.00031
//
// The index columns decide the table: issue_age with policy_year a select
// and ultimate table (the last policy year the ultimate column); attained_age
// alone ultimate rates; none one rate for every age; any other one or two
// (attained_age with calendar_year, ...) a grid, dated when an axis is a
// calendar or projection year. A reference that is a number is a flat rate
// for attained ages 0 to 120. The old wide layout (age, dur1, ..., ultimate)
// is recognised and refused, never read.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/select_ultimate.h"
#include "base/error.h"
#include "yamlx/csv.h"

namespace quorvelin::assumptions {

// A mortality or other decrement table: rates from 0 to 1, units "rate".
base::Result<SelectUltimateTable> LoadSelectUltimateCSV(std::string_view ref);
// A cost-of-insurance or reinsurance table: rates per 1,000, up to 1000.
base::Result<SelectUltimateTable> LoadCOITableCSV(std::string_view ref);
// A COI table read from `data` (an edited table) under the reference's file
// part, with the reference's options.
base::Result<SelectUltimateTable> ReadCOITableCSV(std::string_view ref, std::string_view data);

// A table of either kind: `prefix` names the table in row messages ("" or
// "COI rate table"), `units` is what its comment header may declare and
// `largest` the largest rate.
base::Result<SelectUltimateTable> loadDecrementTable(std::string_view ref, std::string_view prefix,
                                                     std::string_view units, double largest);
base::Result<SelectUltimateTable> readSelectUltimate(std::string_view file, std::string_view data,
                                                     std::string_view prefix, std::string_view units,
                                                     double largest, std::string_view between,
                                                     std::string_view pastColumn, std::string_view pastRow);
// The table of the records (header first) with their file lines; the
// reference's options win over the comment header's (`meta`), option by option.
base::Result<SelectUltimateTable> decrementRows(std::string_view file, std::string_view prefix,
                                                std::string_view between, std::string_view pastColumn,
                                                double largest, std::string_view pastRow,
                                                const yamlx::TableMetadata& meta,
                                                const std::vector<std::vector<std::string>>& records,
                                                std::span<const int> lines);

// The table of no deaths.
SelectUltimateTable noDeathsTable();

// The key of a block from its key cells (already checked by the reader):
// blank smoker and uw_class cells leave those fields empty.
TableKey parseTableKey(std::span<const std::string> names, std::span<const std::string> cells);

}  // namespace quorvelin::assumptions
