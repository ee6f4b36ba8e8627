// Building an assumption block's inputs from its file form.
//
// A block is decoded into a file form whose inputs are optional Varying
// values and words, then built. `block` collects the problems and names
// every input by the block's key, "." and the input's key:
//
//   block b{.key = "post_level_term", .declared = &declaredBlanksOf<liabilityFile>()};
//   Varying<double> jump = optional(b, file.Jump, "jump_ratio", 1.0);   // the default when absent
//   Varying<double> cap = given(b, file.Cap, "cap");                    // unset when absent
//   std::string mode = choice(b, file.Mode, "mode", "annual", {"annual", "monthly"});
//   QV_TRY(b.Err());                                                   // every problem, one per line
//
// The declared blank of an input (see declared_blanks.h) fills the rules whose value
// was left blank, and becomes the value of a blank table cell or a missing
// row; the builders report nothing themselves.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/declared_blanks.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/yearlist.h"
#include "base/format.h"
#include "base/strings.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

struct block {
  std::string key;                      // the block's dotted key; empty at the top level
  std::vector<base::Error> errs;        // in the order found
  const blankTable* declared = nullptr;  // the file's declared blanks; none: nothing declared

  // One error; with a key its text starts "key." (a message that begins
  // with the input's key).
  template <class... A>
  void addf(std::string_view format, const A&... args) {
    if (key.empty()) errs.push_back(base::Errorf(format, args...));
    else errs.push_back(base::Errorf("%s." + std::string(format), key, args...));
  }
  // One error whose text is "key: " and the message, also for an empty key.
  template <class... A>
  void errorf(std::string_view format, const A&... args) {
    errs.push_back(base::Errorf("%s: " + std::string(format), key, args...));
  }
  // The input's name: the block's key, "." and the input's key.
  std::string inputKey(std::string_view name) const {
    return key.empty() ? std::string(name) : key + "." + std::string(name);
  }
  // The problems joined, one per line; none when there are none.
  base::Error Err() const { return errs.empty() ? base::Error{} : base::Join(errs); }

  std::pair<yamlx::BlankDefault, bool> NumericBlank(std::string_view name) const {
    if (declared == nullptr) return {yamlx::BlankDefault{}, false};
    return declared->NumericBlank(name);
  }
  template <class T>
  T declaredNumericDefault(std::string_view name, const T& fallback) const {
    return declared == nullptr ? fallback : declared->declaredNumericDefault<T>(name, fallback);
  }
};

namespace blockdetail {
template <class T>
constexpr bool takesDeclared = std::is_same_v<T, double> || std::is_same_v<T, std::vector<double>>;

// Rules whose value was left blank, and column reads without default, take
// d; for a list, also a rule giving an empty list that reads nothing per record.
template <class T>
void completeRules(Varying<T>& v, const T& d, bool emptyLists) {
  if (!v.rules) return;
  auto own = std::make_shared<std::vector<rule<T>>>(*v.rules);
  for (rule<T>& r : *own) {
    if (r.blankValue || (!r.from.empty() && !r.hasDefault)) {
      r.value = d;
      r.hasDefault = !r.from.empty();
      r.blankValue = false;
    } else if constexpr (std::is_same_v<T, std::vector<double>>) {
      if (emptyLists && r.value.empty() && !r.read) r.value = d;
    }
  }
  v.rules = std::move(own);
}
}  // namespace blockdetail

// An input the block reads only when it is there: unset when absent. Blank
// rules take the declared blank only when it is a number of class
// "multiplicative" (a number or list input).
template <class T>
Varying<T> given(block& b, std::optional<Varying<T>> p, std::string_view name) {
  if (!p) return Varying<T>{};
  const std::string key = b.inputKey(name);
  p->name = key;
  if constexpr (blockdetail::takesDeclared<T>) {
    auto [d, ok] = b.NumericBlank(key);
    if (ok && d.Class == "multiplicative" && yamlx::ParseFinite(d.Value))
      blockdetail::completeRules(*p, b.declaredNumericDefault<T>(key, T{}), true);
  }
  return std::move(*p);
}

// An input with a default: the declared blank where one applies, else d0.
// Absent: one unnamed rule of that default for every record.
template <class T>
Varying<T> optional(block& b, std::optional<Varying<T>> p, std::string_view name, const T& d0) {
  const std::string key = b.inputKey(name);
  const T d = b.declaredNumericDefault<T>(key, d0);
  if (!p) {
    Varying<T> flat;
    rule<T> r;
    r.value = d;
    flat.rules = std::make_shared<const std::vector<rule<T>>>(std::vector<rule<T>>{std::move(r)});
    return flat;
  }
  p->name = key;
  if constexpr (std::is_same_v<T, double>) blockdetail::completeRules(*p, d, false);
  if constexpr (std::is_same_v<T, std::vector<double>>) blockdetail::completeRules(*p, d, true);
  p->orDefault(d);
  // A record without a table row gets the default.
  if (p->table || !p->rowTables.empty()) p->blank = std::make_shared<const T>(d);
  return std::move(*p);
}

// optional, the value made for an absent key named too.
template <class T>
Varying<T> orNone(block& b, std::optional<Varying<T>> p, std::string_view name, const T& none) {
  Varying<T> v = optional(b, std::move(p), name, none);
  v.name = b.inputKey(name);
  return v;
}

// A word of a fixed list, trimmed and lower-cased; the default when absent.
// A word not allowed gives the default and "%s %q must be %s".
std::pair<std::string, base::Error> optionalChoice(const std::optional<std::string>& p, std::string_view name,
                                                   std::string_view deflt, yamlx::Words allowed);
// optionalChoice under the input key, its error added to the block.
std::string choice(block& b, const std::optional<std::string>& p, std::string_view name, std::string_view deflt,
                   yamlx::Words allowed);
inline std::string choice(block& b, const std::optional<std::string>& p, std::string_view name,
                          std::string_view deflt, std::initializer_list<std::string_view> allowed) {
  return choice(b, p, name, deflt, yamlx::Words(allowed.begin(), allowed.size()));
}

// A key of a block that applies to some of the block's modes only.
struct modeKey {
  std::string key;                  // the key's name within the block
  bool set = false;                 // the file gives it
  std::vector<std::string> values;  // the modes it applies to
};

// One error per key given in the file that does not apply to the block's
// mode, in key order: "%s applies to %s: %s only; this one is %s: %s".
std::vector<base::Error> otherModeKeys(const block& b, std::string_view field, std::string_view mode,
                                       const std::vector<modeKey>& keys);

// ---- table loaders, for mapVarying over file names ------------------------------------

// A table a name gave (none for some names) and the load's error.
template <class Tab>
struct loadedTable {
  std::shared_ptr<const Tab> table;
  base::Error err;
};
template <class Tab>
using tableLoader = std::function<loadedTable<Tab>(std::string_view name)>;

// Loads each file once, under its path from `base` (the file naming it):
// later names of the same file get the remembered table and no error, so a
// file that fails is reported once.
template <class Tab>
tableLoader<Tab> cached(std::string base, tableLoader<Tab> load) {
  auto seen = std::make_shared<std::map<std::string, std::shared_ptr<const Tab>>>();
  return [base = std::move(base), load = std::move(load), seen](std::string_view name) -> loadedTable<Tab> {
    const std::string key = TablePath(base, base::TrimASCIISpace(name));
    if (auto it = seen->find(key); it != seen->end()) return {it->second, base::Error{}};
    loadedTable<Tab> got = load(key);
    (*seen)[key] = got.table;
    return got;
  };
}
// A blank name gives no table.
template <class Tab>
tableLoader<Tab> blankNone(tableLoader<Tab> load) {
  return [load = std::move(load)](std::string_view name) -> loadedTable<Tab> {
    if (base::TrimASCIISpace(name).empty()) return {};
    return load(name);
  };
}
// A blank name gives `none` (the table of no deaths, no charge, ...).
template <class Tab>
tableLoader<Tab> blankAs(std::shared_ptr<const Tab> none, tableLoader<Tab> load) {
  return [none = std::move(none), load = std::move(load)](std::string_view name) -> loadedTable<Tab> {
    if (base::TrimASCIISpace(name).empty()) return {none, base::Error{}};
    return load(name);
  };
}

}  // namespace quorvelin::assumptions
