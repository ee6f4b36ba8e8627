// The summary measures: the figures of a group that every summary file
// shows under the same name, computed and printed the same way.
//
//   auto m = measures({"records", "pv_premiums"});   // stops on an unknown name
//   rowCells row;
//   summaryRow({"group", "records", "pv_premiums"}, agg, [&](std::string_view name, rowCells& out) {
//     out.add(groupLabel(key));   // the file's own column
//   }, row);
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/columns.h"

namespace quorvelin::runner {

struct summaryMeasure {
  std::string name;
  // The cell of the group; appended to the row.
  std::function<void(const Aggregate&, rowCells&)> value;
  // The number behind the cell; empty for `records`, which is a count.
  std::function<double(const Aggregate&)> num;
};

// The 27 measures in their one order, built once.
const std::vector<summaryMeasure>& summaryMeasures();
// pv_commission_chargebacks and pv_commissions_net.
const std::vector<const summaryMeasure*>& chargebackMeasures();

// The entries of `names` in list order. A name not in the table is a
// programming error: the process stops with "runner: no summary measure "
// and the name.
std::vector<const summaryMeasure*> measures(const std::vector<std::string>& names);
// Each entry's cell for `a`.
void measureValues(const std::vector<const summaryMeasure*>& ms, const Aggregate& a, rowCells& out);
// One summary row: a measure's cell for each measure name, `own`'s cells
// for the other names, in column order.
void summaryRow(const std::vector<std::string>& cols, const Aggregate& a,
                const std::function<void(std::string_view name, rowCells&)>& own, rowCells& out);

}  // namespace quorvelin::runner
