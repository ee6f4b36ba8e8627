#include <algorithm>

#include "assumptions/blocks/contract_terms.h"
#include "assumptions/blocks/dividends.h"
#include "assumptions/blocks/policy_loans.h"
#include "assumptions/blocks/universal_life.h"
#include "base/format.h"

namespace quorvelin::assumptions {

template class Varying<AVMarketValueAdjustment>;

namespace {

template <class T, class F>
bool anyFixedValue(const Varying<T>& v, F&& namesTenor) {
  const std::vector<T> values = v.Values();
  return std::any_of(values.begin(), values.end(), namesTenor);
}

}  // namespace

double PolicyGLWB::Withdrawal(int64_t age, int64_t waited) const {
  if (withdrawalRates) {
    const std::vector<double>& r = *withdrawalRates;
    if (r.empty()) return 0;
    return r[static_cast<size_t>(std::clamp<int64_t>(waited, 0, static_cast<int64_t>(r.size()) - 1))];
  }
  if (WithdrawalPct.empty()) return 0;
  // An age below the first step reads the first step's value.
  double pct = WithdrawalPct.front().Value;
  for (const Step& s : WithdrawalPct) {
    if (s.At > age) break;
    pct = s.Value;
  }
  return pct;
}

bool PolicyLoans::ReadsScenario() const {
  return anyFixedValue(ChargedRate, [](const scenarios::RateSource& s) { return s.ReadsScenario(); });
}

bool Dividends::ReadsScenario() const {
  auto tenor = [](const FlooredRate& r) { return r.Source.ReadsScenario(); };
  if (anyFixedValue(AccumulationRate, tenor)) return true;
  return InterestAdjustment != nullptr && anyFixedValue(InterestAdjustment->DividendRate, tenor);
}

base::Error checkSGLoans(std::string_view key, const std::vector<SecondaryGuarantee>& guarantees, bool hasLoans) {
  if (hasLoans) return {};
  std::vector<base::Error> errs;
  for (size_t i = 0; i < guarantees.size(); ++i) {
    const SecondaryGuarantee& g = guarantees[i];
    if (g.Loans.empty()) continue;
    errs.push_back(base::Errorf("%s applies with a policy_loans block; the basis has none",
                                base::Sprintf("%s.secondary_guarantees[%d] (%s).loans", key, i, g.Name)));
  }
  return base::Join(std::move(errs));
}

}  // namespace quorvelin::assumptions
