// Checks, renames and conversions of inputs: the parts that do not depend
// on the value type.
#include <algorithm>
#include <cmath>

#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/varying.h"
#include "yamlx/checks.h"

namespace quorvelin::assumptions {

base::Error renameError(const renameFunc& f, const base::Error& err) {
  if (!err) return {};
  return base::MakeError<renamedError>(f(err.Message()), err);
}

std::vector<AttributeUse> builtinUses(const varyingCore& v, ruleList rules) {
  std::vector<AttributeUse> out;
  for (std::string& name : builtinNames(v, rules)) {
    AttributeUse u;
    u.Key = v.Key();
    u.Attribute = std::move(name);
    out.push_back(std::move(u));
  }
  // The built-in key columns of keyed standard tables inside the rules' values.
  for (size_t i = 0; i < rules.size(); ++i)
    if (const void* value = rules.value(i))
      for (const stdTabled* t : standardTablesIn(*rules.valueType, value))
        for (AttributeUse& u : t->builtins())
          if (std::find(out.begin(), out.end(), u) == out.end()) out.push_back(std::move(u));
  return out;
}

std::vector<std::string> attributeNames(const varyingCore& v, ruleList rules) {
  std::vector<std::string> out = builtinNames(v, rules);
  std::vector<std::string> read;
  for (AttributeUse& u : attributeUses(v, rules)) read.push_back(std::move(u.Attribute));
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  out.insert(out.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  return out;
}

std::vector<base::Error> NonNegative(Varying<double>& v, std::string_view key) {
  return v.Validate(Check<double>([](std::string_view k, const double& x) { return yamlx::NonNegative(k, x); },
                                  std::string(key)));
}

std::vector<base::Error> InRange(Varying<double>& v, std::string_view key, double lo, double hi) {
  return v.Validate([key = std::string(key), lo, hi](const double& x) { return yamlx::Within(key, x, lo, hi); });
}

namespace {
// Whole and within the range any caller can hold as a whole number.
bool isWholeNumber(double x) { return x == std::trunc(x) && std::fabs(x) <= 1e9; }
}  // namespace

std::function<base::Error(const double&)> WholeAtLeast(std::string key, int64_t min) {
  return [key = std::move(key), min](const double& x) -> base::Error {
    if (!isWholeNumber(x)) return base::Errorf("%s = %v must be a whole number", key, x);
    return yamlx::AtLeastInt(key, static_cast<int64_t>(x), min);
  };
}

base::Result<int64_t> yearFor(const Varying<double>& v, const Policy& p) {
  QV_ASSIGN_OR_RETURN(Resolved<double> x, v.ForFrom(p, 0));
  const double t = std::trunc(*x);
  // Beyond the whole-number range a cast would give garbage.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return base::Errorf("%s = %v must be a whole number", v.Key(), *x);
  return static_cast<int64_t>(t);
}

base::Error gridTakesYearlyListOnly() {
  return base::New("a table by two indexes is read here as a list by policy year only");
}

}  // namespace quorvelin::assumptions
