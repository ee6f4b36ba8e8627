#include "assumptions/varying.h"

#include <unordered_set>

namespace quorvelin::assumptions {

const std::vector<std::string_view> rangeKeys = {"between", "at_least", "at_most"};
const std::vector<std::string_view> builtinRuleKeys = {"sex", "issue_age", "plan", "uw_class", "smoker", "cohort"};
const std::vector<std::string_view> holdingRuleKeys = {"kind", "rating", "sector", "portfolio", "statement_schedule"};
const std::vector<std::string_view> HoldingKinds = {"bonds", "external", "mortgages", "structured"};

namespace {

struct opsWalk {
  std::unordered_set<const void*> seen;
  operatorReport report;

  void walk(const base::TypeDesc& t, const void* p) {
    if (p == nullptr) return;
    if (t.operatorState != nullptr) {
      const auto* ops = static_cast<const pendingOps*>(t.operatorState(p));
      if (ops == nullptr || !seen.insert(ops).second) return;
      if (ops->used) report.notes.push_back(ops->note);
      else report.errors.push_back(yamlx::NothingToApplyTo(ops->key, ops->ops));
      return;
    }
    switch (t.kind) {
      case base::FieldKind::Vector:
      case base::FieldKind::Array:
        if (t.bits || t.citem == nullptr) return;
        for (size_t i = 0, n = t.size(p); i < n; ++i) walk(*t.elem, t.citem(p, i));
        return;
      case base::FieldKind::Optional:
      case base::FieldKind::Pointer: walk(*t.elem, t.get(p)); return;
      case base::FieldKind::Map:
        if (t.forEach == nullptr) return;
        {
          // Values in key order: std::map keeps its string keys in byte order.
          struct mapCtx {
            opsWalk* w;
            const base::TypeDesc* elem;
          } ctx{this, t.elem};
          t.forEach(p, &ctx, [](void* c, std::string_view, const void* value) {
            auto* mc = static_cast<mapCtx*>(c);
            mc->w->walk(*mc->elem, value);
          });
        }
        return;
      case base::FieldKind::Record:
        for (const base::FieldInfo& f : t.fields().fields) walk(*f.type, f.at(p));
        return;
      default: return;
    }
  }
};

}  // namespace

operatorReport unusedOperators(const base::TypeDesc& type, const void* record) {
  opsWalk w;
  w.walk(type, record);
  return std::move(w.report);
}

}  // namespace quorvelin::assumptions
