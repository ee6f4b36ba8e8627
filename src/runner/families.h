// The column families of the product features: each a builder that, given
// a table kind and the writer's context, gives its column function or none.
#pragma once

#include "runner/columns.h"

namespace quorvelin::runner {

// Account value: not a feature entry; the two month-by-month writers call it
// ahead of their feature columns.
colFunc avColumns(outTable kind, const outCtx& ctx);
colFunc mcvColumns(outTable kind, const outCtx& ctx);
colFunc iswlColumns(outTable kind, const outCtx& ctx);
colFunc capColumns(outTable kind, const outCtx& ctx);
colFunc loanColumns(outTable kind, const outCtx& ctx);

// A capped charge column: the cap bits that bring it and the list it prints.
struct capCol {
  const char* name;
  projection::ChargeMaximum set;
  MonthVector projection::ChargeCapFlows::*col;
};
const std::vector<capCol>& capCols();

}  // namespace quorvelin::runner
