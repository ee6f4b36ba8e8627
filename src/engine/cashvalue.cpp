#include "engine/cashvalue.h"

#include <cmath>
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

// A rule's evaluation failure, once, under the innermost rule that failed.
class cashValueError final : public base::ErrorNode {
 public:
  cashValueError(std::string name, base::Error err) : name_(std::move(name)), err_{std::move(err)} {}
  std::string Message() const override { return "cash value " + name_ + ": " + err_[0].Message(); }
  std::span<const base::Error> Causes() const override { return err_; }

 private:
  std::string name_;
  base::Error err_[1];
};

// The greatest or least of the parts' values, point by point; a NaN on
// either side gives NaN.
base::Result<std::vector<double>> combineCashValues(CashValueContext& ctx, std::span<const CashValuePtr> of,
                                                    bool greatest) {
  std::vector<double> out;
  bool first = true;
  for (const CashValuePtr& part : of) {
    if (part == nullptr) return base::New("a cash value is nil");
    QV_ASSIGN_OR_RETURN(const std::vector<double>* v, ctx.Value(*part));
    if (first) {
      out = *v;
      first = false;
      continue;
    }
    for (size_t i = 0; i < out.size(); i++) {
      const double a = out[i];
      const double b = (*v)[i];
      if (std::isnan(a) || std::isnan(b)) out[i] = std::nan("");
      else out[i] = greatest ? (b > a ? b : a) : (b < a ? b : a);
    }
  }
  if (first) return base::New("give at least one cash value to combine");
  return out;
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

base::Result<std::vector<double>> CashValue::Values(CashValueContext&) const {
  return base::New("needs an account value, and this contract has none");
}

base::Result<std::vector<double>> PctOfFace::Values(CashValueContext& ctx) const {
  const size_t n = ctx.Points();
  std::vector<double> out(n);
  const int64_t last = static_cast<int64_t>(ByPolicyYear.size()) - 1;
  auto entry = [&](int64_t k) {
    if (last < 0) return 0.0;
    return ByPolicyYear[static_cast<size_t>(k < 0 ? 0 : (k > last ? last : k))];
  };
  for (size_t i = 0; i < n; i++) {
    double share = entry(ctx.PolicyYear[i] - 1);
    if (Interpolate) {
      const double a = ctx.PolicyMonths[i] / 12;
      const double b = std::floor(a);
      const auto whole = static_cast<int64_t>(b);
      const double lo = whole > 0 ? entry(whole - 1) : 0;
      const double hi = entry(whole);
      share = lo + (a - b) * (hi - lo);
    }
    out[i] = share * ctx.Face[i];
  }
  return out;
}

base::Result<std::vector<double>> NonforfeitureMinimum::Values(CashValueContext& ctx) const {
  if (ctx.Nonforfeiture == nullptr) return base::New("needs a nonforfeiture basis, and the engine has none");
  std::span<const double> after = ctx.Nonforfeiture->CashValueAfterPremium();
  if (ctx.AfterPremium && !after.empty()) return std::vector<double>(after.begin(), after.end());
  return ctx.Nonforfeiture->CashValue;
}

base::Result<std::vector<double>> GreatestOf::Values(CashValueContext& ctx) const {
  return combineCashValues(ctx, Of, true);
}
base::Result<std::vector<double>> LeastOf::Values(CashValueContext& ctx) const {
  return combineCashValues(ctx, Of, false);
}

base::Result<const std::vector<double>*> CashValueContext::Value(const CashValue& rule) {
  std::string name = rule.Name();
  if (auto it = values.find(name); it != values.end()) return &it->second;
  base::Result<std::vector<double>> v = rule.Values(*this);
  if (!v) {
    if (base::As<cashValueError>(v.error()) != nullptr) return v.error();
    return base::MakeError<cashValueError>(name, v.error());
  }
  if (v->size() != Points())
    return base::Errorf("cash value %s: %d values for %d points", name, v->size(), Points());
  return &values.emplace(std::move(name), std::move(*v)).first->second;
}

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
