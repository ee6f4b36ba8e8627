// Printf-style formatting with the verbs and semantics of Go's fmt package,
// so that message texts are written once and read the same everywhere.
//
//   Sprintf("%s:%d: %s = %s", path, line, key, text)
//   Sprintf("%-12s%s", "projection", name)    // left-justified in 12 columns
//   Sprintf("%v", 1e6)                        // "1e+06": shortest round-trip form
//   Sprintf("%q", "a\tb")                     // "\"a\\tb\""
//   Errorf("%s: %w", path, cause)             // keeps `cause` for Is and As
//
// Verbs: %v %s %d %q %x %X %t %f %F %g %G %e %E %c %U %o %b %T %%, flags
// "-+ 0#", width and precision (also `*`). A wrong or missing argument prints
// Go's `%!d(string=x)`, `%!s(MISSING)` and `%!(EXTRA ...)` forms; formatting
// never fails. Widths count runes, not bytes. %w prints like %v in Errorf and
// as `%!w(...)` in Sprintf; a no-error `Error()` prints as Go's nil interface
// (`<nil>` for %v, `%!s(<nil>)` for %s). Numbers go through strconv.h, so
// `%v` of a double and `FormatFloat(x, 'g', -1)` are the same text.
//
// Arguments: bool, integers, floating point, texts, `Error`, lists of those
// (printed `[a b c]`), maps (`map[k:v]`, keys sorted), optionals (the value,
// or `<nil>`), and any type with a `std::string String() const` member (Go's
// Stringer). A `Duration` is Go's time.Duration, an int64 with a String
// method: the text verbs (%v %s %q %x %X) print its String, the other integer
// verbs its nanoseconds (`%d` of 1.5 s is "1500000000"), and %#v and a wrong
// verb show the number too ("%!t(time.Duration=1500000000)").
#pragma once

#include <array>
#include <cstdint>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/error.h"

namespace quorvelin::base {

class Duration;

// One argument of Sprintf, captured without copying: it refers to the
// caller's values, which outlive the call.
struct FmtArg {
  enum class Kind : uint8_t { Nil, Bool, Int, Uint, Float, String, Err, Stringer, List, Map };
  Kind kind = Kind::Nil;
  bool float32 = false;      // print a Float with float32's shortest form
  bool stringerInt = false;  // a Stringer that is also an integer (an enum, a Duration): `i` holds it
  const char* type = "<nil>";  // Go's name of the type, for %T and %!verb(type=value)
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
  };
  std::string_view s;                     // String
  const Error* err = nullptr;             // Err
  const void* obj = nullptr;              // Stringer, List, Map
  std::string (*str)(const void*) = nullptr;        // Stringer
  size_t (*size)(const void*) = nullptr;            // List, Map
  FmtArg (*at)(const void*, size_t) = nullptr;      // List
  // Map: calls fn(ctx, key, value) for each entry.
  void (*each)(const void*, void* ctx, void (*fn)(void*, const FmtArg&, const FmtArg&)) = nullptr;

  FmtArg() : i(0) {}
};

namespace detail {

template <class T>
concept HasStringMethod = requires(const T& t) {
  { t.String() } -> std::convertible_to<std::string>;
};

template <class T>
concept FmtMap = requires(const T& m) {
  typename T::key_type;
  typename T::mapped_type;
  m.begin()->first;
  m.begin()->second;
  m.size();
};

template <class T>
concept FmtList = std::ranges::random_access_range<const T> && std::ranges::sized_range<const T> &&
                  !std::is_convertible_v<const T&, std::string_view>;

template <class T>
concept FmtOptional = requires(const T& o) {
  typename T::value_type;
  { o.has_value() } -> std::same_as<bool>;
  *o;
} && !FmtList<T> && !std::is_convertible_v<const T&, std::string_view>;

// Go's name of the type that T stands for ("int", "[]string", "map[string]int").
template <class T>
const char* goTypeName();

template <class T>
const char* composedTypeName() {
  static const std::string name = [] {
    if constexpr (FmtMap<T>) {
      return std::string("map[") + goTypeName<typename T::key_type>() + "]" +
             goTypeName<typename T::mapped_type>();
    } else {
      return std::string("[]") + goTypeName<std::ranges::range_value_t<const T>>();
    }
  }();
  return name.c_str();
}

template <class T>
const char* goTypeName() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) return "bool";
  else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char32_t>) return "int32";
  else if constexpr (std::is_same_v<U, unsigned char>) return "uint8";
  else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) return "int";
  else if constexpr (std::is_integral_v<U>) return "uint";
  else if constexpr (std::is_enum_v<U> && !HasStringMethod<U>) return "int";
  else if constexpr (std::is_same_v<U, float>) return "float32";
  else if constexpr (std::is_floating_point_v<U>) return "float64";
  else if constexpr (std::is_same_v<U, Error>) return "error";
  else if constexpr (std::is_same_v<U, Duration>) return "time.Duration";
  else if constexpr (std::is_convertible_v<const U&, std::string_view>) return "string";
  else if constexpr (HasStringMethod<U>) return "fmt.Stringer";
  else if constexpr (FmtMap<U> || FmtList<U>) return composedTypeName<U>();
  else if constexpr (FmtOptional<U>) return goTypeName<typename U::value_type>();
  else return "<nil>";
}

}  // namespace detail

template <class T>
FmtArg MakeFmtArg(const T& v) {
  FmtArg a;
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    a.kind = FmtArg::Kind::Bool;
    a.type = "bool";
    a.b = v;
  } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, char32_t>) {
    // A character is a rune: %c and %q print it as a character, %d as a number.
    a.kind = FmtArg::Kind::Int;
    a.type = "int32";
    a.i = static_cast<int64_t>(static_cast<std::conditional_t<std::is_same_v<U, char>, unsigned char, char32_t>>(v));
  } else if constexpr (std::is_same_v<U, unsigned char>) {
    a.kind = FmtArg::Kind::Uint;
    a.type = "uint8";
    a.u = v;
  } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
    a.kind = FmtArg::Kind::Int;
    a.type = "int";
    a.i = static_cast<int64_t>(v);
  } else if constexpr (std::is_integral_v<U>) {
    a.kind = FmtArg::Kind::Uint;
    a.type = "uint";
    a.u = static_cast<uint64_t>(v);
  } else if constexpr (std::is_enum_v<U> && !detail::HasStringMethod<U>) {
    a.kind = FmtArg::Kind::Int;
    a.type = "int";
    a.i = static_cast<int64_t>(v);
  } else if constexpr (std::is_same_v<U, float>) {
    a.kind = FmtArg::Kind::Float;
    a.type = "float32";
    a.float32 = true;
    a.f = v;
  } else if constexpr (std::is_floating_point_v<U>) {
    a.kind = FmtArg::Kind::Float;
    a.type = "float64";
    a.f = static_cast<double>(v);
  } else if constexpr (std::is_same_v<U, Error>) {
    if (v) {
      a.kind = FmtArg::Kind::Err;
      a.type = "*errors.errorString";
      a.err = &v;
    }
  } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
    // Nil
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    a.kind = FmtArg::Kind::String;
    a.type = "string";
    if (v != nullptr) a.s = std::string_view(v);
  } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
    a.kind = FmtArg::Kind::String;
    a.type = "string";
    a.s = std::string_view(v);
  } else if constexpr (std::is_same_v<U, Duration>) {
    a.kind = FmtArg::Kind::Stringer;
    a.type = "time.Duration";
    a.obj = &v;
    a.str = [](const void* p) -> std::string { return static_cast<const U*>(p)->String(); };
    a.stringerInt = true;
    a.i = v.Nanoseconds();
  } else if constexpr (detail::HasStringMethod<U>) {
    a.kind = FmtArg::Kind::Stringer;
    a.type = "fmt.Stringer";
    a.obj = &v;
    a.str = [](const void* p) -> std::string { return static_cast<const U*>(p)->String(); };
    if constexpr (std::is_enum_v<U> || std::is_integral_v<U>) {
      a.stringerInt = true;
      a.i = static_cast<int64_t>(v);
    }
  } else if constexpr (detail::FmtMap<U>) {
    a.kind = FmtArg::Kind::Map;
    a.type = detail::goTypeName<U>();
    a.obj = &v;
    a.size = [](const void* p) -> size_t { return static_cast<const U*>(p)->size(); };
    a.each = [](const void* p, void* ctx, void (*fn)(void*, const FmtArg&, const FmtArg&)) {
      for (const auto& [key, value] : *static_cast<const U*>(p)) fn(ctx, MakeFmtArg(key), MakeFmtArg(value));
    };
  } else if constexpr (detail::FmtList<U>) {
    a.kind = FmtArg::Kind::List;
    a.type = detail::goTypeName<U>();
    a.obj = &v;
    a.size = [](const void* p) -> size_t { return std::ranges::size(*static_cast<const U*>(p)); };
    a.at = [](const void* p, size_t k) -> FmtArg {
      using R = std::ranges::range_reference_t<const U>;
      if constexpr (std::is_reference_v<R>) {
        return MakeFmtArg(std::ranges::begin(*static_cast<const U*>(p))[k]);
      } else {
        // A proxy element (std::vector<bool>): a scalar copied into the argument.
        const std::ranges::range_value_t<const U> e = std::ranges::begin(*static_cast<const U*>(p))[k];
        static_assert(std::is_scalar_v<decltype(e)>, "Sprintf: list of proxies to non-scalars");
        return MakeFmtArg(e);
      }
    };
  } else if constexpr (detail::FmtOptional<U>) {
    if (v.has_value()) return MakeFmtArg(*v);
  } else {
    static_assert(sizeof(U) == 0, "Sprintf: no printed form for this argument type");
  }
  return a;
}

// The formatter proper; Sprintf and Errorf capture their arguments and call it.
std::string SprintfArgs(std::string_view format, std::span<const FmtArg> args);
Error ErrorfArgs(std::string_view format, std::span<const FmtArg> args);

namespace detail {
// Text literals are passed as pointers so that "ab" and "abc" share one
// instantiation.
template <class T>
using fmtParam = std::conditional_t<std::is_array_v<T>, const std::remove_extent_t<T>*, T>;

// Out of line: a call site costs one call, not the capture of every argument.
template <class... A>
[[gnu::noinline]] std::string sprintfImpl(std::string_view format, const A&... args) {
  const std::array<FmtArg, sizeof...(A)> list{MakeFmtArg(args)...};
  return SprintfArgs(format, list);
}

template <class... A>
[[gnu::noinline]] Error errorfImpl(std::string_view format, const A&... args) {
  const std::array<FmtArg, sizeof...(A)> list{MakeFmtArg(args)...};
  return ErrorfArgs(format, list);
}
}  // namespace detail

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  return detail::sprintfImpl<detail::fmtParam<A>...>(format, args...);
}

// Like Sprintf, and each %w operand (an Error) stays attached as a cause.
template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  return detail::errorfImpl<detail::fmtParam<A>...>(format, args...);
}

namespace detail {
template <class... A>
Error wrapSubject(const Error& err, std::string_view fmt, const A&... args) {
  return Errorf("%s: %w", Sprintf(fmt, args...), err);
}
}  // namespace detail

}  // namespace quorvelin::base
