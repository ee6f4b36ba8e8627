// What an assumption value reads from the in-force record: the inventory of
// a basis, a treaty file or a single block.
//
// It is gathered once, by walking the loaded value, and answers its users:
// which attributes (and built-in fields) a line needs, which records cannot
// be evaluated, which tables to tally misses for.
//
//   Attributes a = AttributeUsesOf(basis).Join(AttributeUsesOf(treaties));
//   a.Names()                 // {"channel", "region"}: distinct, in byte order
//   a.BuiltinNames()          // {"sex", "uw_class", "smoker"}: in builtinFields order
//   auto [names, err] = a.CheckNamed(policy);   // run per record: only values with uses
//   // err: "lapse.scalar: ...; expenses.per_policy: ..." and names their attributes
//
// The walk goes depth first from the value itself:
//   1. a value holding standard tables gives their built-in uses, the tables
//      and their attribute uses, and is not entered;
//   2. otherwise an attributed value (a Varying, a per-item rule list) gives
//      its built-in uses, the tables it reads, and its attribute uses; when
//      it has any it joins the checks. It is not entered either;
//   3. otherwise lists are walked by item (lists of numbers, truth values or
//      texts are skipped), optionals and pointers through to what they hold
//      (a pointer already entered is not walked again), maps by value in the
//      byte order of their text keys, records by their listed fields in
//      declared order. Anything else adds nothing.
// The inventory refers to the walked values: it lives no longer than they do.
#pragma once

#include <algorithm>
#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "assumptions/varying/policy.h"
#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/varying_tables.h"
#include "base/error.h"
#include "base/fields.h"

namespace quorvelin::assumptions {

// ---- what the walk recognises on a value ---------------------------------------------

// A value that can say what it reads from a record and check one record.
template <class T>
concept attributedValue = requires(const T& t, const Policy& p) {
  { t.attributeUses() } -> std::same_as<std::vector<AttributeUse>>;
  { t.builtinUses() } -> std::same_as<std::vector<AttributeUse>>;
  { t.checkPolicy(p) } -> std::convertible_to<base::Error>;
};

// A value that lists the rate tables it reads.
template <class T>
concept tableHolder = requires(const T& t) {
  { t.readTables() } -> std::same_as<std::vector<const tabled*>>;
};

// A value that holds standard CSV tables keyed by policy.
template <class T>
concept standardTableHolder = stdHolder<T>;

// A rate table as the miss tally reads it.
template <class T>
concept tabledValue = requires(const T& t, const Policy& p) {
  { t.matchesAny(p) } -> std::same_as<bool>;
  { t.loadedTable() } -> std::convertible_to<const rateTable*>;
};
static_assert(tabledValue<tabled> && tabledValue<stdTabled>);

class Attributes {
 public:
  // One value on the checks list: its attribute uses and how to check a
  // record against it.
  struct check {
    const void* value = nullptr;
    std::vector<AttributeUse> uses{};
    base::Error (*run)(const void* value, const Policy& p) = nullptr;
  };

  std::vector<AttributeUse> Uses{};
  std::vector<AttributeUse> Builtins{};
  std::vector<check> checks{};
  std::vector<const tabled*> tables{};

  // The distinct attributes of Uses, in byte order.
  std::vector<std::string> Names() const;
  // The uses compared as numbers / read straight from the in-force file, in order.
  std::vector<AttributeUse> Ranges() const;
  std::vector<AttributeUse> FromInforce() const;
  // Each list this one's entries followed by b's, in new storage.
  Attributes Join(const Attributes& b) const;
  // The error of CheckNamed.
  base::Error Check(const Policy& p) const;
  // Runs every check: no names and no error when all pass; else the
  // failing values' attribute names (byte order, no repeats) and one error
  // of their messages joined by "; ".
  std::pair<std::vector<std::string>, base::Error> CheckNamed(const Policy& p) const;
  // The built-in fields some entry of Builtins tests, in builtinFields order.
  std::vector<std::string> BuiltinNames() const;
  // The distinct keys testing the built-in field, in the order first met.
  std::vector<std::string> BuiltinKeys(std::string_view field) const;
  // A tally of lookups that find no row, one per distinct table; none when
  // no table is read.
  std::unique_ptr<assumptions::TableMisses> TableMisses() const;
};

namespace attrwalk {

template <class T> struct isStringMap : std::false_type {};
template <class V, class C, class A> struct isStringMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class T> struct isStringHashMap : std::false_type {};
template <class V, class H, class E, class A>
struct isStringHashMap<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};
template <class T> struct isOtherMap : std::false_type {};
template <class K, class V, class C, class A> struct isOtherMap<std::map<K, V, C, A>> : std::true_type {};

// Numbers, truth values and texts: leaves, and lists of them are skipped whole.
template <class T>
constexpr bool plainLeaf = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::same_as<T, std::string> ||
                           std::same_as<T, std::string_view>;

template <class T>
concept listLike = !plainLeaf<T> && requires(const T& t) {
  typename T::value_type;
  t.begin();
  t.end();
  requires !requires { typename T::key_type; };
};

class walker {
 public:
  Attributes out;

  template <class T>
  void walk(const T& v);

 private:
  struct fieldVisitor {
    walker* w;
    template <class F>
    void operator()(std::string_view key, F& field, const base::FieldTags& tags = {}) const {
      // Fields a file never holds (derived state) are not part of the value.
      if (key == "-" || (key.empty() && !tags.inline_)) return;
      w->walk(static_cast<const F&>(field));
    }
  };

  template <class P>
  void through(const P* p) {
    if constexpr (!std::is_void_v<P> && !std::is_function_v<P> && !plainLeaf<std::remove_cv_t<P>>) {
      if (p != nullptr && entered_.insert(static_cast<const void*>(p)).second) walk(*p);
    }
  }

  std::unordered_set<const void*> entered_;
};

template <class T> struct ptrOf : std::false_type {};
template <class T> struct ptrOf<T*> : std::true_type {};
template <class T, class D> struct ptrOf<std::unique_ptr<T, D>> : std::true_type {};
template <class T> struct ptrOf<std::shared_ptr<T>> : std::true_type {};
template <class T> struct optOf : std::false_type {};
template <class T> struct optOf<std::optional<T>> : std::true_type {};

template <class T>
void walker::walk(const T& v) {
  if constexpr (standardTableHolder<T>) {
    for (const stdTabled* t : v.standardTables()) {
      if (t == nullptr) continue;
      std::vector<AttributeUse> b = t->builtins();
      out.Builtins.insert(out.Builtins.end(), b.begin(), b.end());
      out.tables.push_back(t);
      std::vector<AttributeUse> u = t->uses();
      out.Uses.insert(out.Uses.end(), u.begin(), u.end());
    }
  } else if constexpr (attributedValue<T>) {
    std::vector<AttributeUse> b = v.builtinUses();
    out.Builtins.insert(out.Builtins.end(), b.begin(), b.end());
    if constexpr (tableHolder<T>) {
      std::vector<const tabled*> t = v.readTables();
      out.tables.insert(out.tables.end(), t.begin(), t.end());
    }
    std::vector<AttributeUse> u = v.attributeUses();
    if (!u.empty()) {
      out.Uses.insert(out.Uses.end(), u.begin(), u.end());
      out.checks.push_back(Attributes::check{
          &v, std::move(u), [](const void* p, const Policy& pol) -> base::Error {
            return static_cast<const T*>(p)->checkPolicy(pol);
          }});
    }
  } else if constexpr (plainLeaf<T>) {
  } else if constexpr (ptrOf<T>::value) {
    through(std::to_address(v));
  } else if constexpr (optOf<T>::value) {
    if (v) walk(*v);
  } else if constexpr (isStringMap<T>::value || isOtherMap<T>::value) {
    for (const auto& [k, x] : v) walk(x);  // std::string orders by bytes
  } else if constexpr (isStringHashMap<T>::value) {
    std::vector<const typename T::value_type*> sorted;
    for (const auto& e : v) sorted.push_back(&e);
    std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* e : sorted) walk(e->second);
  } else if constexpr (base::HasFields<T>) {
    // visitFields only lists the fields: nothing is changed through it.
    const_cast<T&>(v).visitFields(fieldVisitor{this});
  } else if constexpr (listLike<T>) {
    if constexpr (!plainLeaf<std::remove_cv_t<typename T::value_type>>)
      for (const auto& x : v) walk(x);
  }
}

}  // namespace attrwalk

// The inventory of what the value reads from the in-force record.
template <class T>
Attributes AttributeUsesOf(const T& value) {
  attrwalk::walker w;
  w.walk(value);
  return std::move(w.out);
}

// The basis's inventory is compiled once, in attributes.cpp.
struct Basis;
extern template Attributes AttributeUsesOf<Basis>(const Basis&);

}  // namespace quorvelin::assumptions
