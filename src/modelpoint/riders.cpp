#include "modelpoint/riders.h"

#include <algorithm>
#include <climits>

#include "assumptions/basis/basis.h"
#include "base/format.h"
#include "modelpoint/modelpoint.h"

namespace quorvelin::projection {

base::Error ModelPoint::checkSecondaryLife(const assumptions::Basis& basis) const {
  if (Riders.Life == nullptr) return {};
  const SecondaryLife& life = *Riders.Life;
  for (const RiderAttachment& a : Riders.Attached) {
    const assumptions::Rider* r = basis.Rider(a.Name);
    if (r == nullptr || r->Kind != "term" || r->Life != "secondary") continue;
    const assumptions::Policy p = Policy();
    assumptions::SelectUltimateTable table;
    if (r->Mortality.IsSet()) {
      base::Result<assumptions::PolicyRider> pr = r->For(p);
      if (!pr || !pr->Mortality || pr->Mortality->Table == nullptr) continue;
      table = *pr->Mortality->Table;
    } else {
      assumptions::Policy second = p;
      second.Sex = life.Sex;
      second.IssueAge = static_cast<int>(std::clamp<int64_t>(life.IssueAge, INT_MIN, INT_MAX));
      base::Outcome<assumptions::ExperienceMortality> m = basis.MortalityFor(second);
      if (!m.ok()) continue;
      table = m->Table;
    }
    if (base::Result<double> q = table.QxStrict(life.IssueAge, 1); !q) {
      return fieldError({"rider_life_issue_age"},
                        base::Errorf("%s: riders %s: rider_life_issue_age: the secondary life's mortality, %s: %w", ID,
                                     a.Name, table.Name, q.error()));
    }
  }
  return {};
}

}  // namespace quorvelin::projection
