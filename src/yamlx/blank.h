// Declared meanings of blank inputs.
//
// No input of a model file is required: each numeric field declares what its
// blank stands for, with the tags `blank`, `blankclass` and `blankhelp` of its
// field list (base/fields.h):
//
//   v("scalar", Scalar, {.blank = "1", .blankclass = "multiplicative"});
//   v("horizon", Horizon, {.blank = "0", .blankclass = "feature", .blankhelp = "no horizon"});
//
//   NumericFields<Basis>()                 // every numeric input with its dotted key and declarations
//   DeclaredValue(basis, "horizon", basis.Horizon)    // the given value, else the declared 0
//   DeclaredValue(basis, "cap", basis.Cap, 1e9)       // ... else the fallback when the blank is words
//
// The declared numbers of a record type are read once, on first use, and
// then shared by every task without a lock.
#pragma once

#include <array>
#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/fields.h"
#include "yamlx/decode.h"

namespace quorvelin::yamlx {

// The declarations of one field.
struct BlankDefault {
  std::string Value;  // the `blank` declaration
  std::string Class;  // the `blankclass` declaration
  std::string Help;   // the `blankhelp` declaration

  // No error when the declaration is well formed.
  base::Error Check() const;
  // The blank as a number, and whether Value reads as a finite number.
  std::pair<double, bool> Number() const;
  // Value, then " (Help)" when there is help: "1 (all scheduled premiums paid)".
  std::string Readback() const;
  // The units of a rate table read into the field: "rate", "multiple" or "".
  std::string TableUnits() const;

  template <class V>
  void visitFields(V&& v) {
    v("value", Value);
    v("class", Class);
    v("help", Help, {.omitempty = true});
  }
};

// The declarations of a field from its tags.
BlankDefault BlankOf(const base::FieldTags& tags);

// One numeric input of a record: its dotted YAML key ("bands[].rate"),
// whether it holds a list (or map) of values, and its declarations.
struct NumericField : BlankDefault {
  std::string Key;
  bool List = false;
};

namespace blankdetail {

template <class T> struct unwrap { using type = T; };
template <class T> struct unwrap<std::optional<T>> { using type = typename unwrap<std::remove_cv_t<T>>::type; };
template <class T> struct unwrap<T*> { using type = typename unwrap<std::remove_cv_t<T>>::type; };
template <class T> struct unwrap<std::unique_ptr<T>> { using type = typename unwrap<std::remove_cv_t<T>>::type; };
template <class T> struct unwrap<std::shared_ptr<T>> { using type = typename unwrap<std::remove_cv_t<T>>::type; };
template <class T> using unwrap_t = typename unwrap<std::remove_cvref_t<T>>::type;

// A type that lists its values (the assumption-language wrappers do).
template <class T>
concept OffersValues = requires(T& t) {
  { t.Values() } -> std::ranges::range;
};
template <class T>
using valuesElement = std::ranges::range_value_t<decltype(std::declval<T&>().Values())>;

template <class T> struct isContainer : std::false_type {};
template <class T, class A> struct isContainer<std::vector<T, A>> : std::true_type { using element = T; };
template <class T, size_t N> struct isContainer<std::array<T, N>> : std::true_type { using element = T; };
template <class K, class V, class C, class A>
struct isContainer<std::map<K, V, C, A>> : std::true_type { using element = V; };

template <class T>
constexpr bool isNumber() {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> || std::is_same_v<T, unsigned char> ||
                std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t> ||
                std::is_same_v<T, wchar_t> || std::is_same_v<T, uint16_t>)
    return false;
  else
    return std::is_arithmetic_v<T>;
}

// Deeper levels are not listed; this guards record types that contain themselves.
inline constexpr int maxDepth = 30;

template <class T>
void walk(const std::string& key, int depth, const base::FieldTags* arriving, std::vector<NumericField>& out) {
  if (depth > maxDepth) return;
  using U = unwrap_t<T>;
  if constexpr (OffersValues<U>) {
    walk<valuesElement<U>>(key, depth + 1, arriving, out);
  } else if constexpr (isNumber<U>()) {
    NumericField f;
    static_cast<BlankDefault&>(f) = arriving ? BlankOf(*arriving) : BlankDefault{};
    f.Key = key;
    out.push_back(std::move(f));
  } else if constexpr (isContainer<U>::value) {
    using E = unwrap_t<typename isContainer<U>::element>;
    if constexpr (base::HasFields<E> && !OffersValues<E>) {
      walk<E>(key + "[]", depth + 1, arriving, out);
    } else {
      size_t from = out.size();
      walk<E>(key, depth + 1, arriving, out);
      for (size_t i = from; i < out.size(); ++i) out[i].List = true;
    }
  } else if constexpr (base::HasFields<U>) {
    U record{};
    record.visitFields([&](std::string_view name, auto& field, base::FieldTags tags = {}) {
      using F = std::remove_cvref_t<decltype(field)>;
      if (tags.inline_) {
        walk<F>(key, depth + 1, &tags, out);
      } else if (!name.empty() && name != "-") {
        walk<F>(key.empty() ? std::string(name) : key + "." + std::string(name), depth + 1, &tags, out);
      }
    });
  }
}

struct BlankNumber {
  double value = 0;
  bool constant = false;
};
using BlankNumbers = std::unordered_map<std::string, BlankNumber>;

// The `blank` of a field read as a number, for the fields a record lists
// (inline fields' own fields included).
BlankNumber blankNumber(const base::FieldTags& tags);

template <class T>
void collectBlanks(T& record, BlankNumbers& out, int depth) {
  if (depth > maxDepth) return;
  record.visitFields([&](std::string_view name, auto& field, base::FieldTags tags = {}) {
    using F = std::remove_cvref_t<decltype(field)>;
    if (tags.inline_) {
      if constexpr (base::HasFields<F>) collectBlanks(field, out, depth + 1);
      return;
    }
    out.emplace(std::string(name), blankNumber(tags));  // the first field of a name wins
  });
}

// Computed once per record type on first use; read without a lock after.
template <class Rec>
const BlankNumbers& blankNumbersOf() {
  static const BlankNumbers numbers = [] {
    BlankNumbers m;
    Rec record{};
    collectBlanks(record, m, 0);
    return m;
  }();
  return numbers;
}

template <class V>
V fromBlank(const BlankNumber& n, const V& fallback) {
  if (!n.constant) return fallback;
  if constexpr (std::is_same_v<V, bool>) {
    return fallback;
  } else if constexpr (std::is_floating_point_v<V>) {
    return static_cast<V>(n.value);
  } else if constexpr (std::is_integral_v<V>) {
    double t = std::trunc(n.value);
    const double end = std::ldexp(1.0, std::numeric_limits<V>::digits);
    const double start = std::is_signed_v<V> ? -end : 0.0;
    if (!(t >= start && t < end)) return fallback;  // beyond the field's range: no usable blank
    return static_cast<V>(t);
  } else {
    return fallback;  // texts and other values never take the declared number
  }
}

}  // namespace blankdetail

// The numeric inputs of a record type in walk order.
template <class T>
std::vector<NumericField> NumericFields() {
  std::vector<NumericField> out;
  blankdetail::walk<T>("", 0, nullptr, out);
  return out;
}
template <class T>
std::vector<NumericField> NumericFields(const T&) {
  return NumericFields<T>();
}

// The value of an optional input: the given one, else the blank number that
// the field (named by its YAML key in the record type) declares, else the
// fallback (the value type's zero when none is passed).
template <class Rec, class V>
V DeclaredValue(const Rec&, std::string_view field, const std::optional<V>& given,
                std::type_identity_t<std::optional<V>> fallback = std::nullopt) {
  if (given) return *given;
  V fb = fallback ? *fallback : V{};
  const auto& numbers = blankdetail::blankNumbersOf<blankdetail::unwrap_t<Rec>>();
  auto it = numbers.find(std::string(field));
  if (it == numbers.end()) return fb;
  return blankdetail::fromBlank<V>(it->second, fb);
}
template <class Rec, class V>
V DeclaredValue(const Rec& rec, std::string_view field, const V* given,
                std::type_identity_t<std::optional<V>> fallback = std::nullopt) {
  return DeclaredValue(rec, field, given ? std::optional<V>(*given) : std::optional<V>(), fallback);
}

}  // namespace quorvelin::yamlx
