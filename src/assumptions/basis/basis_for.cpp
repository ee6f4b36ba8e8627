// The basis resolved for one policy, and the smaller questions asked of a
// basis about one policy or about all of them.
//
// Everything here only reads the basis: tables, scales and blocks were built
// at load and are shared; resolution matches rules and copies values, so
// many workers resolve one basis at once without locks.
#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "assumptions/basis/basis.h"
#include "assumptions/basis/policy_basis.h"
#include "assumptions/varying/borrow.h"
#include "base/format.h"

namespace quorvelin::assumptions {

namespace {

// Whether a rule takes its value from the record itself (a column, or a
// reader that looks it up per record).
template <class T>
bool hasPerRecordRule(const Varying<T>& v) {
  if (!v.rules) return false;
  for (const rule<T>& r : *v.rules)
    if (!r.from.empty() || r.read) return true;
  return false;
}

template <class T>
struct isSharedPtr : std::false_type {};
template <class T>
struct isSharedPtr<std::shared_ptr<const T>> : std::true_type {};

// The slots of a failed resolution, in the order its joined error lists them.
enum resolveSlot : size_t {
  slotLapse,
  slotPaidUpLapse,
  slotExpensePerPolicy,
  slotExpensePctPremium,
  slotAcqPerPolicy,
  slotAcqPer1000,
  slotAcqPctFirstYear,
  slotCommissionUpfront,
  slotCommissionTrail,
  slotMortality,
  slotLapseScalar,
  slotLapseAdditive,
  slotPaidUpScalar,
  slotPaidUpAdditive,
  slotCashValues,
  slotDeathBenefit,
  slotExpensePctAV,
  slotPremiumTax,
  slotCommissionUpfrontAV,
  slotCommissionTrailAV,
  slotSkew,
  slotDynamic,
  slotMaturity,
  slotETIElection,
  slotETIMortalityScalar,
  slotInflation,
  slotCount,
};

struct resolveErrors {
  std::array<base::Error, slotCount> slots{};

  // Resolves `v` from month `from` into `dst`, keeping a failure in `slot`.
  // A list or a shared part is a view of the value the input holds: every
  // policy's copy is the rule's one list, and no policy writes its
  // reference count.
  template <class T, class D>
  void take(size_t slot, const Varying<T>& v, const Policy& p, D& dst, int64_t from = 0) {
    if constexpr (std::derived_from<D, SharedNumbers>) {
      base::Result<std::shared_ptr<const T>> r = v.ViewFor(p, from);
      if (r) dst = D(std::move(*r));
      else slots[slot] = r.error();
    } else if constexpr (isSharedPtr<T>::value && std::same_as<T, D>) {
      base::Result<Resolved<T>> r = v.ForFrom(p, from);
      if (!r) {
        slots[slot] = r.error();
        return;
      }
      dst = Borrow(**r);
    } else {
      base::Result<Resolved<T>> r = v.ForFrom(p, from);
      if (!r) {
        slots[slot] = r.error();
        return;
      }
      dst = D(**r);
    }
  }
  template <class T>
  void shared(size_t slot, const Varying<T>& v, const Policy& p, std::shared_ptr<const T>& dst) {
    base::Result<std::shared_ptr<const T>> r = v.ViewFor(p);
    if (r) dst = std::move(*r);
    else slots[slot] = r.error();
  }
  void scalar(size_t slot, const Varying<double>& v, const Policy& p, double& dst) {
    base::Result<double> r = scalarFor(v, p);
    if (r) dst = *r;
    else slots[slot] = r.error();
  }
  bool any() const {
    for (const base::Error& e : slots)
      if (e) return true;
    return false;
  }
  base::Error joined() const {
    std::vector<base::Error> errs;
    for (const base::Error& e : slots)
      if (e) errs.push_back(e);
    return base::Join(std::move(errs));
  }
};

// The label a bound table reports: the input's name, else its path.
std::string tableLabel(const varyingCore& v) { return v.name.empty() ? v.path : v.name; }

// The maturity age of the policy as a whole age. A value read per record
// that is not finite or lies outside 0 to 150 is refused with the load's
// maturity message rather than cast.
base::Result<int64_t> maturityAgeFor(const Varying<double>& v, const Policy& p) {
  base::Result<Resolved<double>> r = v.For(p);
  if (!r) return r.error();
  const double x = **r;
  if (!std::isfinite(x) || x < 0 || x > 150)
    return base::Errorf("maturity_age = %v must be a whole age from 1 to 150 (or 0 for none)", x);
  return static_cast<int64_t>(x);  // toward zero: 85.9 is age 85
}

double commissionRateOf(double upfront, const RepeatingVector& trail, int64_t policyYear) {
  if (policyYear <= 1) return upfront;
  if (trail.empty()) return 0;
  const size_t i = static_cast<size_t>(policyYear - 2);
  return i < trail.size() ? trail[i] : trail.back();
}

void appendBound(std::vector<SelectUltimateTable>& dst, const std::shared_ptr<const SelectUltimateTable>& t,
                 std::string_view label, const Policy& p) {
  if (t == nullptr) return;
  if (base::Result<SelectUltimateTable> b = t->ForPolicy(label, p)) dst.push_back(std::move(*b));
}

}  // namespace

base::Result<double> scalarFor(const Varying<double>& v, const Policy& p) {
  if (!v.IsSet()) return 1.0;
  base::Result<Resolved<double>> r = v.forBlank(1, p);
  if (!r) return r.error();
  return **r;
}

base::Error CheckETIElection(double x) {
  if (x == 0 || x == 1) return {};
  return base::Errorf(
      "eti_election = %v must be 0 or 1: 0, a lapse takes the cash value; 1, a lapse during the premium period "
      "takes extended term (%s)",
      x, noReducedPaidUp);
}

double PolicyBasis::CommissionRate(int64_t policyYear) const {
  return commissionRateOf(CommissionUpfront, CommissionTrail, policyYear);
}

double PolicyBasis::CommissionRateAV(int64_t policyYear) const {
  return commissionRateOf(CommissionUpfrontPctAV, CommissionTrailPctAV, policyYear);
}

base::Outcome<ExperienceMortality> Basis::mortalityFor(const Policy& p, bool& hasTable) const {
  ExperienceMortality m;
  std::vector<base::Error> errs;
  hasTable = false;
  if (auto t = MortalityTable.For(p); !t) {
    errs.push_back(t.error());
  } else if (const std::shared_ptr<const SelectUltimateTable>& table = **t; table != nullptr) {
    if (base::Result<SelectUltimateTable> bound = table->ForPolicy(tableLabel(MortalityTable), p)) {
      m.Table = std::move(*bound);
      hasTable = true;
    } else {
      errs.push_back(bound.error());
    }
  }
  if (auto imp = Improvement.For(p); !imp) errs.push_back(imp.error());
  else m.Improvement = (*imp)->ViewForSex(p.Sex);
  if (auto s = MortalityScalar.For(p); !s) errs.push_back(s.error());
  else m.Scalar = **s;
  if (auto a = MortalityAdditive.For(p); !a) errs.push_back(a.error());
  else m.Additive = **a;
  m.Monthly = MortalityMonthly;
  if (MortalityRatedAgeGradeOff) {
    if (auto g = MortalityRatedAgeGradeOff->For(p); !g) errs.push_back(g.error());
    else m.RatedAgeGradeOff = *g;
  }
  if (!errs.empty()) return {std::move(m), base::Join(std::move(errs))};
  return m;
}

base::Outcome<ExperienceMortality> Basis::MortalityFor(const Policy& p) const {
  bool hasTable = false;
  return mortalityFor(p, hasTable);
}

base::Result<PolicyBasis> Basis::For(const Policy& p) const {
  PolicyBasis pb;
  resolveErrors e;

  bool hasTable = false;
  base::Outcome<ExperienceMortality> m = mortalityFor(p, hasTable);
  if (m.error()) e.slots[slotMortality] = m.error();
  else pb.Mortality = std::move(m.value());

  e.take(slotLapse, LapseByPolicyYear, p, pb.Lapse.ByPolicyYear);
  e.scalar(slotLapseScalar, LapseScalar, p, pb.Lapse.Scalar);
  e.take(slotLapseAdditive, LapseAdditive, p, pb.Lapse.Additive);
  pb.Lapse.Monthly = LapseMonthly;
  pb.LapseBeforePremium = LapseBeforePremium;
  e.take(slotSkew, LapseSkew, p, pb.Lapse.Skew);
  e.take(slotDynamic, DynamicLapse, p, pb.Lapse.Dynamic);

  e.take(slotPaidUpLapse, PaidUpLapseByPolicyYear, p, pb.PaidUpLapse.ByPolicyYear);
  e.scalar(slotPaidUpScalar, PaidUpLapseScalar, p, pb.PaidUpLapse.Scalar);
  e.take(slotPaidUpAdditive, PaidUpLapseAdditive, p, pb.PaidUpLapse.Additive);
  pb.PaidUpLapse.Monthly = LapseMonthly;

  if (base::Result<int64_t> age = maturityAgeFor(MaturityAge, p)) pb.MaturityAge = *age;
  else e.slots[slotMaturity] = age.error();
  e.take(slotETIElection, ETIElection, p, pb.ETIElection);
  e.scalar(slotETIMortalityScalar, ETIMortalityScalar, p, pb.ETIMortalityScalar);
  pb.ETIAmount = String(ETIAmount);

  e.take(slotExpensePerPolicy, ExpensePerPolicyPA, p, pb.ExpensePerPolicyPA);
  e.take(slotExpensePctPremium, ExpensePctPremium, p, pb.ExpensePctPremium);
  e.take(slotAcqPerPolicy, AcqPerPolicy, p, pb.AcqPerPolicy);
  e.take(slotAcqPer1000, AcqPer1000Face, p, pb.AcqPer1000Face);
  e.take(slotAcqPctFirstYear, AcqPctFirstYear, p, pb.AcqPctFirstYear);
  e.take(slotCommissionUpfront, CommissionUpfront, p, pb.CommissionUpfront);
  e.take(slotCommissionTrail, CommissionTrail, p, pb.CommissionTrail, 12);
  e.take(slotExpensePctAV, ExpensePctAV, p, pb.ExpensePctAV);
  e.take(slotInflation, ExpenseInflation, p, pb.ExpenseInflation);
  e.take(slotPremiumTax, PremiumTax, p, pb.PremiumTax);
  e.take(slotCommissionUpfrontAV, CommissionUpfrontPctAV, p, pb.CommissionUpfrontPctAV);
  e.take(slotCommissionTrailAV, CommissionTrailPctAV, p, pb.CommissionTrailPctAV, 12);

  e.shared(slotCashValues, CashValues, p, pb.CashValues);
  e.shared(slotDeathBenefit, DeathBenefit, p, pb.DeathBenefit);

  if (e.any()) return e.joined();

  // A limited death benefit with rules is resolved whatever its values, so
  // that a per-record full-face benefit still meets the accidental-share check.
  if (LimitedDeathBenefit.IsSet()) {
    base::Result<std::shared_ptr<const assumptions::LimitedDeathBenefit>> ldb = LimitedDeathBenefit.ViewFor(p);
    if (!ldb) return ldb.error();
    // The value written `none` is no limit.
    if (*ldb != nullptr && !(*ldb)->IsNone()) pb.LimitedDeathBenefit = std::move(*ldb);
    if (pb.LimitedDeathBenefit != nullptr && pb.LimitedDeathBenefit->AccidentalFullFace) {
      // Whether any rule gives a value, without copying every rule's bands per policy.
      const bool shareGiven = AccidentalDeathShare.rules != nullptr &&
                              std::any_of(AccidentalDeathShare.rules->begin(), AccidentalDeathShare.rules->end(),
                                          [](const rule<assumptions::AccidentalDeathShare>& r) {
                                            return !r.rowMiss() && (r.from.empty() || r.hasDefault);
                                          });
      if (!shareGiven)
        return base::New(
            "limited_death_benefit: accidental_deaths full_face needs accidental_death_share (the share of deaths "
            "that are accidental by attained age)");
      base::Result<Resolved<assumptions::AccidentalDeathShare>> share = AccidentalDeathShare.For(p);
      if (!share) return share.error();
      pb.AccidentalDeathShare = **share;
    }
  }

  // The product blocks that resolve per policy, in the engine's order.
  if (Premium != nullptr) {
    base::Result<PolicyPremium> premium = Premium->For(p);
    if (!premium) return premium.error();
    pb.Premium = std::make_shared<const PolicyPremium>(std::move(*premium));
  }
  if (Endowment != nullptr) {
    base::Result<PolicyEndowment> e = Endowment->For(p);
    if (!e) return e.error();
    pb.Endowment = std::make_shared<const PolicyEndowment>(std::move(*e));
  }
  if (Chargebacks.has_value()) {
    base::Result<PolicyChargebacks> cb = Chargebacks->For(p);
    if (!cb) return cb.error();
    pb.Chargebacks = std::move(*cb);
  }

  if (PostLevelTerm.has_value()) {
    auto [terms, shock, err] = PostLevelTerm->For(p);
    if (err) return err;
    pb.PLT = std::make_shared<const PolicyPLT>(std::move(terms));
    pb.Lapse.Shock = std::move(shock);
  }

  if (!hasTable) return base::Errorf("no mortality table for %v", p.String());
  return pb;
}

std::vector<SelectUltimateTable> Basis::IssueAgeTablesFor(const Policy& p, std::vector<SelectUltimateTable> dst) const {
  if (base::Result<Resolved<std::shared_ptr<const SelectUltimateTable>>> t = MortalityTable.For(p))
    appendBound(dst, **t, tableLabel(MortalityTable), p);
  const assumptions::UniversalLife* ul = nullptr;
  std::string_view key = "universal_life";
  if (IndexedUniversalLife.has_value()) {
    ul = &IndexedUniversalLife->UL;
    key = "indexed_universal_life";
  } else if (UniversalLife.has_value()) {
    ul = &*UniversalLife;
  }
  if (ul != nullptr) {
    appendBound(dst, ul->COITable, base::Sprintf("%s.coi_table", key), p);
    appendBound(dst, ul->GuaranteedCOITable, base::Sprintf("%s.guaranteed_coi_table", key), p);
    for (const SecondaryGuarantee& g : ul->SecondaryGuarantees)
      if (g.HasCOITable) appendBound(dst, g.COITable, base::Sprintf("%s.secondary_guarantees", key), p);
  }
  if (ISWL.has_value()) appendBound(dst, ISWL->COITable, "interest_sensitive_whole_life.coi_table", p);
  return dst;
}

void defaultAccidentalShare(Basis& b) {
  bool fullFace = false;
  for (const assumptions::LimitedDeathBenefit& l : b.LimitedDeathBenefit.Values()) fullFace = fullFace || l.AccidentalFullFace;
  if (!fullFace || !b.AccidentalDeathShare.Values().empty()) return;
  rule<AccidentalDeathShare> none;
  none.value = AccidentalDeathShare{{.ToAge = -1, .Share = 0}};
  Varying<AccidentalDeathShare> share;
  share.path = "accidental_death_share";
  share.rules = std::make_shared<const std::vector<rule<AccidentalDeathShare>>>(
      std::vector<rule<AccidentalDeathShare>>{std::move(none)});
  b.AccidentalDeathShare = share.Named("accidental_death_share");
}

const assumptions::Rider* Basis::Rider(std::string_view name) const {
  for (const std::shared_ptr<const assumptions::Rider>& r : Riders)
    if (r != nullptr && r->Name == name) return r.get();
  return nullptr;
}

bool Basis::matures() const {
  if (hasPerRecordRule(MaturityAge)) return true;
  for (double x : MaturityAge.Values())
    if (x > 0) return true;
  return false;
}

bool Basis::HasImprovement() const {
  for (const MortalityImprovement& m : Improvement.Values())
    if (m.Scale != nullptr || m.Rate != 0) return true;
  return false;
}

bool Basis::ElectsETI() const {
  if (hasPerRecordRule(ETIElection)) return true;
  for (double x : ETIElection.Values())
    if (x == 1) return true;
  return false;
}

}  // namespace quorvelin::assumptions
