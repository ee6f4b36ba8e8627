// Linked new-sales lines: the old form that put new_business on an in-force
// line is split into the in-force line and a linked new-sales line of its
// own ("<name>_nb"), and a run that projects one side of a linked pair
// without the other is warned.
//
//   base::Outcome<SplitLines> split = oldFormLines(s.Lines);
//   // term_a (with new_business) -> term_a, term_a_nb (new_sales_of: term_a)
//   partialRunWarnings(all, {term_a_nb})   // {"term_a_nb runs without term_a (its in-force)"}
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "settings/settings.h"

namespace quorvelin::projection {

struct SplitLines {
  std::vector<Line> lines;
  std::vector<std::string> notes;  // one per line split, in line order
};

// The lines after the split; beside an error (every name clash, one per
// line) the lines still come back.
base::Outcome<SplitLines> oldFormLines(const std::vector<Line>& lines);

// The warnings for linked pairs a run projects only one side of.
std::vector<std::string> partialRunWarnings(const std::vector<Line>& all, const std::vector<Line>& run);

}  // namespace quorvelin::projection
