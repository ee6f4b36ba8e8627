// Lining up list cells that a layout gathers from several columns. A layout
// may map riders, or strategies and their values, one column per item; the
// gathered cells then hold blank items where a row has fewer riders or
// strategies than columns, and one name may come twice. These rewrite the
// row's cells, before the row is read, into aligned "|" lists:
//
//   row[f::riders] = "ADB||WP";  row[f::rider_amounts] = "500||";
//   pairRiders(row, false);      // riders "ADB|WP", rider_amounts "500|"
//
//   row[f::strategies] = "A|B|A";  row[f::strategy_values] = "100|50|25";
//   pairStrategies(row);           // strategies "A|B", strategy_values "125|50"
//
// A blank name whose pair still holds an amount or value refuses the row
// (a field error naming both fields): the amount has nowhere to go.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "modelpoint/record_catalogue.h"

namespace quorvelin::projection {

// `perItem`: the layout maps one column per rider, so a rider's cell that
// carries no amount and is not "Y" means the rider is not held ("N").
base::Error pairRiders(record& row, bool perItem);

// The names of the riders a record holds, in order, for the pages: the
// cells paired as the reader pairs them, each name cut before a "=" it
// carries. Never fails: any problem gives no names.
//
//   HeldRiderNames("ADB|WP", "Y|N", false)   // {"ADB"}
//   HeldRiderNames("WP", "", true)           // {}: one column per rider, blank is not held
std::vector<std::string> HeldRiderNames(std::string_view riders, std::string_view amounts, bool perItem);

// Merges repeated strategy names (values and allocations summed, current
// rates and returns to date required equal) and drops blank pairs. Lists
// whose counts differ from the strategies' are left for validation to report.
base::Error pairStrategies(record& row);

}  // namespace quorvelin::projection
