// An assumption input that may vary by record: `Varying<T>`.
//
// Behind one YAML key an input of value type T takes one of these forms:
//
//   scalar: 0.9                                  # one value for every record
//   scalar: {times: 1.1}                         # operators on the base file's value
//   scalar: {from_inforce: band, default: 1}     # a column of the in-force file
//   scalar:                                      # rules: the first that matches gives the value
//     - {plan: [A, B], issue_age: [0, 40], value: 0.8}
//     - {band: {at_least: 3}, from_inforce: scale, default: 1}
//     - {value: 1}
//
// It decodes itself (`decodeYAML`, the strict decoder's hook) and is then
// resolved, many times and on many workers at once, for one in-force record:
//
//   Varying<double> v;                            // decoded as a field of a record
//   QV_ASSIGN_OR_RETURN(Resolved<double> x, v.ForFrom(policy, month));
//   double rate = *x;                             // refers into v's rules: no copy
//
// Copies of an input share its rules and its pending operators; only the
// load of its file (decoding, tables, the owning block's defaults) changes
// an input, and every resolver is const and keeps no state, so a loaded
// input is shared by every projection worker without locks.
//
// The logic that does not depend on T (conditions, operators, rule keys,
// names) is compiled once, in the varying_*.cpp files; the template only
// decodes and hands out values of T.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "assumptions/varying/borrow.h"
#include "assumptions/varying/grids.h"
#include "assumptions/varying/holding.h"
#include "assumptions/varying/policy.h"
#include "assumptions/varying/ratetable.h"
#include "assumptions/varying/rowtable.h"
#include "assumptions/varying/sex.h"
#include "assumptions/varying/varying_tables.h"
#include "base/error.h"
#include "base/fields.h"
#include "base/format.h"
#include "base/strings.h"
#include "yamlx/decode.h"
#include "yamlx/node.h"
#include "yamlx/numbers.h"
#include "yamlx/operators.h"

namespace quorvelin::assumptions {

// Filled in by the table Parts; an input only holds them.
struct pendingTable;  // a table named in a file and not yet read
struct leafRead;      // a number field of a plain block read per record

// Word lists, in the order messages keep.
extern const std::vector<std::string_view> rangeKeys;        // between, at_least, at_most
extern const std::vector<std::string_view> builtinRuleKeys;  // sex, issue_age, plan, uw_class, smoker, cohort
// The keys a rule reserves: builtinRuleKeys, then the value keys value,
// from_inforce, codes, default and apply. No attribute may take one as name.
const std::vector<std::string_view>& ReservedRuleKeys();
extern const std::vector<std::string_view> holdingRuleKeys;  // kind, rating, sector, portfolio, statement_schedule
extern const std::vector<std::string_view> HoldingKinds;     // bonds, external, mortgages, structured

// ---- conditions ---------------------------------------------------------------------

// A number range on an attribute; both ends inclusive, an open end infinite.
struct numRange {
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  // Whether the cell, trimmed, reads as a finite number within the range.
  bool contains(std::string_view cell) const;
  friend bool operator==(const numRange&, const numRange&) = default;
};

// The conditions of one rule; a condition left empty always holds.
struct match {
  std::optional<Sex> sex;
  int ageMin = 0;
  int ageMax = -1;  // below 0: no issue-age condition
  std::vector<std::string> plans;
  std::vector<UWClass> classes;
  std::optional<SmokerStatus> smoker;
  std::vector<std::string> cohorts;
  std::map<std::string, std::vector<std::string>> attrs;
  // Those texts of attrs that read as finite numbers, so that a number
  // attribute matches by value ("1" and "1.0" alike).
  std::map<std::string, std::vector<double>> attrNums;
  std::map<std::string, numRange> ranges;

  // Every condition holds for the record. Texts compare exactly; only the
  // number tests trim.
  bool matches(const Policy& p) const;
  // Every attribute condition holds for the holding (exact texts only).
  bool matchesHolding(const Holding& h) const;
  // No condition at all (attrNums, which follows attrs, is not looked at).
  bool none() const;
  // Equal in every condition but the classes.
  bool sameBesidesClasses(const match& o) const;
};

// ---- rules --------------------------------------------------------------------------

// A rule's own table (while not yet loaded, its declaration), and whether
// the table gave this rule no value.
struct ruleRow {
  std::shared_ptr<pendingTable> pending;
  bool miss = false;
};

// What a rule holds whatever its value type.
struct ruleCore {
  match when;
  std::string from;         // the attribute whose cell gives the value; empty: `value`
  bool hasDefault = false;  // `value` is the default for a blank cell
  uint8_t tkind = 0;        // the index kind of a list taken from a table
  bool blankValue = false;  // the value was left blank: the block's default replaces it
  int tfirst = 0;           // the first year or age of a table's time axis
  std::shared_ptr<const std::vector<leafRead>> leaves;
  std::shared_ptr<const gridIndex> grid;
  std::shared_ptr<const ruleRow> row;

  bool rowMiss() const { return row && row->miss; }
};

template <class T>
struct rule : ruleCore {
  T value{};
  // Builds the value for a record from `value` and `leaves`; set exactly
  // when there are leaves.
  std::function<base::Result<T>(const Policy&)> read;
  // Values by an index, looked up per record; never empty when set. Lists
  // of numbers are kept as windows of one stored list (NumberViews), so the
  // 151 views of a table share its numbers; a view resolves to a copy.
  std::conditional_t<std::same_as<T, std::vector<double>>, NumberViews, std::vector<T>> ages;
};

// A read-only walk over the T-independent part of a rule list.
struct ruleList {
  const void* rules = nullptr;
  size_t n = 0;
  const ruleCore& (*at)(const void*, size_t) = nullptr;
  const base::TypeDesc* valueType = nullptr;               // the rules' value type
  const void* (*valueAt)(const void*, size_t) = nullptr;  // rule i's fixed value
  size_t size() const { return n; }
  const ruleCore& operator[](size_t i) const { return at(rules, i); }
  const void* value(size_t i) const { return valueAt != nullptr ? valueAt(rules, i) : nullptr; }
};

template <class T>
ruleList listOf(const std::vector<rule<T>>* rules) {
  if (rules == nullptr) return {};
  return {rules, rules->size(),
          [](const void* p, size_t i) -> const ruleCore& { return (*static_cast<const std::vector<rule<T>>*>(p))[i]; },
          &base::typeDesc<T>(),
          [](const void* p, size_t i) -> const void* { return &(*static_cast<const std::vector<rule<T>>*>(p))[i].value; }};
}

// Operators written at a key while they wait for a base value. Shared by
// every copy of the input, so that one copy's use of them is seen by all
// and they are reported once.
struct pendingOps {
  std::string key{};
  std::vector<yamlx::Op> ops{};
  bool used = false;    // applied to a declared default by orDefault
  std::string note{};   // what that gave
};

// One in-force or holdings attribute, or built-in field, that an input reads.
struct AttributeUse {
  std::string Key;
  std::string Attribute;
  bool FromInforce = false;  // read as a number rather than compared
  bool Range = false;        // compared by a range
  std::string Table;         // for a table's key column: the table's file
  std::string Column;        // and the column's header
  friend bool operator==(const AttributeUse&, const AttributeUse&) = default;
};

// An error whose text a rename rewrote. Its cause is the error it replaces,
// so base::Is and base::As still find what the read returned.
class renamedError : public base::ErrorNode {
 public:
  renamedError(std::string msg, base::Error err) : msg(std::move(msg)), err(std::move(err)) {}
  std::string Message() const override { return msg; }
  std::span<const base::Error> Causes() const override { return {&err, 1}; }

  std::string msg;
  base::Error err;
};
// A text-to-text rewrite of names and messages (see Varying::rename).
using renameFunc = std::function<std::string(std::string_view)>;
// No error stays none; any other becomes a renamedError with f of its text.
base::Error renameError(const renameFunc& f, const base::Error& err);

// Where each leaf of a rule took its value for the record ("floor read from
// in-force attribute x = 0.02"), for messages; and whether every leaf has a
// default, so that the rule's value is a real value rather than a placeholder
// (blockleaves.cpp).
std::string leafNote(const std::vector<leafRead>& leaves, const Policy& p);
bool leavesDefaulted(const std::vector<leafRead>& leaves);
bool leavesPending(const std::vector<leafRead>& leaves);
// Decodes a record value, its number fields possibly written as per-record
// reads: `leaves` gets them (null for none) and `dest` their placeholders.
// With `keepMissed`, a read whose table has no row for the record keeps its
// placeholder rather than the field's blank.
base::Error decodeBlockValue(const base::TypeDesc& t, const yamlx::Node& n, yamlx::Decoder& d, void* dest,
                             std::shared_ptr<const std::vector<leafRead>>& leaves, bool keepMissed);
// A record whose blanks are texts for the pages, not values to run at, says
// so with `static constexpr bool keepsMissedPlaceholders = true`: a factor
// read from a table with no row for the record stays at its placeholder 0,
// which the record's own build then refuses, instead of reading as not given.
template <class T>
inline constexpr bool keepsMissedPlaceholders = requires { requires T::keepsMissedPlaceholders; };
// Sets every leaf of `value` (a copy of the base) for the record.
base::Error readLeavesInto(const std::vector<leafRead>& leaves, void* value, const Policy& p);
// Loads the leaves' own tables; `leaves` is replaced by the loaded ones.
base::Error loadRuleLeaves(std::shared_ptr<const std::vector<leafRead>>& leaves, std::string_view base);

// ---- what an input holds whatever its value type ------------------------------------

struct varyingCore : tabled {
  std::string name;  // given by the owning block after decoding
  std::string path;  // the key path it was decoded at ("lapse.scalar", "strategies[0].rate")
  std::vector<std::shared_ptr<const rowTable>> rowTables;
  std::string codesOf;  // the attribute of a codes read without default
  std::shared_ptr<pendingOps> pending;
  bool holdings = false;  // matched against holdings, not policies
  bool blankUnset = false;
  std::shared_ptr<pendingTable> fromTable;
  std::shared_ptr<const rateTable> table;

  // name, or path when there is no name.
  const std::string& Key() const { return name.empty() ? path : name; }
  // Operators wait for a value and none was applied to a default.
  bool HasPending() const { return pending && !pending->used; }
  const pendingOps* operatorState() const { return pending.get(); }
  // from_holdings for a holdings input, else from_inforce.
  std::string_view readKey() const { return holdings ? "from_holdings" : "from_inforce"; }

  // ---- the table side, which the walks of varying_tables.h reach ----
  varyingCore* tableInput() { return this; }
  const varyingCore* tableInput() const { return this; }
  // Reads the input's pending tables relative to the folder of `base`.
  virtual base::Error loadTable(std::string_view base) = 0;
  virtual ruleList ruleView() const = 0;
  // Declarations from the field that holds the input, onto its own pending
  // table and its rules' row tables.
  void declareIndexes(const std::vector<std::string>& ix);
  void readMonthly();
  void declareTableUnits(const std::string& units);
  // Names the pending table of every rule that has one `key`.
  void nameRuleTables(const std::string& key);
  // "not read" of each table still pending: its own, then its rules' row tables.
  std::vector<base::Error> pendingTables() const;
  // What the input has read: itself when it holds a loaded table.
  std::vector<const tabled*> readTables() const;
  bool matchesAny(const Policy& p) const override;
  const rateTable* loadedTable() const override { return table.get(); }
};

// The value a resolver gives: a reference to the value the input holds, or
// a value made for this record. Refers into the input's rules: valid while
// the input (or a copy of it) lives.
template <class T>
class Resolved {
 public:
  Resolved(const T& stored) : ref_(&stored) {}
  Resolved(T&& made) : own_(std::move(made)) {}
  Resolved(const Resolved& o) : own_(o.own_), ref_(o.ref_) {}
  Resolved& operator=(const Resolved& o) {
    own_ = o.own_;
    ref_ = o.ref_;
    return *this;
  }
  const T& operator*() const { return ref_ != nullptr ? *ref_ : *own_; }
  const T* operator->() const { return &**this; }
  // Whether the value is one the input holds (not one made for the record).
  bool Stored() const { return ref_ != nullptr; }

 private:
  std::optional<T> own_;
  const T* ref_ = nullptr;
};

// ---- T's capabilities ---------------------------------------------------------------

template <class T>
concept PlainNumber = std::same_as<T, double>;
template <class T>
concept NumberList = std::same_as<T, std::vector<double>>;
// A leaf that stores one text and is made from it (a table reference, a
// chargeback base): `static constexpr bool isText = true`, `FromText` and
// `Text`. It behaves as plain text in every step of an input.
template <class T>
concept TextLeaf = requires(const T& t, std::string s) {
  requires T::isText;
  { T::FromText(std::move(s)) } -> std::same_as<T>;
  { t.Text() } -> std::convertible_to<std::string_view>;
};
template <class T>
concept TextValue = std::same_as<T, std::string> || TextLeaf<T>;
// A text (a table cell) as a text leaf.
template <TextValue T>
T textAs(std::string text) {
  if constexpr (std::same_as<T, std::string>) return text;
  else return T::FromText(std::move(text));
}
// A value type with its own conversion from a number.
template <class T>
concept FromNumber = requires(double x) {
  { T::FromNumber(x) } -> std::convertible_to<base::Result<T>>;
};
// A value type built from a list of numbers (a table read by an index).
template <class T>
concept FromList = requires(const std::vector<double>& xs) {
  { T::FromList(xs) } -> std::convertible_to<base::Result<T>>;
};
// A reference to a built record (a select and ultimate table, a rider's
// rates): decoded from a mapping into a new record, absent when written
// blank; the record may hold leaves read per policy.
template <class T>
concept RecordRef = requires {
  typename T::element_type;
  requires std::same_as<T, std::shared_ptr<const typename T::element_type>>;
  requires base::HasFields<std::remove_const_t<typename T::element_type>>;
};
// A value a code table may give: yes/no, a whole number, a number or text.
template <class T>
concept CodesValue = std::is_arithmetic_v<T> || std::is_enum_v<T> || TextValue<T>;

// ---- T-independent helpers (varying_*.cpp) ------------------------------------------

// What opsOf finds: the operators, and whether the value is written as
// operators at all. With an error the value counts as operators, with none.
struct opsFound {
  std::vector<yamlx::Op> ops;
  bool written = false;
  base::Error err;
};
opsFound opsOf(const yamlx::Node& n, std::string_view key);
// A non-empty list whose first item is a rule mapping (not a dated item).
bool isRuleList(const yamlx::Node& n);
// Null, an empty value, ~ or null.
bool isBlankNode(const yamlx::Node& n);
// The file a from_table names: its text, trimmed. Empty when the value is
// not a text (a number, a flag, a list, a null) or is blank: each is refused
// with "from_table takes a file name", never taken as a file called "12".
std::string fromTableFile(const yamlx::Node& n);
// An integer or a finite float; texts, blanks, NaN and infinities are not.
std::optional<double> yamlNumber(const yamlx::Node& n);
// One text or a list of texts, each trimmed; "%s must be one value or a list of values".
base::Result<std::vector<std::string>> decodeOneOrMany(const yamlx::Node& n, std::string_view key);
// A rule's apply: a non-empty list of operator mappings.
base::Result<std::vector<yamlx::Op>> decodeApply(const yamlx::Node& n, yamlx::Decoder& d);

struct rangeFound {
  numRange range;
  bool isRange = false;
  base::Error err;
};
rangeFound decodeRange(const yamlx::Node& n, std::string_view key);

// How decodeRule reaches the value type: decoding a rule's value and
// default, and whether T may take a number from a record.
struct ruleValueHooks {
  std::function<base::Error(const yamlx::Node&)> value;
  std::function<base::Error(const yamlx::Node&)> defaultValue;
  base::Error takesFromInforce;  // none when T takes a number
};
struct ruleDecoded {
  std::vector<yamlx::Op> apply;
  bool hasApply = false;
  std::vector<base::Error> errs;
};
// Decodes one rule mapping's keys into `r` (its value through the hooks).
ruleDecoded decodeRule(ruleCore& r, const yamlx::Node& item, const varyingCore& v, yamlx::Decoder& d,
                       const ruleValueHooks& hooks);
// Rules that an earlier rule shadows through residual standard.
std::vector<base::Error> residualRules(ruleList rules, std::span<const yamlx::NodePtr> items);
// "%s: every %s rule takes the same %s (...)" when the apply lists differ.
base::Error sameApply(const varyingCore& v, std::span<const std::vector<yamlx::Op>> applies);

// The checks on names and keys.
base::Error CheckAttributeName(std::string_view name);
base::Error CheckHoldingAttributeName(std::string_view name);
base::Error checkReadName(const varyingCore& v, std::string_view name);
base::Error wrongSubject(const varyingCore& v, std::string_view key);
// "%s takes %s only for a number or a list by policy year; for text use codes (%s with codes)".
base::Error takesFromInforceError(const varyingCore& v);

// The built-in fields the rules' conditions use, each once, in list order.
std::vector<std::string> builtinNames(const varyingCore& v, ruleList rules);
// The attributes the rules compare or read (see Varying::attributeUses).
std::vector<AttributeUse> attributeUses(const varyingCore& v, ruleList rules);
std::vector<AttributeUse> builtinUses(const varyingCore& v, ruleList rules);
std::vector<std::string> attributeNames(const varyingCore& v, ruleList rules);
// Empties the path of an input that reads nothing from the record.
void settlePath(varyingCore& v, ruleList rules);
// One rule without conditions that gives a plain value (its age list aside).
bool isFlat(ruleList rules);
bool readsInforce(ruleList rules);

// The resolution messages.
base::Error noRuleMatches(const varyingCore& v, const Policy& p);
base::Error notInCodes(const varyingCore& v, const Policy& p);
base::Error badCell(const varyingCore& v, const std::string& attr, std::string_view text, const base::Error& err);
base::Error badConversion(const varyingCore& v, const std::string& attr, std::string_view text,
                          const base::Error& err);
base::Error blankCell(const varyingCore& v, const std::string& attr);
base::Error noNumber();  // "takes no number from the in-force file"
base::Error holdingNoRuleMatches(const varyingCore& v, const Holding& h);
base::Error holdingBadCell(const varyingCore& v, const Holding& h, const std::string& attr, std::string_view text,
                           const base::Error& err);
base::Error holdingBadConversion(const varyingCore& v, const Holding& h, const std::string& attr,
                                 std::string_view text, const base::Error& err);
base::Error holdingBlankCell(const varyingCore& v, const Holding& h, const std::string& attr);
// The position in an age list of `len` values for the record at month `from`.
size_t agesIndex(const ruleCore& r, size_t len, const Policy& p, int64_t from);

// The mapping form of a column read (`from_inforce: band` with codes,
// default and apply), the parts that do not depend on T. `codes` gives the
// code texts in byte order with their nodes.
struct inforceForm {
  std::string attribute;
  const yamlx::Node* codes = nullptr;    // the codes mapping, or null
  const yamlx::Node* deflt = nullptr;    // the default, or null (also when written null)
  const yamlx::Node* apply = nullptr;    // the apply list, or null
  std::vector<std::pair<std::string, const yamlx::Node*>> codeList;  // byte order
};
base::Result<inforceForm> readInforceForm(const varyingCore& v, const yamlx::Node& n, yamlx::Decoder& d,
                                          bool codesAllowed);

// A number from a table or a record as a value of T, for an input without a
// conversion of its own: a number stays a number, a list takes it as its
// one value, a type with FromNumber converts it; any other type takes none.
template <class T>
base::Result<T> numberAs(double x) {
  if constexpr (FromNumber<T>) return T::FromNumber(x);
  else if constexpr (PlainNumber<T>) return x;
  else if constexpr (NumberList<T>) return T{x};
  else return noNumber();
}

// ---- the walk that reports operators left over after a load -------------------------

struct operatorReport {
  std::vector<base::Error> errors;  // NothingToApplyTo of each unused pendingOps
  std::vector<std::string> notes;   // the note of each one applied to a default
};
operatorReport unusedOperators(const base::TypeDesc& type, const void* record);

// Visits the values a record holds, depth first (list items in order,
// what optionals and pointers hold, map values in key order, record fields
// in declared order), calling `take` on each; a value it takes (true) is not
// entered.
void walkHeld(const base::TypeDesc& t, const void* p, const std::function<bool(const base::TypeDesc&, const void*)>& take);
template <class R>
operatorReport unusedOperators(const R& record) {
  return unusedOperators(base::typeDesc<R>(), &record);
}

// ---- the input ----------------------------------------------------------------------

template <class T>
class Varying : public varyingCore {
 public:
  using value_type = T;
  // An input read over time: its tables may step along any index column
  // (FieldIndexes). A list by policy year is; a value type whose input is
  // read over time says so with its own `static constexpr bool readOverTime = true`.
  static constexpr bool readOverTime = NumberList<T> || requires { requires T::readOverTime; };

  // The rules; the first that matches a record gives the value. Shared by
  // copies; null or empty when the key is unset.
  std::shared_ptr<const std::vector<rule<T>>> rules;
  // Turns a number read from a record into T; set by apply operators.
  std::function<base::Result<T>(double)> conv;
  // The declared blank value, set by the owning block.
  std::shared_ptr<const T> blank;

  // The strict decoder's hook: decodes the value, then settles `path`.
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);

  // ---- resolution (const: many workers at once) ----
  base::Result<Resolved<T>> ForFrom(const Policy& p, int64_t from) const;
  base::Result<Resolved<T>> For(const Policy& p) const { return ForFrom(p, 0); }
  // The resolved value as a shared reference: a value the input holds is
  // shared with the input (its rules or its blank), never copied; only a
  // value made for the record is new. Null when the input is unset.
  base::Result<std::shared_ptr<const T>> SharedFor(const Policy& p, int64_t from = 0) const;
  // SharedFor as a view (borrow.h): a value the input holds is referred to
  // without sharing its ownership, so no reference count is written; the
  // view lives no longer than the input. A value made for the record is
  // owned as SharedFor's is.
  base::Result<std::shared_ptr<const T>> ViewFor(const Policy& p, int64_t from = 0) const;
  // None where the record leaves the input unset (a blank cell without
  // default, a table without a row for it).
  base::Result<std::optional<T>> Given(const Policy& p) const;
  // `d` where the input's table has no row for the record and no blank value is declared.
  base::Result<Resolved<T>> forBlank(const T& d, const Policy& p) const;
  base::Result<Resolved<T>> ForHolding(const Holding& h) const;
  base::Result<T> convert(double x) const;

  // ---- queries and copies ----
  bool IsSet() const { return rules && !rules->empty(); }
  bool IsFlat() const { return isFlat(list()) && rules->front().ages.empty(); }
  bool ReadsInforce() const { return readsInforce(list()); }
  // Each rule's value in order, but for table misses and rules that read a
  // cell without a default.
  std::vector<T> Values() const;
  // The same values as the rules hold them, in the same order: the
  // addresses stay valid and distinct while the input lives, so a reader
  // can key what it derives from a value on the value's identity.
  std::vector<const T*> ValuePtrs() const;
  Varying Named(std::string n) const {
    Varying c = *this;
    c.name = std::move(n);
    return c;
  }
  Varying BlankUnset() const {
    Varying c = *this;
    c.blankUnset = true;
    return c;
  }
  // Operators alone become one rule of the default `d` with them applied,
  // noted on the shared pendingOps. Only for a plain number.
  void orDefault(const T& d);
  // The first rule the policy matches is the closing rule of a rule table.
  bool rowMiss(const Policy& p) const {
    const rule<T>* r = firstMatch(p);
    return r != nullptr && r->rowMiss();
  }
  // Reads the tables of rules that carry their own from_table and expands
  // those rules (rowtable.h); the input is unchanged when any fails.
  base::Error loadRowTables(std::string_view base);
  // Passes when T can take a number read from a record.
  base::Error takesFromInforce() const;
  std::vector<std::string> builtinNames() const { return assumptions::builtinNames(*this, list()); }
  std::vector<AttributeUse> attributeUses() const { return assumptions::attributeUses(*this, list()); }
  // One use per built-in field the conditions read, keyed by the input.
  std::vector<AttributeUse> builtinUses() const { return assumptions::builtinUses(*this, list()); }
  // The built-in fields, then the attributes read, each once, in byte order.
  std::vector<std::string> Attributes() const { return assumptions::attributeNames(*this, list()); }
  // Whether the record can be evaluated: none for an input that reads no
  // attribute; else the error of resolving it (Given for a blank-unset input).
  base::Error checkPolicy(const Policy& p) const;

  // ---- checks and renames, once the tables are read ----
  // Checks every value held now (an age list stops at its first failure)
  // and installs `c` on every value read per record: a per-record read
  // fails with its leaf note in front, a column read with the check's own
  // message. The input gets its own rule list before any read is wrapped.
  std::vector<base::Error> Validate(std::function<base::Error(const T&)> c);
  // Renames the input, its table's key and the messages of its reads and
  // conversion (each a renamedError over the original).
  void rename(const renameFunc& f);

  ruleList list() const { return listOf<T>(rules.get()); }
  ruleList ruleView() const override { return list(); }
  base::Error loadTable(std::string_view base) override;
  // Reads the declared table as the input's own: one rule per key
  // combination. Values outside 0 to 1 are refused unless `unbounded`.
  base::Error readOwnTable(const pendingTable& declared, std::string_view base, bool unbounded);
  // Reads a holdings input's table (holdingtable.h): one rule per key
  // combination matching the holding's keys exactly, and, when the input
  // declares indexes and the table steps along them, one schedule per rule
  // on the loaded table. The input is unchanged when the table fails.
  base::Error loadHoldingTable(const pendingTable& declared, std::string_view base);

 private:
  base::Error decode(const yamlx::Node& n, yamlx::Decoder& d);
  base::Error decodeRuleList(const yamlx::Node& n, yamlx::Decoder& d);
  base::Error decodePlain(const yamlx::Node& n, yamlx::Decoder& d);
  base::Error decodeFromInforce(const yamlx::Node& n, yamlx::Decoder& d);
  // A rule's value; a record value's number fields may be per-record reads
  // (not for a holdings input, which reads its value plainly).
  base::Error decodeRuleValue(const yamlx::Node& n, yamlx::Decoder& d, rule<T>& r) {
    if constexpr (RecordRef<T>) {
      using R = std::remove_const_t<typename T::element_type>;
      if (holdings || isBlankNode(n)) return decodeValue(n, d, r.value);
      auto fresh = std::make_shared<R>();
      QV_TRY(decodeBlockValue(base::typeDesc<R>(), n, d, fresh.get(), r.leaves, keepsMissedPlaceholders<R>));
      r.value = std::move(fresh);
      setLeafRead(r);
      return {};
    } else {
      if constexpr (base::HasFields<T>) {
        if (!holdings) {
          QV_TRY(decodeBlockValue(base::typeDesc<T>(), n, d, &r.value, r.leaves, keepsMissedPlaceholders<T>));
          setLeafRead(r);
          return {};
        }
      }
      return d.decode(n, r.value);
    }
  }
  // A value written plainly (a default, a code's value): a record
  // reference decodes into a new record, or none when written blank.
  static base::Error decodeValue(const yamlx::Node& n, yamlx::Decoder& d, T& out) {
    if constexpr (RecordRef<T>) {
      using R = std::remove_const_t<typename T::element_type>;
      if (isBlankNode(n)) {
        out.reset();
        return {};
      }
      auto fresh = std::make_shared<R>();
      QV_TRY(d.decode(n, *fresh));
      out = std::move(fresh);
      return {};
    } else {
      return d.decode(n, out);
    }
  }
  // The rule's per-record read over its leaves, its value the base.
  static void setLeafRead(rule<T>& r) {
    if (!r.leaves) {
      r.read = nullptr;
      return;
    }
    if constexpr (RecordRef<T>) {
      // The shared record is never written: each read fills a private copy.
      using R = std::remove_const_t<typename T::element_type>;
      r.read = [leaves = r.leaves, base = r.value](const Policy& p) -> base::Result<T> {
        if (!base) return T{};
        auto copy = std::make_shared<R>(*base);
        QV_TRY(readLeavesInto(*leaves, copy.get(), p));
        return T(std::move(copy));
      };
      return;
    }
    r.read = [leaves = r.leaves, base = std::make_shared<const T>(r.value)](const Policy& p) -> base::Result<T> {
      T copy = *base;
      QV_TRY(readLeavesInto(*leaves, &copy, p));
      return copy;
    };
  }
  base::Error loadLeaves(std::string_view base);
  void setApply(std::vector<yamlx::Op> ops);
  void clearBut(bool keepName);
  const rule<T>* firstMatch(const Policy& p) const {
    if (!rules) return nullptr;
    for (const rule<T>& r : *rules)
      if (r.when.matches(p)) return &r;
    return nullptr;
  }
  Resolved<T> blankOrZero() const {
    if (blank) return Resolved<T>(*blank);
    return Resolved<T>(T{});
  }
};

// ---- decoding -------------------------------------------------------------------------

template <class T>
base::Error Varying<T>::decodeYAML(const yamlx::Node& n, yamlx::Decoder& d) {
  base::Error err = decode(n, d);
  settlePath(*this, list());
  return err;
}

template <class T>
base::Error Varying<T>::decode(const yamlx::Node& n, yamlx::Decoder& d) {
  if (std::string p = d.nodePath(); !p.empty()) path = std::move(p);
  if (n.Kind == yamlx::MapNode && n.Find("from_table") >= 0) {
    rules.reset();
    return decodeFromTable(*this, n);
  }
  if (n.Kind == yamlx::MapNode && (n.Find("from_inforce") >= 0 || n.Find("from_holdings") >= 0))
    return decodeFromInforce(n, d);
  if (opsFound o = opsOf(n, path); o.written) {
    rules.reset();
    pending = std::make_shared<pendingOps>(pendingOps{.key = path, .ops = std::move(o.ops)});
    return o.err;
  }
  if (isRuleList(n)) return decodeRuleList(n, d);
  return decodePlain(n, d);
}

template <class T>
void Varying<T>::clearBut(bool keepName) {
  if (!keepName) name.clear();
  rowTables.clear();
  conv = nullptr;
  codesOf.clear();
  if (!keepName) pending.reset();
  blankUnset = false;
  fromTable.reset();
  table.reset();
  blank.reset();
}

template <class T>
base::Error Varying<T>::decodePlain(const yamlx::Node& n, yamlx::Decoder& d) {
  rule<T> r;
  QV_TRY(decodeRuleValue(n, d, r));
  r.blankValue = isBlankNode(n);
  clearBut(false);
  rules = std::make_shared<const std::vector<rule<T>>>(std::vector<rule<T>>{std::move(r)});
  return {};
}

template <class T>
base::Error Varying<T>::takesFromInforce() const {
  if constexpr (PlainNumber<T> || NumberList<T> || FromNumber<T>) return {};
  else return takesFromInforceError(*this);
}

template <class T>
void Varying<T>::setApply(std::vector<yamlx::Op> ops) {
  // The operators scale the column's number; the result converts as a
  // number read without operators does (a list takes it as its one value).
  conv = [ops = std::move(ops)](double x) -> base::Result<T> { return numberAs<T>(yamlx::ApplyOps(ops, x)); };
}

template <class T>
base::Error Varying<T>::decodeRuleList(const yamlx::Node& n, yamlx::Decoder& d) {
  auto built = std::make_shared<std::vector<rule<T>>>();
  built->reserve(n.Items.size());
  std::vector<base::Error> errs;
  std::vector<std::vector<yamlx::Op>> applies;
  bool failed = false;
  for (size_t i = 0; i < n.Items.size(); ++i) {
    const yamlx::Node& item = *n.Items[i];
    if (item.Kind != yamlx::MapNode) {
      // A rule list is a list of mappings: the decoder words the refusal.
      return d.kindError(item, yamlx::ExpectedKind::Map);
    }
    rule<T>& r = built->emplace_back();
    ruleValueHooks hooks;
    hooks.value = [&](const yamlx::Node& v) { return decodeRuleValue(v, d, r); };
    hooks.defaultValue = [&](const yamlx::Node& v) { return decodeValue(v, d, r.value); };
    hooks.takesFromInforce = takesFromInforce();
    ruleDecoded got = decodeRule(r, item, *this, d, hooks);
    if (!got.errs.empty()) failed = true;
    for (const base::Error& e : got.errs) errs.push_back(base::Errorf("rule %d: %w", i + 1, e));
    if (r.row && r.row->pending) r.row->pending->key = base::Sprintf("%s rule %d", path, i + 1);
    if (!r.from.empty()) applies.push_back(std::move(got.apply));
  }
  rules = built;
  if (!failed) {
    std::vector<base::Error> res = residualRules(list(), n.Items);
    errs.insert(errs.end(), res.begin(), res.end());
  }
  if (base::Error e = sameApply(*this, applies)) errs.push_back(e);
  if (!applies.empty() && !applies.front().empty()) setApply(applies.front());
  if (errs.empty()) return {};
  return base::Join(std::move(errs));
}

template <class T>
base::Error Varying<T>::decodeFromInforce(const yamlx::Node& n, yamlx::Decoder& d) {
  QV_ASSIGN_OR_RETURN(inforceForm f, readInforceForm(*this, n, d, CodesValue<T>));
  auto built = std::make_shared<std::vector<rule<T>>>();
  if (f.codes == nullptr) {
    QV_TRY(takesFromInforce());
    rule<T>& r = built->emplace_back();
    r.from = f.attribute;
    if (f.deflt != nullptr) {
      QV_TRY(decodeValue(*f.deflt, d, r.value));
      r.hasDefault = true;
    }
    rules = built;
    if (f.apply != nullptr) {
      base::Result<std::vector<yamlx::Op>> ops = decodeApply(*f.apply, d);
      if (!ops) return base::Errorf("%s: %w", path, ops.error());
      setApply(std::move(*ops));
    }
    return {};
  }
  std::vector<base::Error> errs;
  for (const auto& [code, node] : f.codeList) {
    rule<T>& r = built->emplace_back();
    if (node == nullptr || isBlankNode(*node)) {
      errs.push_back(base::Errorf("codes.%s: no value", code));
    } else if (base::Error e = decodeValue(*node, d, r.value)) {
      errs.push_back(base::Errorf("codes.%s: %w", code, e));
    }
    std::string text(base::TrimASCIISpace(code));
    if (base::Result<double> x = yamlx::ParseFinite(text)) r.when.attrNums[f.attribute].push_back(*x);
    r.when.attrs[f.attribute].push_back(std::move(text));
  }
  if (f.deflt != nullptr) {
    const rule<T>* coded = nullptr;
    if (f.deflt->Kind == yamlx::ScalarNode) {
      std::string_view t = base::TrimASCIISpace(f.deflt->ScalarText());
      for (size_t i = 0; i < f.codeList.size() && coded == nullptr; ++i)
        if (base::TrimASCIISpace(f.codeList[i].first) == t) coded = &(*built)[i];
    }
    rule<T> last;
    if (coded != nullptr) last.value = coded->value;
    else if (base::Error e = decodeValue(*f.deflt, d, last.value)) errs.push_back(base::Errorf("default: %w", e));
    built->push_back(std::move(last));
  } else {
    codesOf = f.attribute;
  }
  rules = built;
  if (errs.empty()) return {};
  return base::Join(std::move(errs));
}

template <class T>
void Varying<T>::orDefault(const T& d) {
  if constexpr (PlainNumber<T>) {
    if (!pending || pending->used) return;
    const double y = yamlx::ApplyOps(pending->ops, d);
    clearBut(true);
    rule<T> r;
    r.value = y;
    rules = std::make_shared<const std::vector<rule<T>>>(std::vector<rule<T>>{std::move(r)});
    pending->used = true;
    pending->note = base::Sprintf("%s %s %s = %s (the default; the base does not set it)", pending->key,
                                  yamlx::FormatNumber(d), yamlx::OpsText(pending->ops), yamlx::FormatNumber(y));
  }
}

// ---- reading the input's table ----------------------------------------------------------

// The parts of loading a table that do not depend on T: the new table
// (settings from the pending table), its rows read and grouped.
struct loadedCombos {
  std::shared_ptr<rateTable> table;
  std::vector<tableCombo> combos;
  std::vector<comboForms> forms;  // of each combination read through index columns
};
base::Result<loadedCombos> readCombos(const pendingTable& t, std::string_view base, bool scalar, bool text,
                                      bool unbounded);
// "%s: %w" with the table's label.
base::Error tableError(const rateTable& t, const base::Error& err);
// The values of a combination; refused when it has none.
base::Result<const std::vector<double>*> comboRates(const rateTable& t, const tableCombo& c);
base::Result<std::string> comboFirstText(const rateTable& t, const tableCombo& c);
// A combination as a list rule: sets the rule's kind, first index and grid,
// and gives the list that is its value and its lists by age or year.
struct listShape {
  std::vector<double> value;
  const NumberViews* ages = nullptr;  // null: none
};
listShape listRuleParts(ruleCore& r, const tableCombo& c, const comboForms& f);
// The grid of a rule whose list of numbers is the whole grid: when it is
// read at anniversaries, a copy that leaves its numbers to the rule's list
// (held once, not twice); any other grid as it is.
std::shared_ptr<const gridIndex> gridOverOwnList(std::shared_ptr<const gridIndex> g);
// Stores a yearly list into a value: a list of numbers takes it, a type
// offering setAnniversaryList stores it its own way; false for any other.
template <class T>
bool setAnniversaryList(T& value, std::vector<double> list) {
  if constexpr (NumberList<T>) {
    value = std::move(list);
    return true;
  } else if constexpr (requires { value.setAnniversaryList(std::move(list)); }) {
    value.setAnniversaryList(std::move(list));
    return true;
  } else {
    return false;
  }
}

template <class T>
base::Error Varying<T>::loadRowTables(std::string_view base) {
  if (!rules || std::none_of(rules->begin(), rules->end(), [](const rule<T>& r) { return r.row && r.row->pending; }))
    return {};
  auto built = std::make_shared<std::vector<rule<T>>>();
  std::vector<base::Error> errs;
  std::vector<std::pair<std::shared_ptr<const rateTable>, size_t>> read;  // each table and its closing rule
  for (const rule<T>& r : *rules) {
    if (!(r.row && r.row->pending)) {
      built->push_back(r);
      continue;
    }
    const pendingTable& p = *r.row->pending;
    Varying<T> sub;
    sub.name = name;
    sub.path = path;
    // A copy: the rule keeps its pending table should any table fail.
    sub.fromTable = std::make_shared<pendingTable>(p);
    if (base::Error e = sub.loadTable(base)) {
      errs.push_back(e);
      continue;
    }
    for (const rule<T>& row : *sub.rules) {
      match joint;
      andResult joined = andMatch(r.when, row.when, joint);
      if (joined.err) {
        errs.push_back(base::Errorf("%s: %s: %w", p.key, p.file.File, joined.err));
        break;
      }
      if (!joined.ok) continue;
      rule<T>& kept = built->emplace_back(row);
      kept.when = std::move(joint);
    }
    rule<T>& closing = built->emplace_back();
    closing.when = r.when;
    closing.row = missRow();
    read.emplace_back(sub.table, built->size() - 1);
  }
  if (!errs.empty()) return base::Join(std::move(errs));
  auto whens = std::make_shared<std::vector<match>>();
  whens->reserve(built->size());
  for (const rule<T>& r : *built) whens->push_back(r.when);
  rules = std::move(built);
  rowTables.clear();
  for (auto& [tab, closingAt] : read) rowTables.push_back(std::make_shared<const rowTable>(tab, whens, closingAt));
  return {};
}

template <class T>
base::Error Varying<T>::loadLeaves(std::string_view base) {
  if (!rules || std::none_of(rules->begin(), rules->end(),
                             [](const rule<T>& r) { return r.leaves && leavesPending(*r.leaves); }))
    return {};
  auto own = std::make_shared<std::vector<rule<T>>>(*rules);
  std::vector<base::Error> errs;
  for (rule<T>& r : *own) {
    if (!r.leaves || !leavesPending(*r.leaves)) continue;
    if (base::Error e = loadRuleLeaves(r.leaves, base)) errs.push_back(e);
    else setLeafRead(r);
  }
  // Kept even after a failure, so that the tables tried are not reported
  // again as never read; the load of the file fails on the error.
  rules = std::move(own);
  return base::Join(std::move(errs));
}

template <class T>
base::Error Varying<T>::loadTable(std::string_view base) {
  QV_TRY(loadLeaves(base));
  QV_TRY(loadRowTables(base));
  if (!fromTable) return {};
  std::shared_ptr<pendingTable> t = std::move(fromTable);
  fromTable.reset();
  if (holdings) return loadHoldingTable(*t, base);
  return readOwnTable(*t, base, true);
}

template <class T>
base::Error Varying<T>::readOwnTable(const pendingTable& declared, std::string_view base, bool unbounded) {
  const pendingTable* t = &declared;
  constexpr bool text = TextValue<T>;
  constexpr bool list = NumberList<T> || FromList<T>;
  constexpr bool scalar = !list && (text || FromNumber<T> || PlainNumber<T>);
  if constexpr (!text && !list && !scalar) {
    return base::Errorf("%s: %s takes a number, a text or a list by policy year; this key's value is none of them",
                        t->key, "from_table");
  } else {
    rules.reset();
    if (text && !t->ops.empty())
      return base::Errorf("%s: times/plus apply to numbers; this key's table holds text", t->key);
    QV_ASSIGN_OR_RETURN(loadedCombos got, readCombos(*t, base, scalar, text, unbounded));
    const rateTable& rt = *got.table;
    auto built = std::make_shared<std::vector<rule<T>>>();
    built->reserve(got.combos.size());
    for (size_t i = 0; i < got.combos.size(); ++i) {
      const tableCombo& c = got.combos[i];
      rule<T>& r = built->emplace_back();
      QV_ASSIGN_OR_RETURN(r.when, tableMatch(rt, c));
      if constexpr (text) {
        QV_ASSIGN_OR_RETURN(std::string cell, comboFirstText(rt, c));
        r.value = textAs<T>(std::move(cell));
      } else if constexpr (NumberList<T>) {
        listShape l = listRuleParts(r, c, got.forms[i]);
        r.value = std::move(l.value);
        if (l.ages != nullptr) r.ages = *l.ages;
        r.grid = gridOverOwnList(std::move(r.grid));
      } else if constexpr (FromList<T>) {
        listShape l = listRuleParts(r, c, got.forms[i]);
        if (l.ages == nullptr && ((r.grid && !r.grid->anniversary) || (!r.grid && r.tkind != 0)))
          return base::Errorf("%s: this input reads its table at each policy anniversary, not month by month",
                              rt.label());
        base::Result<T> v = T::FromList(l.value);
        if (!v) return tableError(rt, v.error());
        r.value = std::move(*v);
        if (l.ages != nullptr) {
          for (const std::vector<double> a : *l.ages) {
            base::Result<T> av = T::FromList(a);
            if (!av) return tableError(rt, av.error());
            r.ages.push_back(std::move(*av));
          }
        }
      } else {
        QV_ASSIGN_OR_RETURN(const std::vector<double>* rates, comboRates(rt, c));
        if constexpr (FromNumber<T>) {
          base::Result<T> v = T::FromNumber(rates->front());
          if (!v) return tableError(rt, v.error());
          r.value = std::move(*v);
        } else {
          r.value = rates->front();
        }
      }
    }
    path = t->key;
    table = std::move(got.table);
    rules = std::move(built);
    conv = nullptr;
    codesOf.clear();
    pending.reset();
    holdings = false;
    blankUnset = false;
    blank.reset();
    return {};
  }
}

// The holdings table a pending reference names, read and grouped, its index
// columns checked against the declared indexes, and its first-value notes
// made for an input that declares no indexes (holdingtable.cpp).
base::Result<loadedCombos> readHoldingCombos(const pendingTable& t, std::string_view base);

template <class T>
base::Error Varying<T>::loadHoldingTable(const pendingTable& declared, std::string_view base) {
  QV_ASSIGN_OR_RETURN(loadedCombos got, readHoldingCombos(declared, base));
  rateTable& rt = *got.table;
  const bool scheduled = !rt.index.empty() && !declared.indexes.empty();
  auto built = std::make_shared<std::vector<rule<T>>>();
  built->reserve(got.combos.size());
  for (tableCombo& c : got.combos) {
    rule<T>& r = built->emplace_back();
    QV_ASSIGN_OR_RETURN(r.when, tableMatch(rt, c));
    QV_ASSIGN_OR_RETURN(const std::vector<double>* values, comboRates(rt, c));
    base::Result<T> v = numberAs<T>(values->front());
    if (!v) return tableError(rt, v.error());
    r.value = std::move(*v);
    if (scheduled)
      rt.scheds.push_back(IndexSchedule{.Index = rt.index,
                                        .SecondIndex = rt.index2,
                                        .SecondAt = std::move(c.at2),
                                        .At = std::move(c.at),
                                        .Values = std::move(c.rates),
                                        .Interpolate = rt.interp});
  }
  // Nothing of the former input stays but its name.
  std::string kept = std::move(name);
  clearBut(false);
  pending.reset();
  name = std::move(kept);
  path = declared.key;
  holdings = true;
  rules = std::move(built);
  table = std::move(got.table);
  return {};
}

// A rate table read as a list by policy year or age, with rate units and
// values within 0 to 1 (the rates-table forms of the liability file, the
// table pages): one list rule per key combination.
base::Result<Varying<std::vector<double>>> loadRateTableReading(std::string_view base, const rateTableFile& f,
                                                                const std::string& key,
                                                                std::vector<std::string> indexes, bool monthly);

// ---- lists read month by month ----------------------------------------------------------

// How the policy reads the list input month by month (with AtMonth): the
// zero ListIndex (by policy year) unless its rule holds a list by calendar
// or projection year, or a grid, read month by month.
ListIndex ListIndexFor(const Varying<std::vector<double>>& v, const Policy& p);

// One run of a list input's values, for the product checks.
struct ListRun {
  std::vector<double> Values;
  std::string Along;  // the words of the index it steps along; empty by policy year
};
// Every run the input's rules can give: a monthly grid's rows, then its
// columns; any other rule's whole list.
std::vector<ListRun> ListRuns(const Varying<std::vector<double>>& v);

// ---- resolution -----------------------------------------------------------------------

template <class T>
base::Result<T> Varying<T>::convert(double x) const {
  if (conv) return conv(x);
  return numberAs<T>(x);
}

template <class T>
base::Result<Resolved<T>> Varying<T>::ForFrom(const Policy& p, int64_t from) const {
  if (!IsSet()) return Resolved<T>(T{});
  const rule<T>* r = firstMatch(p);
  if (r == nullptr) {
    if (!codesOf.empty()) return notInCodes(*this, p);
    if (table) return blankOrZero();
    return noRuleMatches(*this, p);
  }
  if (r->rowMiss()) return blankOrZero();
  if (!r->ages.empty()) return Resolved<T>(r->ages[agesIndex(*r, r->ages.size(), p, from)]);
  if (r->grid && r->grid->anniversary) {
    if constexpr (NumberList<T>) {
      // The list is the 151 yearly values; a grid without rows of its own
      // reads the rule's list.
      if (r->grid->rows.empty()) return Resolved<T>(r->grid->anniversaryList(r->value, from, p));
      return Resolved<T>(r->grid->anniversaryList(from, p));
    }
    T copy = r->value;
    if (!setAnniversaryList(copy, r->grid->anniversaryList(from, p)))
      return base::Errorf("%s: a table by two indexes is read here as a list by policy year only", Key());
    return Resolved<T>(std::move(copy));
  }
  if (r->read) {
    base::Result<T> got = r->read(p);
    if (!got) return base::Errorf("%s: %w", Key(), got.error());
    return Resolved<T>(std::move(*got));
  }
  if (r->from.empty()) return Resolved<T>(r->value);
  std::string_view text = p.Attr(r->from);
  if (base::TrimASCIISpace(text).empty()) {
    if (r->hasDefault) return Resolved<T>(r->value);
    return blankCell(*this, r->from);
  }
  base::Result<double> x = yamlx::ParseFinite(text);
  if (!x) return badCell(*this, r->from, text, x.error());
  base::Result<T> v = convert(*x);
  if (!v) return badConversion(*this, r->from, text, v.error());
  return Resolved<T>(std::move(*v));
}

template <class T>
base::Result<std::shared_ptr<const T>> Varying<T>::SharedFor(const Policy& p, int64_t from) const {
  if (!IsSet()) return std::shared_ptr<const T>();
  base::Result<Resolved<T>> r = ForFrom(p, from);
  if (!r) return r.error();
  if (!r->Stored()) return std::make_shared<const T>(**r);
  const T* held = &**r;
  if (blank && held == blank.get()) return std::shared_ptr<const T>(blank, held);
  return std::shared_ptr<const T>(rules, held);
}

template <class T>
base::Result<std::shared_ptr<const T>> Varying<T>::ViewFor(const Policy& p, int64_t from) const {
  if (!IsSet()) return std::shared_ptr<const T>();
  base::Result<Resolved<T>> r = ForFrom(p, from);
  if (!r) return r.error();
  if (!r->Stored()) return std::make_shared<const T>(**r);
  return BorrowHeld(&**r);
}

template <class T>
base::Result<std::optional<T>> Varying<T>::Given(const Policy& p) const {
  if (!IsSet()) return std::optional<T>();
  const rule<T>* r = firstMatch(p);
  if (r != nullptr) {
    if (!r->from.empty() && !r->read && !r->hasDefault && base::TrimASCIISpace(p.Attr(r->from)).empty())
      return std::optional<T>();
    if (r->rowMiss() && !blank) return std::optional<T>();
  } else if (table && !blank) {
    return std::optional<T>();
  }
  base::Result<Resolved<T>> v = ForFrom(p, 0);
  if (!v) return v.error();
  return std::optional<T>(**v);
}

template <class T>
base::Result<Resolved<T>> Varying<T>::forBlank(const T& d, const Policy& p) const {
  if (!blank && IsSet()) {
    const rule<T>* r = firstMatch(p);
    if ((r == nullptr && table) || (r != nullptr && r->rowMiss())) return Resolved<T>(T(d));
  }
  return ForFrom(p, 0);
}

template <class T>
base::Result<Resolved<T>> Varying<T>::ForHolding(const Holding& h) const {
  if (!IsSet()) return Resolved<T>(T{});
  if (!holdings) {
    if (!IsFlat()) return base::Errorf("%s: its rules match policies, not holdings", Key());
    return Resolved<T>(rules->front().value);
  }
  for (const rule<T>& r : *rules) {
    if (!r.when.matchesHolding(h)) continue;
    if (r.from.empty()) return Resolved<T>(r.value);
    std::string_view text = h.Attr(r.from);
    if (base::TrimASCIISpace(text).empty()) {
      if (r.hasDefault) return Resolved<T>(r.value);
      return holdingBlankCell(*this, h, r.from);
    }
    base::Result<double> x = yamlx::ParseFinite(text);
    if (!x) return holdingBadCell(*this, h, r.from, text, x.error());
    base::Result<T> v = convert(*x);
    if (!v) return holdingBadConversion(*this, h, r.from, text, v.error());
    return Resolved<T>(std::move(*v));
  }
  return holdingNoRuleMatches(*this, h);
}

template <class T>
std::vector<const T*> Varying<T>::ValuePtrs() const {
  std::vector<const T*> out;
  if (!rules) return out;
  for (const rule<T>& r : *rules) {
    if (r.rowMiss() || (!r.from.empty() && !r.hasDefault)) continue;
    out.push_back(&r.value);
  }
  return out;
}

template <class T>
std::vector<T> Varying<T>::Values() const {
  std::vector<T> out;
  for (const T* v : ValuePtrs()) out.push_back(*v);
  return out;
}

// ---- attribute uses, checks and renames ---------------------------------------------

template <class T>
base::Error Varying<T>::checkPolicy(const Policy& p) const {
  if (attributeUses().empty()) return {};
  if (blankUnset) {
    base::Result<std::optional<T>> g = Given(p);
    return g ? base::Error{} : g.error();
  }
  base::Result<Resolved<T>> r = ForFrom(p, 0);
  return r ? base::Error{} : r.error();
}

template <class T>
std::vector<base::Error> Varying<T>::Validate(std::function<base::Error(const T&)> c) {
  std::vector<base::Error> errs;
  if (!rules) return errs;
  bool perRecord = false;
  bool readsColumn = false;
  for (const rule<T>& r : *rules) {
    perRecord = perRecord || static_cast<bool>(r.read);
    readsColumn = readsColumn || !r.from.empty();
    // A miss rule's value is never given; a column read without default and
    // a rule whose leaves lack defaults hold placeholders, checked per record.
    if (r.rowMiss() || (!r.from.empty() && !r.hasDefault) || (r.leaves && !leavesDefaulted(*r.leaves))) continue;
    if (!r.ages.empty()) {
      for (const T& a : r.ages) {
        if (base::Error e = c(a)) {
          errs.push_back(e);
          break;
        }
      }
    } else if (base::Error e = c(r.value)) {
      errs.push_back(e);
    }
  }
  if (perRecord) {
    // Copies made before this call keep their reads as they were.
    auto own = std::make_shared<std::vector<rule<T>>>(*rules);
    for (rule<T>& r : *own) {
      if (!r.read) continue;
      r.read = [former = r.read, leaves = r.leaves, c](const Policy& p) -> base::Result<T> {
        base::Result<T> got = former(p);
        if (!got) return got;
        if (base::Error e = c(*got))
          return base::Errorf("%s: %w", leaves ? leafNote(*leaves, p) : std::string(), e);
        return got;
      };
    }
    rules = std::move(own);
  }
  if (perRecord || readsColumn) {
    Varying bare;  // the value type's own conversion, when none was set
    conv = [former = conv, bare = std::move(bare), c](double x) -> base::Result<T> {
      base::Result<T> got = former ? former(x) : bare.convert(x);
      if (!got) return got;
      if (base::Error e = c(*got)) return e;
      return got;
    };
  }
  return errs;
}

template <class T>
void Varying<T>::rename(const renameFunc& f) {
  name = f(name);
  path = f(path);
  if (table) {
    // Other inputs may share the table: this one gets its own copy.
    auto own = std::make_shared<rateTable>(*table);
    own->key = f(own->key);
    table = std::move(own);
  }
  if (conv) {
    conv = [former = conv, f](double x) -> base::Result<T> {
      base::Result<T> got = former(x);
      if (!got) return renameError(f, got.error());
      return got;
    };
  }
  if (rules && std::any_of(rules->begin(), rules->end(), [](const rule<T>& r) { return static_cast<bool>(r.read); })) {
    auto own = std::make_shared<std::vector<rule<T>>>(*rules);
    for (rule<T>& r : *own) {
      if (!r.read) continue;
      r.read = [former = r.read, f](const Policy& p) -> base::Result<T> {
        base::Result<T> got = former(p);
        if (!got) return renameError(f, got.error());
        return got;
      };
    }
    rules = std::move(own);
  }
}

// A check over a value with its key bound.
template <class T>
std::function<base::Error(const T&)> Check(std::function<base::Error(std::string_view, const T&)> f,
                                           std::string key) {
  return [f = std::move(f), key = std::move(key)](const T& x) { return f(key, x); };
}
// Validate with the model layer's checks: "%s = %v must not be negative",
// "%s = %v is outside [%v, %v]".
std::vector<base::Error> NonNegative(Varying<double>& v, std::string_view key);
std::vector<base::Error> InRange(Varying<double>& v, std::string_view key, double lo, double hi);
// A whole number (magnitude at most 1e9) not below min: "%s = %v must be a
// whole number", else "%s = %d must be at least %d".
std::function<base::Error(const double&)> WholeAtLeast(std::string key, int64_t min);
// The input resolved for the policy at month 0 and truncated toward zero;
// a number beyond the whole-number range is refused, not cast.
base::Result<int64_t> yearFor(const Varying<double>& v, const Policy& p);

// ---- conversion between value types --------------------------------------------------

// "a table by two indexes is read here as a list by policy year only".
base::Error gridTakesYearlyListOnly();

// The input as an input of To: every value it holds converted by f, every
// value read per record converted as it is read; its rules, conditions,
// reads and tables kept (shared). The result is complete even with an
// error, which holds one line per failing rule ("rule %d: " when there are
// several). A rule keeps what f built beside its error (an Outcome with a
// value), so a refused floor leaves the rate it came with; an f that gives
// no value leaves the rule's value empty. A blank value that does not
// convert is dropped silently: it is the block's declared default, not file
// text.
template <class To, class From>
std::pair<Varying<To>, base::Error> mapVarying(const std::function<base::Outcome<To>(const From&)>& f,
                                               const Varying<From>& v) {
  Varying<To> out;
  static_cast<varyingCore&>(out) = static_cast<const varyingCore&>(v);
  out.pending.reset();
  out.fromTable.reset();
  out.blankUnset = false;
  if (!v.rules) return {std::move(out), base::Error{}};
  const size_t n = v.rules->size();
  auto built = std::make_shared<std::vector<rule<To>>>(n);
  std::vector<base::Error> errs;
  bool readsPerRecord = false;
  for (size_t i = 0; i < n; ++i) {
    const rule<From>& s = (*v.rules)[i];
    rule<To>& r = (*built)[i];
    static_cast<ruleCore&>(r) = static_cast<const ruleCore&>(s);
    readsPerRecord = readsPerRecord || !s.from.empty() || static_cast<bool>(s.read);
    if (s.read) {
      r.read = [read = s.read, leaves = s.leaves, f](const Policy& p) -> base::Result<To> {
        base::Result<From> got = read(p);
        if (!got) return got.error();
        base::Outcome<To> c = f(*got);
        if (!c.ok()) return base::Errorf("%s: %w", leaves ? leafNote(*leaves, p) : std::string(), c.error());
        return std::move(*c);
      };
    }
    if (s.rowMiss() || (!s.from.empty() && !s.hasDefault)) continue;  // its value is never given
    base::Outcome<To> converted = f(s.value);
    base::Error err = converted.error();
    if (converted.has_value()) r.value = std::move(*converted);
    if (!err && s.grid && s.grid->anniversary) {
      bool replaced = false;
      // The source's grid numbers: its rows, or its own list when the rows
      // are left to it.
      std::span<const double> cells(s.grid->rows.data(), s.grid->rows.size());
      if constexpr (NumberList<From>) {
        if (s.grid->rows.empty()) cells = s.value;
      }
      if constexpr (NumberList<To>) {
        if (r.value.size() == cells.size()) {
          r.grid = gridOverOwnList(s.grid);
          replaced = true;
        }
      }
      if constexpr (NumberList<From>) {
        // Any other result keeps the grid's numbers in the grid.
        if (!replaced && s.grid->rows.empty()) {
          auto g = std::make_shared<gridIndex>(*s.grid);
          g->rows = RepeatingVector(std::vector<double>(cells.begin(), cells.end()));
          r.grid = std::move(g);
        }
      }
      To probe = r.value;
      if (!replaced && !setAnniversaryList(probe, {})) err = gridTakesYearlyListOnly();
    }
    if (!err && !s.ages.empty()) {
      std::vector<To> ages;
      ages.reserve(s.ages.size());
      for (const From& a : s.ages) {
        base::Outcome<To> c = f(a);
        if (!c.ok()) {
          err = c.error();
          break;
        }
        ages.push_back(std::move(*c));
      }
      if (!err) r.ages = decltype(r.ages)(std::move(ages));
    }
    // With leaves lacking defaults the value only holds their placeholders.
    if (err && s.leaves && !leavesDefaulted(*s.leaves)) err = {};
    if (err) errs.push_back(n > 1 ? base::Errorf("rule %d: %w", i + 1, err) : err);
  }
  out.rules = std::move(built);
  if (v.blank) {
    if (base::Outcome<To> c = f(*v.blank); c.ok()) out.blank = std::make_shared<const To>(std::move(*c));
    else out.blank.reset();
  }
  out.conv = nullptr;
  if (readsPerRecord) {
    out.conv = [src = v, f](double x) -> base::Result<To> {
      base::Result<From> got = src.convert(x);
      if (!got) return got.error();
      base::Outcome<To> c = f(*got);
      if (!c.ok()) return c.error();
      return std::move(*c);
    };
  }
  if (errs.empty()) return {std::move(out), base::Error{}};
  return {std::move(out), base::Join(std::move(errs))};
}

// The value types most inputs carry are compiled once, in varying.cpp.
extern template class Varying<double>;
extern template class Varying<std::vector<double>>;
extern template class Varying<std::string>;
extern template class Varying<YearList>;
extern template class Varying<std::vector<std::vector<double>>>;

}  // namespace quorvelin::assumptions
