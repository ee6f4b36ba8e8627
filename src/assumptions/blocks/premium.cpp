#include "assumptions/blocks/premium.h"

#include <algorithm>

#include "assumptions/varying/policy.h"
#include "base/format.h"

namespace quorvelin::assumptions {

template class Varying<PremiumRateTable>;

PremiumRateTable PremiumRateTable::Grid(std::string name, int64_t firstIssueAge,
                                        std::vector<std::vector<double>> rows) {
  return PremiumRateTable{.Name = std::move(name),
                          .FirstIssueAge = firstIssueAge,
                          .Rows = std::make_shared<const std::vector<std::vector<double>>>(std::move(rows))};
}

base::Result<std::vector<double>> PremiumRateTable::Rates(std::string_view /*input*/, const Policy& p) const {
  const int64_t n = Rows ? static_cast<int64_t>(Rows->size()) : 0;
  const int64_t at = int64_t{p.IssueAge} - FirstIssueAge;
  if (at < 0 || at >= n) {
    const std::string ages =
        n > 0 ? base::Sprintf("%d to %d", FirstIssueAge, FirstIssueAge + n - 1) : std::string("none");
    return base::Errorf("rate_table %s has no row for issue age %d (its issue ages are %s)", Name, p.IssueAge, ages);
  }
  return (*Rows)[static_cast<size_t>(at)];
}

bool PremiumRateTable::Stepped() const {
  if (!Rows) return false;
  for (const std::vector<double>& row : *Rows)
    for (double r : row)
      if (!(r == row.front())) return true;
  return false;
}

bool Premium::Modified() const {
  for (const std::vector<double>& scale : ScaleByPolicyYear.Values())
    for (double s : scale)
      if (s != 1) return true;
  return false;
}

bool Premium::SteppedPct() const {
  if (Type != "fixed_pct" || PctOf != "face") return false;
  for (const std::vector<double>& pct : PctByPolicyYear.Values())
    for (double x : pct)
      if (!(x == pct.front())) return true;
  return false;
}

bool Premium::SteppedRates() const {
  if (Type != "rate_per_1000") return false;
  const std::vector<PremiumRateTable> tables = RateTable.Values();
  return std::any_of(tables.begin(), tables.end(), [](const PremiumRateTable& t) { return t.Stepped(); });
}

bool GivesMode(const Premium* p) {
  if (p == nullptr) return false;
  const std::vector<std::string> modes = p->Mode.Values();
  return std::any_of(modes.begin(), modes.end(), [](const std::string& m) { return !m.empty(); });
}

}  // namespace quorvelin::assumptions
