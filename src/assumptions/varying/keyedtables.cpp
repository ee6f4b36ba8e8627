#include "assumptions/varying/keyedtables.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace quorvelin::assumptions {

bool KeyedTable::HasComposite(std::string_view column) const {
  const bool keyedBy = column == "sex" ? keyed.sex : column == "smoker" ? keyed.smoker : column == "uw_class" ? keyed.cls : false;
  if (!keyedBy) return true;
  return std::find(Composite.begin(), Composite.end(), column) != Composite.end();
}

std::optional<KeyedTable> keyedTable(const SelectUltimateTable* t) {
  if (t == nullptr) return std::nullopt;
  return keyedOf(t->Name, t->blocks.get());
}

std::vector<anyValue> valuesAny(const varyingCore& v) {
  std::vector<anyValue> out;
  const ruleList rules = v.ruleView();
  for (size_t i = 0; i < rules.size(); ++i) {
    const ruleCore& r = rules[i];
    if (r.rowMiss() || (!r.from.empty() && !r.hasDefault)) continue;
    if (const void* value = rules.value(i)) out.push_back(anyValue{rules.valueType, value});
  }
  return out;
}

namespace {

struct keyedHit {
  KeyedTable table;
  bool partial = false;
};

// One walk: the pointers entered so far and where found tables go (the
// callback, or the collection of the input value being walked).
class keyedWalker {
 public:
  keyedWalker(const std::set<std::string, std::less<>>& skip, const keyedFound& found) : skip_(skip), found_(found) {}

  // Whether the value led to a pointer already entered (a repeat).
  bool walk(const base::TypeDesc& type, const void* p) {
    if (p == nullptr) return false;
    if (isTable(type)) {
      reportTable(static_cast<const SelectUltimateTable*>(p));
      return false;
    }
    if (type.constTableInput != nullptr) return walkValues(*static_cast<const varyingCore*>(type.constTableInput(p)));
    switch (type.kind) {
      case base::FieldKind::Vector:
      case base::FieldKind::Array: {
        if (type.elem == nullptr || base::PlainKind(type.elem->kind) || type.citem == nullptr) return false;
        bool repeat = false;
        for (size_t i = 0, n = type.size(p); i < n; ++i) repeat = walk(*type.elem, type.citem(p, i)) || repeat;
        return repeat;
      }
      case base::FieldKind::Optional: {
        const void* held = type.get(p);
        return held != nullptr && walk(*type.elem, held);
      }
      case base::FieldKind::Pointer: {
        const void* held = type.get(p);
        if (held == nullptr) return false;
        // A pointer to a table is a table: it is never marked entered.
        if (isTable(*type.elem)) return walk(*type.elem, held);
        if (!entered_.insert(held).second) return true;
        return walk(*type.elem, held);
      }
      case base::FieldKind::Map: {
        // Only maps with text keys have an order to walk in.
        if (!type.stringKeys || type.forEach == nullptr) return false;
        struct ctx {
          keyedWalker* w;
          const base::TypeDesc* elem;
          bool repeat = false;
        } c{this, type.elem};
        type.forEach(p, &c, [](void* raw, std::string_view, const void* value) {
          auto* c = static_cast<ctx*>(raw);
          c->repeat = c->w->walk(*c->elem, value) || c->repeat;
        });
        return c.repeat;
      }
      case base::FieldKind::Record: {
        bool repeat = false;
        for (const base::FieldInfo& f : type.fields().fields) {
          if (skip_.contains(f.key)) continue;
          repeat = walk(*f.type, f.at(p)) || repeat;
        }
        return repeat;
      }
      default: return false;
    }
  }

 private:
  static bool isTable(const base::TypeDesc& t) { return &t == &base::typeDesc<SelectUltimateTable>(); }

  void report(KeyedTable k, bool partial) {
    if (current_ != nullptr) current_->push_back(keyedHit{std::move(k), partial});
    else found_(k, partial);
  }

  void reportTable(const SelectUltimateTable* t) {
    if (std::optional<KeyedTable> k = keyedTable(t)) report(std::move(*k), false);
  }

  // An input: with two or more values, the tables of each value are
  // gathered apart, and a value that leads to none (and is no repeat)
  // marks them all as serving only part of the input.
  bool walkValues(const varyingCore& v) {
    const std::vector<anyValue> values = valuesAny(v);
    bool repeat = false;
    if (values.size() < 2) {
      for (const anyValue& a : values) repeat = walk(*a.type, a.value) || repeat;
      return repeat;
    }
    std::vector<keyedHit>* aside = current_;
    std::vector<keyedHit> gathered;
    bool partial = false;
    for (const anyValue& a : values) {
      std::vector<keyedHit> own;
      current_ = &own;
      const bool r = walk(*a.type, a.value);
      repeat = repeat || r;
      if (own.empty() && !r) partial = true;
      for (keyedHit& h : own) gathered.push_back(std::move(h));
    }
    current_ = aside;
    for (keyedHit& h : gathered) report(std::move(h.table), h.partial || partial);
    return repeat;
  }

  const std::set<std::string, std::less<>>& skip_;
  const keyedFound& found_;
  std::unordered_set<const void*> entered_;
  std::vector<keyedHit>* current_ = nullptr;
};

}  // namespace

void walkKeyed(const base::TypeDesc& type, const void* value, const std::set<std::string, std::less<>>& skip,
               const keyedFound& found) {
  keyedWalker w(skip, found);
  (void)w.walk(type, value);
}

std::vector<KeyedTable> KeyedTablesOf(const base::TypeDesc& type, const void* value) {
  std::vector<KeyedTable> out;
  walkKeyed(type, value, {}, [&](const KeyedTable& k, bool) {
    for (const KeyedTable& seen : out)
      if (seen.Name == k.Name && seen.Keys == k.Keys) return;
    out.push_back(k);
  });
  return out;
}

}  // namespace quorvelin::assumptions
