// The riders a line offers: each rider's kind, its rates, its premium and
// commission terms and its term, as the projection resolves them for one
// record.
//
//   const Rider* r = basis.Rider("ADB");              // null when the line has none of that name
//   QV_ASSIGN_OR_RETURN(PolicyRider pr, r->For(policy));
//   double q = pr.ClaimRate ? pr.ClaimRate->DecrementQ(issueAge, policyYear) : 0;
//
// A Rider is read-only once built and shared by every projection worker;
// For allocates the PolicyRider it gives and changes nothing shared.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// A rider's kind: "accidental_death", "term", "claim_cost" or
// "accelerated_ci".
using RiderKind = std::string;

// The kinds in the order a refusal lists them.
inline const std::vector<std::string_view> RiderKinds = {"accidental_death", "term", "claim_cost", "accelerated_ci"};

// Whether the kind pays on deaths (term, accidental_death).
bool DeathClaims(std::string_view kind);
// Whether the kind's claimants leave the base policy (accelerated_ci).
bool Decrement(std::string_view kind);

// One rate of a rider: a select and ultimate table times a scalar, read at
// policy year 1 throughout when Level.
struct RiderRate {
  std::shared_ptr<const SelectUltimateTable> Table{};
  double Scalar = 1;
  bool Level = false;
  std::string Path{};  // the table reference's file part as written; empty without a table

  // The zero rate: the table of no deaths with this scalar.
  static RiderRate Zero(double scalar = 1);
  // The table's rate at the issue age and policy year (year 1 when Level)
  // times the scalar; not bounded.
  double Rate(int64_t issueAge, int64_t policyYear) const;
  // The same held within 0 and 1, and 1 once the table has ended at the
  // issue age and the policy year itself (Level or not).
  double DecrementQ(int64_t issueAge, int64_t policyYear) const;
};

// The rate bound to the policy when its table reads the policy's dates;
// an earlier failure, an absent rate or a table without dates pass as they
// are.
base::Result<std::optional<RiderRate>> forPolicy(base::Result<std::optional<RiderRate>> r, const Policy& p);

struct PolicyRider;

// One rider of a line.
struct Rider {
  std::string Name{};
  RiderKind Kind{};
  Varying<RiderRate> ClaimRate{};  // accidental_death: annual accidental death rate
  Varying<RiderRate> ClaimCost{};  // claim_cost: annual cost per 1,000 of the benefit
  std::string BenefitBasis{};      // claim_cost: "fixed", "face" or "annual_premium"
  Varying<RiderRate> Incidence{};  // accelerated_ci: annual incidence rate
  bool ResidualDeathBenefit = true;
  bool PremiumsContinue = false;
  std::string Life = "insured";    // "insured" or "secondary"
  Varying<RiderRate> Mortality{};  // term on a secondary life: its own mortality; unset: the basis's
  Varying<RiderRate> Premium{};    // annual premium per 1,000 of the rider amount
  Varying<double> PremiumPctOfBase{};
  std::optional<Varying<double>> Commission{};  // share of the rider premium; none: the base's rates
  std::optional<Varying<double>> Expense{};     // premium expense share; none: the base's
  int64_t ToAge = 0;         // 0: no limit
  int64_t TermYears = 0;     // 0: no limit
  int64_t PremiumYears = 0;  // 0: the base's premium period
  std::string PremiumMode{};  // "", "annual", "semiannual", "quarterly" or "monthly"

  // The rider resolved for a policy; the failures of its rates and shares
  // joined under "riders %s: %w".
  base::Result<PolicyRider> For(const Policy& p) const;

  template <class V>
  void visitFields(V&& v) {
    v("claim_rate", ClaimRate);
    v("claim_cost_per_1000", ClaimCost);
    v("incidence", Incidence);
    v("mortality", Mortality);
    v("premium_per_1000", Premium);
    v("premium_pct_of_base_premium", PremiumPctOfBase);
    v("commission_pct_of_premium", Commission);
    v("expense_pct_of_premium", Expense);
  }
};

// A rider resolved for one record. The rider it points to belongs to the
// basis, which outlives every projection.
struct PolicyRider {
  const assumptions::Rider* Rider = nullptr;
  std::optional<RiderRate> ClaimRate{};
  std::optional<RiderRate> ClaimCost{};
  std::optional<RiderRate> Incidence{};
  std::optional<RiderRate> Mortality{};
  std::optional<RiderRate> Premium{};
  double PremiumPctOfBase = 0;
  std::optional<double> Commission{};
  std::optional<double> Expense{};
};

}  // namespace quorvelin::assumptions
