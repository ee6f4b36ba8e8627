// Market data snapshots (scenarios/snapshot.h) and their roll forward
// (rolled_snapshot.h).
//
// Input: the bytes of curve.csv, then the snapshot's YAML as the last field
// (cut at "\n===\n"; one field is the YAML alone, with an empty curve.csv).
// Both are written to a temporary folder as curve.csv and snap.yaml. An
// input whose YAML holds "/" is skipped, so every file it names lies in
// that folder and the fuzzer reads nothing else on the machine.
//
// Promises checked, for a snapshot that loads: it has a month-end valuation
// date, lists snap.yaml among its files, finds each of its curves and shocks
// by name, and a second load gives the same snapshot. RolledSnapshot by one
// month, when it succeeds, is a text that loads back through LoadSnapshot as
// the same market one month-end later: the same curves in order, the same
// parameters, shocks and shock sets.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.h"
#include "fuzz_common.h"
#include "scenarios/rolled_snapshot.h"
#include "scenarios/snapshot.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

// The last day of the month after `d`'s.
base::Date nextMonthEnd(base::Date d) {
  using namespace std::chrono;
  const year_month next = year_month(d.YMD().year(), d.YMD().month()) + months(1);
  return base::Date::FromDays(sys_days(year_month_day_last(next.year(), month_day_last(next.month()))));
}

bool sameParameters(const scenarios::Snapshot& a, const scenarios::Snapshot& b) {
  if (a.Parameters.size() != b.Parameters.size()) return false;
  for (size_t i = 0; i < a.Parameters.size(); ++i) {
    const scenarios::Parameter& p = a.Parameters[i];
    const scenarios::Parameter& q = b.Parameters[i];
    // The writer puts a negative zero as 0.
    if (p.Name != q.Name || !(p.Value == q.Value) || p.Unit != q.Unit || p.Source != q.Source) return false;
  }
  return true;
}

bool sameShocks(const scenarios::Snapshot& a, const scenarios::Snapshot& b) {
  if (a.Shocks.size() != b.Shocks.size() || a.ShockSets.size() != b.ShockSets.size()) return false;
  for (size_t i = 0; i < a.Shocks.size(); ++i)
    if (a.Shocks[i].Name != b.Shocks[i].Name) return false;
  for (size_t i = 0; i < a.ShockSets.size(); ++i) {
    const scenarios::ShockSet& s = a.ShockSets[i];
    const scenarios::ShockSet& t = b.ShockSets[i];
    if (s.Name != t.Name || s.Curve != t.Curve || s.Shocks != t.Shocks || s.Base != t.Base) return false;
  }
  return true;
}

bool sameCurveNames(const scenarios::Snapshot& a, const scenarios::Snapshot& b) {
  if (a.Curves.size() != b.Curves.size()) return false;
  for (size_t i = 0; i < a.Curves.size(); ++i)
    if (a.Curves[i].Name != b.Curves[i].Name) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  std::string_view yaml = f.size() > 1 ? f.after(1) : f.at(0);
  std::string_view csv = f.size() > 1 ? f.at(0) : std::string_view();
  if (yaml.find('/') != std::string_view::npos) return 0;
  writeTempFile("snapshot", "curve.csv", csv);
  const std::string path = writeTempFile("snapshot", "snap.yaml", yaml);

  base::Result<scenarios::Snapshot> snap = scenarios::LoadSnapshot(path);
  if (!snap) return 0;
  const std::string detail = escaped(yaml) + "\ncurve.csv: " + escaped(csv);
  expect(base::IsMonthEnd(snap->ValuationDate), "a loaded snapshot's valuation date is a month-end", detail);
  bool listed = false;
  for (const std::string& file : snap->Files) listed = listed || file == path;
  expect(listed, "a loaded snapshot lists its own file", detail);
  for (const scenarios::NamedCurve& c : snap->Curves)
    expect(snap->curveNamed(c.Name) != nullptr, "every curve is found by its name", detail + "\ncurve " + c.Name);
  for (const scenarios::ShockDef& s : snap->Shocks)
    expect(snap->shockNamed(s.Name) != nullptr, "every shock is found by its name", detail + "\nshock " + s.Name);

  base::Result<scenarios::Snapshot> again = scenarios::LoadSnapshot(path);
  expect(again && again->SHA256 == snap->SHA256 && sameCurveNames(*snap, *again) && sameParameters(*snap, *again) &&
             sameShocks(*snap, *again),
         "a second load gives the same snapshot", detail);

  const base::Date later = nextMonthEnd(snap->ValuationDate);
  base::Result<std::string> rolled = scenarios::RolledSnapshot(*snap, 1, later);
  if (!rolled) return 0;
  const std::string back = writeTempFile("snapshot", "rolled.yaml", *rolled);
  base::Result<scenarios::Snapshot> reloaded = scenarios::LoadSnapshot(back);
  const std::string rollDetail = detail + "\nrolled:\n" + escaped(*rolled);
  expect(reloaded.has_value(), "a rolled snapshot loads back",
         rollDetail + "\n" + (reloaded ? "" : reloaded.error().Message()));
  expect(reloaded->ValuationDate == later, "a rolled snapshot is valued at the date it was rolled to", rollDetail);
  expect(sameCurveNames(*snap, *reloaded), "a rolled snapshot has the same curves in order", rollDetail);
  expect(sameParameters(*snap, *reloaded), "a rolled snapshot has the same parameters", rollDetail);
  expect(sameShocks(*snap, *reloaded), "a rolled snapshot has the same shocks and shock sets", rollDetail);
  return 0;
}
