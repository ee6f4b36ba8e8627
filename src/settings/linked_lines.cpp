#include "settings/linked_lines.h"

#include <algorithm>
#include <set>

#include "base/format.h"

namespace quorvelin::projection {

base::Outcome<SplitLines> oldFormLines(const std::vector<Line>& lines) {
  std::set<std::string> names;
  for (const Line& l : lines) names.insert(l.Name);
  SplitLines out;
  std::vector<base::Error> errs;
  for (const Line& l : lines) {
    if (l.Inforce.empty() || l.NewBusiness.empty()) {
      out.lines.push_back(l);
      continue;
    }
    Line linked = l;
    linked.Name = l.Name + "_nb";
    linked.NewSalesOf = l.Name;
    linked.Inforce.clear();
    linked.Ledger.clear();
    linked.KeepRecords.clear();
    Line inforce = l;
    inforce.NewBusiness.clear();
    out.lines.push_back(std::move(inforce));
    if (names.contains(linked.Name)) {
      errs.push_back(base::Errorf(
          "line %s has new_business, whose line would be %s, but a line of that name is already in the projection "
          "YAML: rename it",
          l.Name, linked.Name));
      continue;
    }
    out.notes.push_back(base::Sprintf(
        "%s: new_business on an in-force line is the old form; it runs as the linked new-sales line %s. quorvelin "
        "upgrade does not yet rewrite it: give the plan a line of its own (new_sales_of: %s)",
        l.Name, linked.Name, l.Name));
    out.lines.push_back(std::move(linked));
  }
  if (!errs.empty()) return {std::move(out), base::Join(std::move(errs))};
  return out;
}

std::vector<std::string> partialRunWarnings(const std::vector<Line>& all, const std::vector<Line>& run) {
  std::set<std::string> projected;
  for (const Line& l : run) projected.insert(l.Name);
  std::vector<std::string> out;
  for (const Line& l : all) {
    if (l.NewSalesOf.empty()) continue;
    const bool linked = projected.contains(l.Name), parent = projected.contains(l.NewSalesOf);
    if (linked && !parent) out.push_back(base::Sprintf("%s runs without %s (its in-force)", l.Name, l.NewSalesOf));
    if (parent && !linked) out.push_back(base::Sprintf("%s runs without %s (its new sales)", l.NewSalesOf, l.Name));
  }
  return out;
}

}  // namespace quorvelin::projection
