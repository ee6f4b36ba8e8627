#include "engine/cashvalue.h"

#include <map>
#include <set>

#include "base/format.h"
#include "yamlx/checks.h"

namespace quorvelin::engine {

namespace {

std::string orDefault(const std::string& label, const char* name) { return label.empty() ? std::string(name) : label; }

base::Error validateParts(std::span<const CashValuePtr> of) {
  if (of.empty()) return base::New("give at least one cash value to combine");
  return {};
}

// Builds one CashValueSpec and its parts; `counts` numbers the unlabelled
// rules of each default name across the whole tree.
base::Result<CashValuePtr> buildCashValue(const assumptions::CashValueSpec* spec, std::map<std::string, int>& counts) {
  if (spec == nullptr) return CashValuePtr{};
  std::vector<CashValuePtr> parts;
  for (const auto& part : spec->Of) {
    QV_ASSIGN_OR_RETURN(CashValuePtr p, buildCashValue(part.get(), counts));
    parts.push_back(std::move(p));
  }
  auto label = [&](const char* name) {
    if (!spec->Label.empty()) return spec->Label;
    const int k = ++counts[name];
    return k == 1 ? std::string() : base::Sprintf("%s %d", name, k);
  };
  if (spec->Kind == "least_of") {
    auto r = std::make_shared<LeastOf>();
    r->Label = label("least of");
    r->Of = std::move(parts);
    return r;
  }
  if (spec->Kind == "greatest_of") {
    auto r = std::make_shared<GreatestOf>();
    r->Label = label("greatest of");
    r->Of = std::move(parts);
    return r;
  }
  if (spec->Kind == "pct_of_face") {
    auto r = std::make_shared<PctOfFace>();
    r->Label = label("pct of face");
    r->ByPolicyYear = assumptions::RepeatingVector(spec->ByPolicyYear);
    r->Interpolate = spec->Interpolate;
    return r;
  }
  if (spec->Kind == "nonforfeiture_minimum") {
    auto r = std::make_shared<NonforfeitureMinimum>();
    r->Label = label("nonforfeiture minimum");
    return r;
  }
  return base::Errorf("unknown cash value kind %q", spec->Kind);
}

bool specHoldsMinimum(const assumptions::CashValueSpec& spec) {
  for (const auto& part : spec.Of) {
    if (part && (part->Kind == "nonforfeiture_minimum" || specHoldsMinimum(*part))) return true;
  }
  return false;
}

}  // namespace

std::string PctOfFace::Name() const { return orDefault(Label, "pct of face"); }

base::Error PctOfFace::Validate() const {
  if (ByPolicyYear.empty()) return base::New("give the share of face by policy year");
  std::vector<base::Error> errs;
  for (size_t k = 0; k < ByPolicyYear.size(); k++) {
    if (base::Error e = yamlx::NonNegative(base::Sprintf("share of face in policy year %d", k + 1), ByPolicyYear[k]))
      errs.push_back(e);
  }
  return base::Join(std::move(errs));
}

std::string NonforfeitureMinimum::Name() const { return orDefault(Label, "nonforfeiture minimum"); }
std::string GreatestOf::Name() const { return orDefault(Label, "greatest of"); }
base::Error GreatestOf::Validate() const { return validateParts(Of); }
std::string LeastOf::Name() const { return orDefault(Label, "least of"); }
base::Error LeastOf::Validate() const { return validateParts(Of); }

void walkCashValues(const CashValue* rule, const std::function<void(const CashValue*)>& visit) {
  visit(rule);
  const auto* group = dynamic_cast<const cashValueGroup*>(rule);
  if (group == nullptr) return;
  for (const CashValuePtr& part : group->Parts()) walkCashValues(part.get(), visit);
}

base::Error CashValueBasis::Validate() const {
  if (Paid == nullptr) return base::New("give the cash value paid on surrender");
  std::vector<base::Error> errs;
  std::set<std::string> seen;
  walkCashValues(Paid.get(), [&](const CashValue* rule) {
    if (rule == nullptr) {
      errs.push_back(base::New("a cash value is nil"));
      return;
    }
    const std::string name = rule->Name();
    if (!seen.insert(name).second) errs.push_back(base::Errorf("cash value %s: duplicate name; give each a Label", name));
    if (base::Error e = rule->Validate()) errs.push_back(base::Errorf("cash value %s: %w", name, e));
  });
  return base::Join(std::move(errs));
}

base::Error CashValueBasis::validateTraditional() const {
  QV_TRY(Validate());
  std::vector<base::Error> errs;
  walkCashValues(Paid.get(), [&](const CashValue* rule) {
    if (rule != nullptr && rule->readsAccountValue())
      errs.push_back(base::Errorf("%s needs an account value, which a traditional contract has none of", rule->Name()));
  });
  return base::Join(std::move(errs));
}

std::vector<std::string> cashValueNames(const CashValueBasis& b) {
  std::vector<std::string> names;
  walkCashValues(b.Paid.get(), [&](const CashValue* rule) {
    if (rule != nullptr) names.push_back(rule->Name());
  });
  return names;
}

bool stepsAtAnniversary(const CashValueBasis& b) {
  bool steps = false;
  walkCashValues(b.Paid.get(), [&](const CashValue* rule) {
    const auto* pct = dynamic_cast<const PctOfFace*>(rule);
    if (pct != nullptr && !pct->Interpolate) steps = true;
  });
  return steps;
}

bool containsNonforfeiture(const CashValue* rule) {
  bool found = false;
  walkCashValues(rule, [&](const CashValue* r) {
    if (dynamic_cast<const NonforfeitureMinimum*>(r) != nullptr) found = true;
  });
  return found;
}

bool specUsesMinimum(const assumptions::CashValueSpec* spec) {
  if (spec == nullptr || spec->Kind == "nonforfeiture_minimum") return true;
  return specHoldsMinimum(*spec);
}

std::pair<std::shared_ptr<const CashValueBasis>, base::Error> cashValueBasisFromSpec(
    const assumptions::CashValueSpec& spec) {
  std::map<std::string, int> counts;
  base::Result<CashValuePtr> root = buildCashValue(&spec, counts);
  if (!root) return {nullptr, root.error()};
  auto basis = std::make_shared<const CashValueBasis>(CashValueBasis{.Paid = std::move(*root)});
  base::Error err = basis->validateTraditional();
  return {std::move(basis), std::move(err)};
}

}  // namespace quorvelin::engine
