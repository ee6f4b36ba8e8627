#include "assumptions/varying/varying.h"

#include <unordered_set>

namespace quorvelin::assumptions {

template class Varying<double>;
template class Varying<std::vector<double>>;
template class Varying<std::string>;
template class Varying<YearList>;
template class Varying<std::vector<std::vector<double>>>;

const std::vector<std::string_view> rangeKeys = {"between", "at_least", "at_most"};
const std::vector<std::string_view> builtinRuleKeys = {"sex", "issue_age", "plan", "uw_class", "smoker", "cohort"};
const std::vector<std::string_view> holdingRuleKeys = {"kind", "rating", "sector", "portfolio", "statement_schedule"};
const std::vector<std::string_view> HoldingKinds = {"bonds", "external", "mortgages", "structured"};

void walkHeld(const base::TypeDesc& t, const void* p, const std::function<bool(const base::TypeDesc&, const void*)>& take) {
  if (p == nullptr || take(t, p)) return;
  switch (t.kind) {
    case base::FieldKind::Vector:
    case base::FieldKind::Array:
      if (t.bits || t.citem == nullptr) return;
      for (size_t i = 0, n = t.size(p); i < n; ++i) walkHeld(*t.elem, t.citem(p, i), take);
      return;
    case base::FieldKind::Optional:
    case base::FieldKind::Pointer: walkHeld(*t.elem, t.get(p), take); return;
    case base::FieldKind::Map: {
      if (t.forEach == nullptr) return;
      // std::map keeps its string keys in byte order: values in key order.
      struct mapCtx {
        const base::TypeDesc* elem;
        const std::function<bool(const base::TypeDesc&, const void*)>* take;
      } ctx{t.elem, &take};
      t.forEach(p, &ctx, [](void* c, std::string_view, const void* value) {
        auto* mc = static_cast<mapCtx*>(c);
        walkHeld(*mc->elem, value, *mc->take);
      });
      return;
    }
    case base::FieldKind::Record:
      for (const base::FieldInfo& f : t.fields().fields) walkHeld(*f.type, f.at(p), take);
      return;
    default: return;
  }
}

operatorReport unusedOperators(const base::TypeDesc& type, const void* record) {
  std::unordered_set<const void*> seen;
  operatorReport report;
  walkHeld(type, record, [&](const base::TypeDesc& t, const void* p) {
    if (t.operatorState == nullptr) return false;
    const auto* ops = static_cast<const pendingOps*>(t.operatorState(p));
    if (ops != nullptr && seen.insert(ops).second) {
      if (ops->used) report.notes.push_back(ops->note);
      else report.errors.push_back(yamlx::NothingToApplyTo(ops->key, ops->ops));
    }
    return true;
  });
  return report;
}

}  // namespace quorvelin::assumptions
