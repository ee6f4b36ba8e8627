// Field tables of records: the one description every generic walk reads.
//
// A record lists its fields, in declared order, with their file keys and
// tags, in one member template:
//
//   struct Lapse {
//     double Scalar = 1;
//     std::vector<double> Rates;
//     Common Shared;
//     template <class V> void visitFields(V&& v) {
//       v("scalar", Scalar, {.blank = "1", .blankclass = "multiplicative"});
//       v("rates", Rates, {.indexes = "policy_year"});
//       v("", Shared, {.inline_ = true});   // its keys read as Lapse's own
//     }
//   };
//
// `visitFields` is called once per record type, on first use, to build the
// type's `FieldTable`: each field's key, tags, byte offset in the record and
// `TypeDesc`. A `TypeDesc` is made once per field TYPE (double,
// std::vector<Band>, ...) and shared by every record holding that type; it
// carries the few type-erased operations a walk needs (element access,
// reset, a type's own YAML form). Walks (the strict YAML decoder, the list
// of numeric inputs, declared blanks, encoders) are ordinary code over
// tables, so a new record type costs one table, not one copy of every walk:
//
//   for (const base::FieldInfo& f : base::fieldTable<Lapse>().fields)
//     show(f.key, *f.type, f.at(record));      // `record` may be const
//
// A read-only walk (an encoder) uses `at(const void*)` and the `const void*`
// operations (size, citem, getBit, get, forEach): no const_cast, no sample
// object. Write a new walk over the table, not a new visitFields visitor.
//
// Rules every walk shares, applied once when the table is built:
//   - An `inline_` field must be a record; its fields are listed in its
//     place, as the enclosing record's own (`FieldInfo::inlineDepth` tells
//     how many inline levels they came through).
//   - A field whose key is "-" (or empty, without `inline_`) is never read
//     from or written to a file: it is not in the table.
//   - A field must lie inside the record (no static or referenced objects).
// The record type must be default constructible (the table is measured on
// one default record, and decoders reset a record to its default).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"

// The formats whose own hooks a type may offer are named here, so that a
// field table can carry the hooks without knowing the formats' code.
namespace quorvelin::yamlx {
class Node;
class Decoder;
}  // namespace quorvelin::yamlx

namespace quorvelin::base {

struct FieldTags {
  bool inline_ = false;        // the field's own fields are read as the enclosing record's
  std::string_view indexes = {};    // what a list by position is indexed by ("policy_year")
  std::string_view index_scope = {};  // "policy" (read per policy over time) or "holdings" (an asset-holdings input)
  std::string_view read = {};       // "monthly": a list read month by month, not at each policy anniversary
  std::string_view outside = {};    // a standard table's outside rules: "issue_age:stop, policy_year:zero"
  std::string_view blank = {};      // what a blank input stands for: a number as text, or words
  std::string_view blankclass = {}; // rate, split, feature, additive or multiplicative
  std::string_view blankhelp = {};  // a short explanation of the blank
  bool omitempty = false;      // encoders leave the field out when it is empty
};

namespace detail {
struct AnyFieldVisitor {
  template <class F>
  void operator()(std::string_view, F&, FieldTags = {}) const {}
};
}  // namespace detail

// A record with a field list.
template <class T>
concept HasFields = requires(T& t) { t.visitFields(detail::AnyFieldVisitor{}); };

// A type with its own YAML form: `base::Error decodeYAML(const yamlx::Node&, yamlx::Decoder&)`.
template <class T>
concept DecodesYAML = requires(T& t, const yamlx::Node& n, yamlx::Decoder& d) {
  { t.decodeYAML(n, d) } -> std::convertible_to<Error>;
};

// An input read over time: its tables may step along index columns (a list
// by policy year, a yearly scale, a rate-table reference). The type says so
// with `static constexpr bool readOverTime = true;`.
template <class T>
concept ReadOverTime = requires { requires T::readOverTime; };

// A record with its own YAML form whose fields a walk for per-record reads
// still enters, as those of a plain record: it offers `void LeafStruct()`.
template <class T>
concept OffersLeafStruct = requires(T& t) { t.LeafStruct(); };

// A record with its own YAML form whose mapping form is the file form of one
// of its fields: `mappingField()` gives that field's key.
template <class T>
concept OffersMappingField = requires(const T& t) {
  { t.mappingField() } -> std::convertible_to<std::string_view>;
};

// A type with its own YAML form that tells the walks over declarations
// (numeric fields, blanks) the shape it is written in, with
// `using writtenShape = ...;` (a list of records, say).
template <class T>
concept DeclaresWrittenShape = requires { typename T::writtenShape; };

// A type that lists its values (the assumption-language wrappers do).
template <class T>
concept OffersValues = requires(T& t) {
  { t.Values() } -> std::ranges::range;
};

// A type holding operators that wait for a base value (an assumption
// input): `operatorState()` gives their shared state, or null.
template <class T>
concept OffersOperatorState = requires(const T& t) {
  { t.operatorState() } -> std::convertible_to<const void*>;
};

// A value that reads rate tables once its whole file is decoded (an
// assumption input): `tableInput()` gives its table-reading side, which the
// table walks declare onto and load (a const object gives a const side).
template <class T>
concept ReadsTables = requires(T& t, const T& c) {
  { t.tableInput() } -> std::convertible_to<void*>;
  { c.tableInput() } -> std::convertible_to<const void*>;
};

// A value that holds standard tables keyed by policy (a typed table):
// `standardTables()` lists them as pointers. Walks that look for keyed
// tables take such a value whole and do not look inside it.
template <class T>
concept HoldsStandardTables = requires(const T& t) {
  { t.standardTables() } -> std::ranges::range;
  requires std::convertible_to<std::ranges::range_value_t<decltype(t.standardTables())>, const void*>;
};

enum class FieldKind : uint8_t {
  Other,     // no shape a generic walk knows (it may still have its own YAML form)
  Bool,
  Signed,    // signed integers of `width` bytes
  Unsigned,  // unsigned integers of `width` bytes
  Float,     // floating point of `width` bytes
  String,    // std::string
  Vector,    // std::vector (`bits`: std::vector<bool>)
  Array,     // std::array of `length`
  Optional,  // std::optional
  Pointer,   // T*, std::unique_ptr, std::shared_ptr (walked through, never decoded)
  Map,       // std::map (`stringKeys`: keyed by std::string)
  Record,    // a type with visitFields
};

// Whether a value of the kind is plain: a flag, a number or a text, which
// holds no record, list or map for a walk to go into.
constexpr bool PlainKind(FieldKind k) {
  switch (k) {
    case FieldKind::Bool:
    case FieldKind::Signed:
    case FieldKind::Unsigned:
    case FieldKind::Float:
    case FieldKind::String: return true;
    default: return false;
  }
}

struct FieldTable;

// What the walks need to know of one type. Operations that do not apply to
// the kind are null. Objects are passed as `void*` (or `const void*` for
// read-only walks) pointing at an object of the described type.
struct TypeDesc {
  FieldKind kind = FieldKind::Other;
  uint8_t width = 0;         // numbers: sizeof
  bool numeric = false;      // a numeric input: a number other than bool, characters and 8/16-bit unsigned
  bool overTime = false;     // an input read over time (ReadOverTime)
  bool bits = false;         // Vector: std::vector<bool> (no element addresses: getBit/setBit)
  bool stringKeys = false;   // Map: keyed by std::string
  size_t length = 0;         // Array: its fixed length
  const TypeDesc* elem = nullptr;    // Vector, Array, Optional, Pointer, Map: the element (value) type
  const TypeDesc* values = nullptr;  // a type offering Values(): the type of its values
  const TypeDesc* written = nullptr;  // a type with DeclaresWrittenShape: the shape it is written in
  const FieldTable& (*fields)() = nullptr;  // Record: its table (built on first call)
  size_t self = 0;  // sizeof the type
  bool trivial = false;  // trivially copyable: its bytes are its value
  // Vector, and a contiguous list of its own (size, capacity, value_type):
  // the elements its storage holds room for, and the bytes of one.
  size_t (*capacity)(const void*) = nullptr;
  size_t elemSize = 0;

  // Makes a default value in raw storage / ends a value's life (both null
  // for a type without a default); see ResetValue.
  void (*construct)(void*) = nullptr;
  void (*destroy)(void*) = nullptr;
  // Vector, Array, Map: the number of elements.
  size_t (*size)(const void*) = nullptr;
  // Vector (not bits), Array: element i.
  void* (*item)(void*, size_t) = nullptr;
  const void* (*citem)(const void*, size_t) = nullptr;
  // Vector: n default elements in place of the old ones.
  void (*refill)(void*, size_t) = nullptr;
  bool (*getBit)(const void*, size_t) = nullptr;
  void (*setBit)(void*, size_t, bool) = nullptr;
  // Vector, Map, Optional: empties it.
  void (*clear)(void*) = nullptr;
  // Optional, Pointer: the value, or nullptr when there is none.
  const void* (*get)(const void*) = nullptr;
  // Optional: the value, made (default) when there is none.
  void* (*emplace)(void*) = nullptr;
  // Shared pointer to a copyable value: points it at a private copy of what
  // it holds and gives that copy (nullptr when it holds none), so a walk may
  // change the value without touching other holders of the original.
  void* (*unshare)(void*) = nullptr;
  // Map with string keys: the entry of `key`, made (default) when absent.
  void* (*slot)(void*, std::string_view key) = nullptr;
  // Map with string keys: calls fn(ctx, key, value) for each entry in key order.
  void (*forEach)(const void*, void* ctx, void (*fn)(void* ctx, std::string_view key, const void* value)) = nullptr;
  // A type with its own YAML form.
  Error (*decodeYAML)(void*, const yamlx::Node&, yamlx::Decoder&) = nullptr;
  // A type offering operatorState: its state (the object is not walked further).
  const void* (*operatorState)(const void*) = nullptr;
  // A type offering tableInput: its table-reading side (also of a const object).
  void* (*tableInput)(void*) = nullptr;
  const void* (*constTableInput)(const void*) = nullptr;
  // A type offering standardTables: appends the tables it lists.
  void (*standardTables)(const void*, std::vector<const void*>&) = nullptr;
  // A record with its own YAML form that a per-record-read walk enters
  // (OffersLeafStruct), and the key of the field its mapping form stands
  // for (OffersMappingField).
  bool leafStruct = false;
  std::string_view (*mappingField)() = nullptr;
};

// One field of a record.
struct FieldInfo {
  std::string key;
  FieldTags tags;
  size_t offset = 0;             // of the field in the record
  const TypeDesc* type = nullptr;
  int inlineDepth = 0;           // the inline records it was listed through

  void* at(void* record) const { return static_cast<char*>(record) + offset; }
  const void* at(const void* record) const { return static_cast<const char*>(record) + offset; }
};

// The fields of one record type in declared order (inline fields flattened).
struct FieldTable {
  std::vector<FieldInfo> fields;
  // The first field with this key, or nullptr.
  const FieldInfo* find(std::string_view key) const;
};

template <class T>
const TypeDesc& typeDesc();
template <class T>
const FieldTable& fieldTable();

// Gives the object at `p` (of the described type) its default value; false
// when the type has none. The walks never instantiate a record's
// constructor again: they go through the type's one pair of operations.
bool ResetValue(const TypeDesc& type, void* p) noexcept;

// The type held through any levels of std::optional and pointers.
const TypeDesc& LookThrough(const TypeDesc& type);

namespace detail {

// Collects the fields of one record while its visitFields runs. Not a
// template: only its call operator is, per field type, shared by all records.
class TableBuilder {
 public:
  TableBuilder(FieldTable& table, const void* record, size_t size) : table_(table), record_(record), size_(size) {}
  // Not inlined into each record's visitFields: one copy per field type.
  template <class F>
  [[gnu::noinline]] void operator()(std::string_view key, F& field, const FieldTags& tags = {}) const {
    add(key, std::addressof(field), sizeof(F), tags, typeDesc<std::remove_cv_t<F>>());
  }

 private:
  void add(std::string_view key, const void* field, size_t size, const FieldTags& tags, const TypeDesc& type) const;
  FieldTable& table_;
  const void* record_;
  size_t size_;
};

// One default object of a type in its own storage, for measuring a record.
class Sample {
 public:
  Sample(const TypeDesc& type, size_t size, size_t align);
  ~Sample();
  Sample(const Sample&) = delete;
  Sample& operator=(const Sample&) = delete;
  void* get() const { return p_; }

 private:
  const TypeDesc& type_;
  void* p_;
  size_t align_;
};

template <class T> struct vectorOf : std::false_type {};
template <class T, class A> struct vectorOf<std::vector<T, A>> : std::true_type { using elem = T; };
// A named list type that derives from std::vector and says so with
// `using listShape = std::vector<...>` (a list by year with its own YAML
// form): the walks see a list of its elements.
template <class T>
  requires std::derived_from<T, typename T::listShape>
struct vectorOf<T> : std::true_type { using elem = typename T::value_type; };
template <class T> struct arrayOf : std::false_type {};
template <class T, size_t N> struct arrayOf<std::array<T, N>> : std::true_type { using elem = T; static constexpr size_t n = N; };
template <class T> struct optionalOf : std::false_type {};
template <class T> struct optionalOf<std::optional<T>> : std::true_type { using elem = T; };
template <class T> struct pointerOf : std::false_type {};
template <class T> struct pointerOf<T*> : std::true_type { using elem = T; };
template <class T, class D> struct pointerOf<std::unique_ptr<T, D>> : std::true_type { using elem = T; };
template <class T> struct pointerOf<std::shared_ptr<T>> : std::true_type { using elem = T; };
template <class T> struct mapOf : std::false_type {};
template <class K, class V, class C, class A>
struct mapOf<std::map<K, V, C, A>> : std::true_type { using key = K; using elem = V; };

template <class T>
constexpr bool numericInput() {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, char> || std::is_same_v<T, unsigned char> ||
                std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t> ||
                std::is_same_v<T, wchar_t> || std::is_same_v<T, uint16_t>)
    return false;
  else
    return std::is_arithmetic_v<T>;
}

template <class T>
TypeDesc makeTypeDesc() {
  TypeDesc d;
  d.self = sizeof(T);
  d.trivial = std::is_trivially_copyable_v<T>;
  if constexpr (requires(const T& t) {
                  { t.capacity() } -> std::convertible_to<size_t>;
                  typename T::value_type;
                } && !std::is_same_v<T, std::string>) {
    d.capacity = [](const void* p) -> size_t { return static_cast<const T*>(p)->capacity(); };
    d.elemSize = sizeof(typename T::value_type);
  }
  if constexpr (std::is_default_constructible_v<T>) {
    d.construct = [](void* p) { ::new (p) T(); };
    d.destroy = [](void* p) { static_cast<T*>(p)->~T(); };
  }
  if constexpr (DecodesYAML<T>)
    d.decodeYAML = [](void* p, const yamlx::Node& n, yamlx::Decoder& dec) -> Error {
      return static_cast<T*>(p)->decodeYAML(n, dec);
    };
  if constexpr (OffersOperatorState<T>)
    d.operatorState = [](const void* p) -> const void* { return static_cast<const T*>(p)->operatorState(); };
  if constexpr (ReadsTables<T>) {
    d.tableInput = [](void* p) -> void* { return static_cast<T*>(p)->tableInput(); };
    d.constTableInput = [](const void* p) -> const void* { return static_cast<const T*>(p)->tableInput(); };
  }
  if constexpr (HoldsStandardTables<T>)
    d.standardTables = [](const void* p, std::vector<const void*>& out) {
      for (const auto& t : static_cast<const T*>(p)->standardTables()) out.push_back(t);
    };
  if constexpr (OffersLeafStruct<T>) d.leafStruct = true;
  if constexpr (OffersMappingField<T> && std::is_default_constructible_v<T>)
    d.mappingField = []() -> std::string_view { return T{}.mappingField(); };
  if constexpr (OffersValues<T>)
    d.values = &typeDesc<std::remove_cvref_t<std::ranges::range_value_t<decltype(std::declval<T&>().Values())>>>();
  if constexpr (DeclaresWrittenShape<T>) d.written = &typeDesc<typename T::writtenShape>();
  d.numeric = numericInput<T>();
  d.overTime = ReadOverTime<T>;
  if constexpr (std::is_same_v<T, bool>) {
    d.kind = FieldKind::Bool;
  } else if constexpr (std::is_integral_v<T>) {
    d.kind = std::is_signed_v<T> ? FieldKind::Signed : FieldKind::Unsigned;
    d.width = sizeof(T);
  } else if constexpr (std::is_floating_point_v<T>) {
    d.kind = FieldKind::Float;
    d.width = sizeof(T);
  } else if constexpr (std::is_same_v<T, std::string>) {
    d.kind = FieldKind::String;
  } else if constexpr (vectorOf<T>::value) {
    using E = typename vectorOf<T>::elem;
    d.kind = FieldKind::Vector;
    d.elem = &typeDesc<E>();
    d.size = [](const void* p) { return static_cast<const T*>(p)->size(); };
    d.refill = [](void* p, size_t n) {
      static_cast<T*>(p)->clear();
      static_cast<T*>(p)->resize(n);
    };
    d.clear = [](void* p) { static_cast<T*>(p)->clear(); };
    if constexpr (std::is_same_v<E, bool>) {
      d.bits = true;
      d.getBit = [](const void* p, size_t i) -> bool { return (*static_cast<const T*>(p))[i]; };
      d.setBit = [](void* p, size_t i, bool v) { (*static_cast<T*>(p))[i] = v; };
    } else {
      d.item = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
      d.citem = [](const void* p, size_t i) -> const void* { return &(*static_cast<const T*>(p))[i]; };
    }
  } else if constexpr (arrayOf<T>::value) {
    d.kind = FieldKind::Array;
    d.elem = &typeDesc<typename arrayOf<T>::elem>();
    d.length = arrayOf<T>::n;
    d.size = [](const void*) { return arrayOf<T>::n; };
    d.item = [](void* p, size_t i) -> void* { return &(*static_cast<T*>(p))[i]; };
    d.citem = [](const void* p, size_t i) -> const void* { return &(*static_cast<const T*>(p))[i]; };
  } else if constexpr (optionalOf<T>::value) {
    d.kind = FieldKind::Optional;
    d.elem = &typeDesc<std::remove_cv_t<typename optionalOf<T>::elem>>();
    d.clear = [](void* p) { static_cast<T*>(p)->reset(); };
    d.get = [](const void* p) -> const void* {
      const T& o = *static_cast<const T*>(p);
      return o ? &*o : nullptr;
    };
    d.emplace = [](void* p) -> void* {
      T& o = *static_cast<T*>(p);
      if (!o) o.emplace();
      return &*o;
    };
  } else if constexpr (pointerOf<T>::value) {
    d.kind = FieldKind::Pointer;
    d.elem = &typeDesc<std::remove_cv_t<typename pointerOf<T>::elem>>();
    d.get = [](const void* p) -> const void* { return std::to_address(*static_cast<const T*>(p)); };
    using Held = std::remove_cv_t<typename pointerOf<T>::elem>;
    if constexpr (std::is_same_v<T, std::shared_ptr<typename pointerOf<T>::elem>> &&
                  std::is_copy_constructible_v<Held>)
      d.unshare = [](void* p) -> void* {
        T& o = *static_cast<T*>(p);
        if (!o) return nullptr;
        auto own = std::make_shared<Held>(*o);
        Held* raw = own.get();
        o = std::move(own);
        return raw;
      };
  } else if constexpr (mapOf<T>::value) {
    d.kind = FieldKind::Map;
    d.elem = &typeDesc<typename mapOf<T>::elem>();
    d.size = [](const void* p) { return static_cast<const T*>(p)->size(); };
    d.clear = [](void* p) { static_cast<T*>(p)->clear(); };
    if constexpr (std::is_same_v<typename mapOf<T>::key, std::string>) {
      d.stringKeys = true;
      d.slot = [](void* p, std::string_view key) -> void* {
        return &static_cast<T*>(p)->try_emplace(std::string(key)).first->second;
      };
      d.forEach = [](const void* p, void* ctx, void (*fn)(void*, std::string_view, const void*)) {
        for (const auto& [k, v] : *static_cast<const T*>(p)) fn(ctx, k, &v);
      };
    }
  } else if constexpr (HasFields<T>) {
    d.kind = FieldKind::Record;
    d.fields = &fieldTable<T>;
  }
  return d;
}

}  // namespace detail

// The description of type T, made on first use and shared.
template <class T>
const TypeDesc& typeDesc() {
  static const TypeDesc desc = detail::makeTypeDesc<T>();
  return desc;
}

// The field table of record type T, built on first use and shared.
template <class T>
const FieldTable& fieldTable() {
  static_assert(HasFields<T>, "fieldTable: the type has no visitFields");
  static_assert(std::is_default_constructible_v<T>, "fieldTable: a record must be default constructible");
  static const FieldTable table = [] {
    FieldTable t;
    detail::Sample sample(typeDesc<T>(), sizeof(T), alignof(T));
    static_cast<T*>(sample.get())->visitFields(detail::TableBuilder(t, sample.get(), sizeof(T)));
    return t;
  }();
  return table;
}

}  // namespace quorvelin::base
