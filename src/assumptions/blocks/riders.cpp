#include "assumptions/blocks/riders.h"

#include <algorithm>
#include <utility>

#include "base/format.h"

namespace quorvelin::assumptions {

template class Varying<RiderRate>;

bool DeathClaims(std::string_view kind) { return kind == "term" || kind == "accidental_death"; }

bool Decrement(std::string_view kind) { return kind == "accelerated_ci"; }

RiderRate RiderRate::Zero(double scalar) {
  static const auto none = std::make_shared<const SelectUltimateTable>(SelectUltimateTable::noDeaths());
  return RiderRate{.Table = none, .Scalar = scalar, .Level = false, .Path = ""};
}

double RiderRate::Rate(int64_t issueAge, int64_t policyYear) const {
  if (Table == nullptr) return 0;
  return Table->Qx(issueAge, Level ? 1 : policyYear) * Scalar;
}

double RiderRate::DecrementQ(int64_t issueAge, int64_t policyYear) const {
  if (Table == nullptr) return 0;
  if (Table->Ended(issueAge, policyYear)) return 1;
  return std::clamp(Rate(issueAge, policyYear), 0.0, 1.0);
}

base::Result<std::optional<RiderRate>> forPolicy(base::Result<std::optional<RiderRate>> r, const Policy& p) {
  if (!r || !*r || (*r)->Table == nullptr || !(*r)->Table->UsesPolicyClock()) return r;
  base::Result<SelectUltimateTable> bound = (*r)->Table->ForPolicy("rider rate", p);
  if (!bound) return std::unexpected(bound.error());
  RiderRate out = **r;
  out.Table = std::make_shared<const SelectUltimateTable>(std::move(*bound));
  return std::optional<RiderRate>(std::move(out));
}

namespace {

// An unset rate is no rate; a set one gives the rule's rate for the policy.
base::Result<std::optional<RiderRate>> resolveRate(const Varying<RiderRate>& v, const Policy& p) {
  if (!v.IsSet()) return std::optional<RiderRate>();
  base::Result<Resolved<RiderRate>> r = v.For(p);
  if (!r) return std::unexpected(r.error());
  return std::optional<RiderRate>(**r);
}

base::Result<double> resolveShare(const Varying<double>& v, const Policy& p) {
  if (!v.IsSet()) return 0.0;
  base::Result<Resolved<double>> r = v.For(p);
  if (!r) return std::unexpected(r.error());
  return **r;
}

}  // namespace

base::Result<PolicyRider> Rider::For(const Policy& p) const {
  PolicyRider out{.Rider = this};
  std::vector<base::Error> errs;
  auto rate = [&](const Varying<RiderRate>& v, std::optional<RiderRate>& dst) {
    base::Result<std::optional<RiderRate>> r = forPolicy(resolveRate(v, p), p);
    if (r) dst = std::move(*r);
    else errs.push_back(r.error());
  };
  rate(ClaimRate, out.ClaimRate);
  rate(ClaimCost, out.ClaimCost);
  rate(Incidence, out.Incidence);
  rate(Mortality, out.Mortality);
  rate(Premium, out.Premium);
  if (base::Result<double> x = resolveShare(PremiumPctOfBase, p)) out.PremiumPctOfBase = *x;
  else errs.push_back(x.error());
  auto share = [&](const std::optional<Varying<double>>& v, std::optional<double>& dst) {
    if (!v) return;
    if (base::Result<double> x = resolveShare(*v, p)) dst = *x;
    else errs.push_back(x.error());
  };
  share(Commission, out.Commission);
  share(Expense, out.Expense);
  if (!errs.empty()) return std::unexpected(base::Errorf("riders %s: %w", Name, base::Join(std::move(errs))));
  return out;
}

}  // namespace quorvelin::assumptions
