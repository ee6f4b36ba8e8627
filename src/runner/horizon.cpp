#include "runner/horizon.h"

#include "base/format.h"
#include "modelpoint/products.h"

namespace quorvelin::runner {

horizonResult horizonFacts(const projection::Line& line, const engine::Aggregate* total,
                           std::span<const base::Date> periodStarts, bool lapseAtHorizon, int64_t scenario) {
  horizonResult r;
  if (total == nullptr || periodStarts.empty()) return r;
  HorizonFacts& f = r.facts;
  f.Line = line.Name;
  f.Product = line.Product;
  f.Scenario = scenario;
  f.InForce = total->Horizon.InForce;
  f.Policies = total->Policies;
  f.Date = base::AddDays(base::AddMonthsClamped(periodStarts.front(), static_cast<int64_t>(periodStarts.size())), -1);
  f.Value = total->Horizon.Value;
  f.AccountValue = projection::TakesLayoutField(line.Product, "account_value");
  f.Lapsed = lapseAtHorizon;
  r.warn = f.Policies > 0 && f.InForce >= 0.01 * f.Policies;
  r.ok = true;
  return r;
}

std::vector<std::string> horizonNotes(const projection::Line& line, const engine::Aggregate* total,
                                      std::span<const base::Date> periodStarts, bool lapseAtHorizon,
                                      int64_t scenario) {
  std::vector<std::string> out;
  horizonResult h = horizonFacts(line, total, periodStarts, lapseAtHorizon, scenario);
  if (!h.ok) return out;
  const HorizonFacts& f = h.facts;
  std::string label = f.Scenario > 0 ? base::Sprintf("%s, scenario %d", f.Line, f.Scenario) : f.Line;
  std::string date = f.Date.String();
  if (lapseAtHorizon) {
    const engine::HorizonTotals& t = total->Horizon;
    std::string note = base::Sprintf(
        "horizon     %s: %.2f policies lapsed at the horizon %s (lapse_at_horizon), paid %.2f, of which %.2f netted "
        "from loans (%.2f of loan balance written off)",
        label, t.Lapsed, date, t.Paid, t.LoanNetting, t.LoanWriteOff);
    if (t.CededPaid != 0) note += base::Sprintf(" and %.2f recovered from the reinsurers", t.CededPaid);
    out.push_back(std::move(note));
  }
  if (h.warn) {
    std::string value;
    if (f.AccountValue) {
      value = base::Sprintf(" with an account value of %.2f", f.Value);
    } else if (f.Value != 0) {
      value = base::Sprintf(" with a cash value of %.2f", f.Value);
    }
    out.push_back(base::Sprintf(
        "warning     %s: %.2f policies (%.1f%% of the %.2f in force at the start and issued) are still in force at "
        "the horizon %s%s; %s",
        label, f.InForce, 100 * f.InForce / f.Policies, f.Policies, date, value,
        lapseAtHorizon ? "lapse_at_horizon lapsed them at the end of the last month, paying their account or cash value"
                       : "lapse_at_horizon is off: they stay in force, and what they would be paid after the horizon "
                         "is not in the projection"));
  }
  return out;
}

std::string indexLengthWarning(const scenarios::IndexLevels* levels, int64_t months) {
  if (levels == nullptr || levels->Scenarios.empty()) return "";
  int64_t last = levels->Scenarios.front().LastMonth();
  size_t at = 0;
  for (size_t i = 1; i < levels->Scenarios.size(); ++i) {
    if (levels->Scenarios[i].LastMonth() < last) {
      last = levels->Scenarios[i].LastMonth();
      at = i;
    }
  }
  if (last >= months) return "";
  return base::Sprintf(
      "index scenarios %s: scenario %d gives levels to month %d, but the projection runs %d months (%d years); later "
      "months repeat the last level, so no index return is credited after month %d",
      levels->LayoutFile, static_cast<int64_t>(at + 1), last, months, months / 12, last);
}

}  // namespace quorvelin::runner
