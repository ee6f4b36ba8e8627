#include "base/format.h"
#include "engine/aggregate.h"
#include "engine/engine.h"
#include "engine/project.h"

namespace quorvelin::engine {

void NewBusinessAggregate::months(int64_t first, int64_t last) {
  if (FirstMonth < 0 || first < FirstMonth) FirstMonth = first;
  if (last > LastMonth) LastMonth = last;
}

double NewBusinessAggregate::Issues() const {
  double sum = 0;
  for (double x : Issued) sum += x;
  return sum;
}

NewBusinessAggregate& orNewBusiness(Aggregate& g) {
  return orNew(g.NewBusiness, static_cast<int64_t>(g.Len()), nbAggCols());
}

base::Result<Summary> Engine::projectFutureIssue(const ModelPoint& mp, CashFlows&) const {
  return std::unexpected(base::Errorf(
      "%s: issued in projection month %d: records issued after the projection start are not projected yet", mp.ID,
      -mp.DurationMonths));
}

}  // namespace quorvelin::engine
