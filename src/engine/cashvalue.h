// Cash-value rules: the amount a surrendering policy is paid, as a tree of
// rules (a share of face, the nonforfeiture minimum, the greatest or least
// of other rules), and the basis that names the rule paid on surrender.
//
//   auto [cv, err] = cashValueBasisFromSpec(spec);   // checked for a traditional contract
//   if (err) return base::Errorf("cash_values rule %d: %w", k, err);
//   cv->Paid->Name();                                // "greatest of"
//   stepsAtAnniversary(*cv);                         // a share of face steps at anniversaries
//
//   CashValueContext ctx{.PolicyMonths = {12, 13}, .PolicyYear = {1, 2}, .Face = {1000, 1000}};
//   QV_ASSIGN_OR_RETURN(const std::vector<double>* v, ctx.Value(*cv->Paid));   // one value a point
//
// Rules and bases are plain values, never changed once built, and are shared
// by every projection worker. A rule's name identifies it (results are cached
// and reported by name), so a basis refuses two rules of one name; built from
// a CashValueSpec, unlabelled rules of one kind are numbered from the second.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assumptions/blocks/cash_value_spec.h"
#include "assumptions/varying/yearlist.h"
#include "base/error.h"
#include "modelpoint/cashflows.h"

namespace quorvelin::engine {

class CashValue;
using CashValuePtr = std::shared_ptr<const CashValue>;

// What a rule is evaluated against: one policy's points (month ends of a
// projection, or from issue), their policy months, policy years and face,
// and the policy's nonforfeiture schedule when the engine has a basis. A
// context lives for one evaluation and belongs to the worker that made it;
// each rule is evaluated at most once in it (the cache by name).
struct CashValueContext {
  std::vector<double> PolicyMonths{};  // the policy duration in months at each point
  std::vector<int64_t> PolicyYear{};   // 1 in the first year
  std::vector<double> Face{};
  const projection::NonforfeitureSchedule* Nonforfeiture = nullptr;  // none without a basis
  bool AfterPremium = false;  // the nonforfeiture values after the premium due at the point
  std::unordered_map<std::string, std::vector<double>> values{};

  size_t Points() const { return PolicyMonths.size(); }
  // The rule's values, one a point, computed once per context. A failure is
  // "cash value %s: %v" under the innermost rule that failed.
  base::Result<const std::vector<double>*> Value(const CashValue& rule);
};

// One cash-value rule. Evaluation against a policy's points belongs to the
// product loops that own the points; here a rule names itself and checks its
// own inputs (not those of its parts).
class CashValue {
 public:
  virtual ~CashValue() = default;
  // The label, or the kind's default name when the label is empty.
  virtual std::string Name() const = 0;
  [[nodiscard]] virtual base::Error Validate() const = 0;
  // True for the kinds that read an account value (surrender value, charge
  // per 1,000, guaranteed minimum, market value adjusted), which a
  // traditional contract cannot have.
  virtual bool readsAccountValue() const { return false; }
  // One value a point of the context. The kinds that read an account value
  // fail in a context without one, which is every context built so far.
  virtual base::Result<std::vector<double>> Values(CashValueContext& ctx) const;
};

// A rule made of other rules, in order.
class cashValueGroup {
 public:
  virtual ~cashValueGroup() = default;
  virtual std::span<const CashValuePtr> Parts() const = 0;
};

// Shares of face by policy year (year 1 first, the last repeating); when
// Interpolate is set the shares are year-end values grown linearly from 0 at
// issue.
struct PctOfFace final : CashValue {
  std::string Label;
  assumptions::RepeatingVector ByPolicyYear;
  bool Interpolate = false;

  std::string Name() const override;
  base::Error Validate() const override;
  base::Result<std::vector<double>> Values(CashValueContext& ctx) const override;
};

// The values of the engine's nonforfeiture schedule.
struct NonforfeitureMinimum final : CashValue {
  std::string Label;

  std::string Name() const override;
  base::Error Validate() const override { return {}; }
  base::Result<std::vector<double>> Values(CashValueContext& ctx) const override;
};

struct GreatestOf final : CashValue, cashValueGroup {
  std::string Label;
  std::vector<CashValuePtr> Of;

  std::string Name() const override;
  base::Error Validate() const override;
  base::Result<std::vector<double>> Values(CashValueContext& ctx) const override;
  std::span<const CashValuePtr> Parts() const override { return Of; }
};

struct LeastOf final : CashValue, cashValueGroup {
  std::string Label;
  std::vector<CashValuePtr> Of;

  std::string Name() const override;
  base::Error Validate() const override;
  base::Result<std::vector<double>> Values(CashValueContext& ctx) const override;
  std::span<const CashValuePtr> Parts() const override { return Of; }
};

// The rule whose value is paid on surrender.
struct CashValueBasis {
  CashValuePtr Paid;

  // The tree's checks: every absent rule, repeated name and failing rule,
  // one a line.
  [[nodiscard]] base::Error Validate() const;
  // Validate's failure alone; else one line per rule that reads an account
  // value.
  [[nodiscard]] base::Error validateTraditional() const;
};

// Visits the rule, then the parts of a group, depth first; an absent rule is
// visited too.
void walkCashValues(const CashValue* rule, const std::function<void(const CashValue*)>& visit);
// The names of every rule in walk order, repeats kept.
std::vector<std::string> cashValueNames(const CashValueBasis& b);
// The tree holds a share of face that steps at anniversaries.
bool stepsAtAnniversary(const CashValueBasis& b);
// The rule is, or groups at any depth, the nonforfeiture minimum; false for
// none.
bool containsNonforfeiture(const CashValue* rule);
// Whether resolved cash values rest on the nonforfeiture minimum (the
// modified-premium check's word for containsNonforfeiture).
inline bool usesMinimum(const CashValue* cv) { return containsNonforfeiture(cv); }

// Whether the cash values a CashValueSpec gives rest on the nonforfeiture
// minimum: true when none is given, for the minimum itself, and for a group
// holding it at any depth.
bool specUsesMinimum(const assumptions::CashValueSpec* spec);

// The cash-value bases an engine builds for the values of its basis's
// `cash_values` rules, keyed by the identity of the rule value.
using SpecCashValues =
    std::unordered_map<const assumptions::CashValueSpec*, std::shared_ptr<const CashValueBasis>>;

// The basis built from a CashValueSpec, with the outcome of its traditional
// check beside it (the basis is given even when the check fails). An
// unknown kind gives no basis and its error.
std::pair<std::shared_ptr<const CashValueBasis>, base::Error> cashValueBasisFromSpec(
    const assumptions::CashValueSpec& spec);

}  // namespace quorvelin::engine
