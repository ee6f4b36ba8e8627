// A basis resolved for one policy: plain numbers, lists by policy year and
// the resolved product blocks, which the product loops read month by month
// without matching a rule again.
//
//   QV_ASSIGN_OR_RETURN(PolicyBasis pb, basis.For(policy));
//   double c = pb.CommissionRate(3);          // the trail's rate of policy year 3
//   pb.EachIssueAgeTable([](const SelectUltimateTable& t) { ... });
//
// A PolicyBasis is a value the caller owns. What it refers to (tables,
// scales, lists, the blocks' shared parts) belongs to the basis, is never
// changed through it and is read through views (varying/borrow.h) that
// share no ownership: a policy's basis, and whatever keeps a part of it,
// lives no longer than the basis (the engine keeps it for the run).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assumptions/blocks/cash_value_spec.h"
#include "assumptions/blocks/chargebacks.h"
#include "assumptions/blocks/death_benefit_spec.h"
#include "assumptions/blocks/endowment.h"
#include "assumptions/blocks/indexed_universal_life.h"
#include "assumptions/blocks/interest_sensitive_whole_life.h"
#include "assumptions/blocks/limited_death_benefit.h"
#include "assumptions/blocks/policy_premium.h"
#include "assumptions/blocks/universal_life.h"
#include "assumptions/lapse/lapse.h"
#include "assumptions/blocks/post_level_term.h"
#include "assumptions/mortality/experience_mortality.h"
#include "assumptions/varying/select_ultimate.h"
#include "assumptions/varying/yearlist.h"

namespace quorvelin::assumptions {

struct PolicyBasis {
  ExperienceMortality Mortality{};
  ExperienceLapse Lapse{};
  ExperienceLapse PaidUpLapse{};  // ByPolicyYear, Scalar, Additive and Monthly only
  int64_t MaturityAge = 0;        // 0: none
  bool LapseBeforePremium = false;
  double ETIElection = 0;
  std::string ETIAmount{};
  double ETIMortalityScalar = 1;
  double ExpensePerPolicyPA = 0;
  double ExpensePctPremium = 0;
  double ExpensePctAV = 0;
  double ExpenseInflation = 0;
  double PremiumTax = 0;
  double AcqPerPolicy = 0;
  double AcqPer1000Face = 0;
  double AcqPctFirstYear = 0;
  double CommissionUpfront = 0;
  RepeatingVector CommissionTrail{};  // element 0 is policy year 2
  double CommissionUpfrontPctAV = 0;
  RepeatingVector CommissionTrailPctAV{};
  std::optional<PolicyChargebacks> Chargebacks{};  // a value: resolving makes no allocation
  std::shared_ptr<const PolicyPLT> PLT{};
  std::shared_ptr<const CashValueSpec> CashValues{};
  std::shared_ptr<const DeathBenefitSpec> DeathBenefit{};
  std::shared_ptr<const assumptions::LimitedDeathBenefit> LimitedDeathBenefit{};
  assumptions::AccidentalDeathShare AccidentalDeathShare{};  // set only for an accidental full-face benefit
  std::shared_ptr<const PolicyEndowment> Endowment{};        // none without an endowment block
  std::shared_ptr<const PolicyUniversalLife> UniversalLife{};
  std::shared_ptr<const assumptions::PolicyISWL> ISWL{};
  std::shared_ptr<const PolicyIUL> IndexedUniversalLife{};
  std::shared_ptr<const PolicyPremium> Premium{};

  // Policy year 1 and below: the upfront rate; later years the trail's
  // element for year − 2, its last element serving every later year; 0
  // with an empty trail.
  double CommissionRate(int64_t policyYear) const;
  double CommissionRateAV(int64_t policyYear) const;

  // Calls `f` with each table in which the record's issue age must be
  // found, in order: the mortality table; of the universal life part
  // (indexed UL's own when present) its COI table, guaranteed COI table and
  // the COI table of each guarantee that has one; the interest-sensitive
  // whole life COI table. Absent tables are skipped. Nothing is copied.
  template <class F>
  void EachIssueAgeTable(F&& f) const {
    f(Mortality.Table);
    const PolicyUniversalLife* ul = nullptr;
    if (IndexedUniversalLife != nullptr) ul = &IndexedUniversalLife->PolicyUL;
    else if (UniversalLife != nullptr) ul = UniversalLife.get();
    if (ul != nullptr) {
      if (ul->COITable != nullptr) f(*ul->COITable);
      if (ul->GuaranteedCOITable != nullptr) f(*ul->GuaranteedCOITable);
      for (const PolicySecondaryGuarantee& g : ul->SecondaryGuarantees)
        if (g.HasCOITable() && g.COITable != nullptr) f(*g.COITable);
    }
    if (ISWL != nullptr && ISWL->COITable != nullptr) f(*ISWL->COITable);
  }
};

}  // namespace quorvelin::assumptions
