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
//   DeclaredValue(basis, "horizno", ...)              // throws base::InternalError: no such key
//
// Both read the record type's field table (base/fields.h), so they follow
// its rules: inline records' fields count as the record's own, and a field
// keyed "-" is not an input.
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

struct BlankNumber {
  double value = 0;
  bool constant = false;
};
using BlankNumbers = std::unordered_map<std::string, BlankNumber>;

// The `blank` of every field of a record table read as a number (the first
// field of a key wins).
BlankNumbers blankNumbers(const base::FieldTable& table);

// The entry of `field`; a key the record type does not have is a fault of
// the calling code and throws base::InternalError naming it.
const BlankNumber& declared(const BlankNumbers& numbers, std::string_view field);

// Computed once per record type on first use; read without a lock after.
template <class Rec>
const BlankNumbers& blankNumbersOf() {
  static const BlankNumbers numbers = blankNumbers(base::fieldTable<Rec>());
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

// The numeric inputs of a type (a record, usually) in walk order.
std::vector<NumericField> numericFields(const base::TypeDesc& type);

template <class T>
std::vector<NumericField> NumericFields() {
  return numericFields(base::typeDesc<T>());
}
template <class T>
std::vector<NumericField> NumericFields(const T&) {
  return NumericFields<T>();
}

// The value of an optional input: the given one, else the blank number that
// the field (named by its YAML key in the record type) declares, else the
// fallback (the value type's zero when none is passed). A key the record
// type does not have throws base::InternalError naming it: a misspelt key
// must not pass for a field without a numeric blank.
template <class Rec, class V>
V DeclaredValue(const Rec&, std::string_view field, const std::optional<V>& given,
                std::type_identity_t<std::optional<V>> fallback = std::nullopt) {
  const blankdetail::BlankNumber& n =
      blankdetail::declared(blankdetail::blankNumbersOf<blankdetail::unwrap_t<Rec>>(), field);
  if (given) return *given;
  return blankdetail::fromBlank<V>(n, fallback ? *fallback : V{});
}
template <class Rec, class V>
V DeclaredValue(const Rec& rec, std::string_view field, const V* given,
                std::type_identity_t<std::optional<V>> fallback = std::nullopt) {
  return DeclaredValue(rec, field, given ? std::optional<V>(*given) : std::optional<V>(), fallback);
}

}  // namespace quorvelin::yamlx
