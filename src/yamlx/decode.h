// Strict decoding of YAML into records.
//
// A record lists its fields with `visitFields` (base/fields.h); the decoder
// walks the tree with it, refuses keys the record lacks and values of the
// wrong type, and reports the first problem with its position:
//
//   Settings s;
//   base::Error err = Decode(bytes, s);    // "[3:7] unknown field \"rat\""
//   // a wrong type is a KeyTypeError: "[4:9] lapse.rate takes a number, not \"high\""
//
//   base::Error all = root->Decode(s);     // every error of a file: DecodeErrors
//
// Decoded types: bool, integers, floating point, std::string, std::vector,
// std::optional (absent or null: empty), std::map<std::string, T>, records
// with `visitFields` (inline fields included) and any type with its own form:
//
//   base::Error decodeYAML(const Node& node, Decoder& d);   // a member
//
// which may decode the same node again into another target with d.decode.
// A null value clears lists, maps and optionals and leaves anything else as
// it was. Decoding stops at the first problem.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "base/fields.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

// A value of the wrong type at a known place. Its message is "[%d:%d] %s".
class KeyTypeError final : public base::ErrorNode {
 public:
  KeyTypeError(int line, int column, std::string key, std::string msg)
      : Line(line), Column(column), Key(std::move(key)), Msg(std::move(msg)) {}
  std::string Message() const override;

  int Line;         // of the offending value, from 1
  int Column;       // from 1
  std::string Key;  // its dotted key path, list positions left out
  std::string Msg;  // the plain-words message, beginning with the key path
};

// Every decoding error of one file.
class DecodeErrors final : public base::ErrorNode {
 public:
  std::vector<base::Error> Errs;  // one per problem, in the order found
  std::vector<std::string> Keys;  // the dotted key paths dropped to get past them
  bool Complete = false;          // decoding succeeded once those keys were dropped

  // The messages of Errs, one per line.
  std::string Message() const override;
  std::span<const base::Error> Causes() const override { return Errs; }
  // Whether `key` is one of Keys or lies below one of them.
  bool Dropped(std::string_view key) const;
};

class Decoder;

// A type with its own YAML form.
template <class T>
concept DecodesItself = requires(T& t, const Node& n, Decoder& d) {
  { t.decodeYAML(n, d) } -> std::convertible_to<base::Error>;
};

namespace detail {
template <class T> struct isOptional : std::false_type {};
template <class T> struct isOptional<std::optional<T>> : std::true_type {};
template <class T> struct isVector : std::false_type {};
template <class T, class A> struct isVector<std::vector<T, A>> : std::true_type {};
template <class T> struct isArray : std::false_type {};
template <class T, size_t N> struct isArray<std::array<T, N>> : std::true_type {};
template <class T> struct isStringMap : std::false_type {};
template <class V, class C, class A> struct isStringMap<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
struct unwrapOptional { using type = T; };
template <class T>
struct unwrapOptional<std::optional<T>> { using type = typename unwrapOptional<T>::type; };

// Whether the target takes one plain value (a switch, a number or a text).
template <class T>
constexpr bool singleValue() {
  using U = typename unwrapOptional<T>::type;
  return std::is_arithmetic_v<U> || std::is_same_v<U, std::string>;
}

template <class T> std::string plural();

// The words for a target type ("a number", "a list of numbers").
template <class T>
std::string describe() {
  using U = typename unwrapOptional<T>::type;
  if constexpr (std::is_same_v<U, bool>) return "true or false";
  else if constexpr (std::is_integral_v<U>) return "a whole number";
  else if constexpr (std::is_floating_point_v<U>) return "a number";
  else if constexpr (std::is_same_v<U, std::string>) return "a word or text";
  else if constexpr (isStringMap<U>::value || base::HasFields<U>) return "a block of keys";
  else if constexpr (isVector<U>::value || isArray<U>::value) return "a list of " + plural<typename U::value_type>();
  else return "a value of another form";
}

template <class T>
std::string plural() {
  using U = typename unwrapOptional<T>::type;
  if constexpr (std::is_same_v<U, bool>) return "true or false values";
  else if constexpr (std::is_integral_v<U>) return "whole numbers";
  else if constexpr (std::is_floating_point_v<U>) return "numbers";
  else if constexpr (isVector<U>::value || isArray<U>::value) return "lists";
  else if constexpr (isStringMap<U>::value || base::HasFields<U>) return "blocks";
  else if constexpr (std::is_same_v<U, std::string>) return "words";
  else return "values";
}
}  // namespace detail

// The expected node kinds of a node-kind mismatch.
enum class ExpectedKind { Bool, Number, Text, Map, Seq, Other };

class Decoder {
 public:
  template <class T>
  base::Error decode(const Node& n, T& out);

  // A value of the wrong type for a target described by `target` (the words
  // of detail::describe). A KeyTypeError when the value lies under a key.
  base::Error typeError(const Node& n, std::string_view target, bool singleValue);
  template <class T>
  base::Error typeError(const Node& n) {
    return typeError(n, detail::describe<T>(), detail::singleValue<T>());
  }
  // A node of another kind than the one expected.
  base::Error kindError(const Node& n, ExpectedKind expected);
  // Any other refusal of a value: "[line:col] msg".
  base::Error errorAt(const Node& n, std::string_view msg);
  // "[line:col] unknown field \"key\"" at the key of map `m`.
  base::Error unknownField(const Node& m, size_t keyIndex);

  // The key path of the value being decoded (list positions left out).
  std::string path() const;

 private:
  base::Error decodeBool(const Node& n, bool& out);
  base::Error decodeInt(const Node& n, int64_t lo, int64_t hi, int64_t& out, std::string_view target);
  base::Error decodeUint(const Node& n, uint64_t hi, uint64_t& out, std::string_view target);
  base::Error decodeDouble(const Node& n, double& out, std::string_view target);
  base::Error decodeString(const Node& n, std::string& out);
  base::Error enter(const Node& n);  // the depth guard
  base::Error arrayLength(const Node& n, size_t want);
  base::Error outOfRange(const Node& n);
  void leave() { --depth_; }

  template <class T>
  bool decodeField(T& rec, const std::string& key, const Node& value, base::Error& err);
  // Decodes the items of a list node into `list`, already sized to match.
  template <class L>
  base::Error decodeItems(const Node& n, L& list);

  std::vector<std::string_view> path_;
  int depth_ = 0;
};

template <class L>
base::Error Decoder::decodeItems(const Node& n, L& list) {
  QV_TRY(enter(n));
  for (size_t i = 0; i < n.Items.size(); ++i) {
    if (base::Error err = decode(*n.Items[i], list[i])) {
      leave();
      return err;
    }
  }
  leave();
  return {};
}

template <class T>
bool Decoder::decodeField(T& rec, const std::string& key, const Node& value, base::Error& err) {
  bool found = false;
  rec.visitFields([&](std::string_view name, auto& field, base::FieldTags tags = {}) {
    if (found) return;
    using F = std::remove_cvref_t<decltype(field)>;
    if (tags.inline_) {
      if constexpr (base::HasFields<F>) found = decodeField(field, key, value, err);
      return;
    }
    if (name != key) return;
    found = true;
    path_.push_back(key);
    err = decode(value, field);
    path_.pop_back();
  });
  return found;
}

template <class T>
base::Error Decoder::decode(const Node& n, T& out) {
  if constexpr (DecodesItself<T>) {
    return out.decodeYAML(n, *this);
  } else if constexpr (detail::isOptional<T>::value) {
    if (n.Kind == NullNode) {
      out.reset();
      return {};
    }
    if (!out) out.emplace();
    return decode(n, *out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return decodeBool(n, out);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    int64_t v = 0;
    QV_TRY(decodeInt(n, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), v, "a whole number"));
    if (n.Kind != NullNode) out = static_cast<T>(v);
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    uint64_t v = 0;
    QV_TRY(decodeUint(n, std::numeric_limits<T>::max(), v, "a whole number"));
    if (n.Kind != NullNode) out = static_cast<T>(v);
    return {};
  } else if constexpr (std::is_floating_point_v<T>) {
    double v = 0;
    QV_TRY(decodeDouble(n, v, "a number"));
    if (n.Kind != NullNode) out = static_cast<T>(v);
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    return decodeString(n, out);
  } else if constexpr (detail::isVector<T>::value) {
    if (n.Kind == NullNode) {
      out.clear();
      return {};
    }
    if (n.Kind != SeqNode) return typeError<T>(n);
    T list(n.Items.size());
    QV_TRY(decodeItems(n, list));
    out = std::move(list);
    return {};
  } else if constexpr (detail::isArray<T>::value) {
    if (n.Kind == NullNode) {
      out = T{};
      return {};
    }
    if (n.Kind != SeqNode) return typeError<T>(n);
    if (n.Items.size() != out.size()) return arrayLength(n, out.size());
    T list{};
    QV_TRY(decodeItems(n, list));
    out = std::move(list);
    return {};
  } else if constexpr (detail::isStringMap<T>::value) {
    if (n.Kind == NullNode) {
      out.clear();
      return {};
    }
    if (n.Kind != MapNode) return typeError<T>(n);
    QV_TRY(enter(n));
    for (size_t i = 0; i < n.Keys.size(); ++i) {
      path_.push_back(n.Keys[i]);
      base::Error err = decode(*n.Values[i], out[n.Keys[i]]);
      path_.pop_back();
      if (err) {
        leave();
        return err;
      }
    }
    leave();
    return {};
  } else if constexpr (base::HasFields<T>) {
    if (n.Kind == NullNode) return {};
    if (n.Kind != MapNode) return typeError<T>(n);
    QV_TRY(enter(n));
    for (size_t i = 0; i < n.Keys.size(); ++i) {
      base::Error err;
      bool found = decodeField(out, n.Keys[i], *n.Values[i], err);
      if (!found) err = unknownField(n, i);
      if (err) {
        leave();
        return err;
      }
    }
    leave();
    return {};
  } else {
    static_assert(sizeof(T) == 0, "yamlx::Decoder: no YAML form for this type");
  }
}

// The first document of `raw`, decoded strictly into `record`. An empty text
// leaves the record as it was. A wrong type is returned as a KeyTypeError,
// anything else as the decoder's error ("[line:col] ...").
base::Error decodeDocument(std::string_view raw, const std::function<base::Error(const Node&)>& decode);

template <class T>
base::Error Decode(std::string_view raw, T& record) {
  return decodeDocument(raw, [&record](const Node& root) {
    Decoder d;
    return d.decode(root, record);
  });
}

namespace detail {
// The tree decoding of Node::Decode with the record reached through two callbacks.
base::Error decodeTree(const Node& root, const std::function<base::Error(std::string_view)>& decodeText,
                       const std::function<void()>& reset);
}  // namespace detail

template <class T>
base::Error Node::Decode(T& record) const {
  return detail::decodeTree(
      *this, [&record](std::string_view text) { return yamlx::Decode(text, record); },
      [&record] { record = T{}; });
}

}  // namespace quorvelin::yamlx
