// Declared blank values of a model file's numeric inputs, by key.
//
// Every numeric input declares what a blank stands for (`blank`,
// `blankclass`, `blankhelp` in its field list). The table of those
// declarations is built once per file type, on first use, from the type's
// numeric fields, and then read by every task without a lock:
//
//   const blankTable& t = declaredBlanksOf<liabilityFile>();
//   auto [d, ok] = t.NumericBlank("riders[2].cap (per 1000)");   // looks up "riders[].cap"
//   double cap = t.declaredNumericDefault<double>("riders[].cap", 0);
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "yamlx/blank.h"
#include "yamlx/numbers.h"

namespace quorvelin::assumptions {

class blankTable {
 public:
  blankTable() = default;
  // A later field with the same key replaces an earlier one.
  explicit blankTable(const std::vector<yamlx::NumericField>& fields);

  // The declaration of a key, after dropping remarks (" (...)") and writing
  // list positions as "[]"; false when the key declares nothing.
  std::pair<yamlx::BlankDefault, bool> NumericBlank(std::string_view key) const;

  // The declared blank as a T: the number for a number input, whatever its
  // class; a list of that one number for a list input of class
  // "multiplicative"; else (words, no declaration, another type) `fallback`.
  template <class T>
  T declaredNumericDefault(std::string_view key, const T& fallback) const {
    auto [d, ok] = NumericBlank(key);
    if (!ok) return fallback;
    base::Result<double> x = yamlx::ParseFinite(d.Value);
    if (!x) return fallback;
    if constexpr (std::is_same_v<T, double>) {
      return *x;
    } else if constexpr (std::is_same_v<T, std::vector<double>>) {
      if (d.Class == "multiplicative") return std::vector<double>{*x};
      return fallback;
    } else {
      return fallback;
    }
  }

 private:
  std::unordered_map<std::string, yamlx::BlankDefault> byKey_;
};

// The key as the table holds it: remarks dropped, list positions as "[]".
std::string blankKey(std::string_view key);

// The table of a file type, built once (thread-safe) and shared.
template <class R>
const blankTable& declaredBlanksOf() {
  static const blankTable table(yamlx::NumericFields<R>());
  return table;
}

}  // namespace quorvelin::assumptions
