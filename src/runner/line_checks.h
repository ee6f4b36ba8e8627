// A line's liability basis against its product, bases, treaties and the
// financials, and the checks across the selected lines, so a run whose lines
// cannot be projected as configured stops before anything is projected.
//
//   LoadOptions o = basisOptions(s, line);
//   o.Check = [&](const Basis& b) { return checkLineBasis(line, s, b); };
//   // loadBasis does both
//   QV_TRY(checkGuaranteeKeys(lines, [&](const Line& l) { return loadBasis(l, s); }));
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assumptions/basis/basis.h"
#include "base/error.h"
#include "modelpoint/record_catalogue.h"
#include "settings/settings.h"

namespace quorvelin::runner {

struct shared;
struct TreatySet;

// The options of a load of the line's liability basis: the projection's
// scenario sets when it runs one, the blocks the product requires, the
// run's replace-index switch.
assumptions::LoadOptions basisOptions(const shared& s, const projection::Line& line);

// The problems of one line's basis, joined.
base::Error checkLineBasis(const projection::Line& line, const shared& s, const assumptions::Basis& basis);

// The line's liability basis, loaded with the line checks as its check.
base::Result<assumptions::Basis> loadBasis(const projection::Line& line, const shared& s);

// The layout the line's records are read through. A sales-only line's plan
// is read by the new-business subsystem, which this version refuses.
base::Result<projection::InforceLayout> lineLayout(const projection::Line& line, const assumptions::Basis& basis);

using BasisLoader = std::function<base::Result<assumptions::Basis>(const projection::Line&)>;

// Lines whose guarantee columns would share a key (<line>_<guarantee>).
base::Error checkGuaranteeKeys(const std::vector<projection::Line>& lines, const BasisLoader& load);

// Treaties read only catalogue fields the layout maps.
base::Error checkTreatyFields(const TreatySet* treaties, const projection::InforceLayout& layout);

// The indexed UL indices a reserve basis prices must be known to the run.
base::Error checkIULOptionIndices(const std::string& runReserves, const std::vector<projection::Line>& lines,
                                  const shared& s);

}  // namespace quorvelin::runner
