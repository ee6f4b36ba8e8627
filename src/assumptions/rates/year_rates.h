// Rates by policy year: the declared rate of an index strategy and the
// credited rate of a secondary guarantee. As written each is a Varying over
// yearRatesFile:
//
//   declared_rate_by_policy_year: [0.03, 0.035, 0.04]          # by policy year, the last repeating
//   declared_rate_by_policy_year: {tenor: 5y, scalar: 1, spread: -0.01}
//   declared_rate_by_policy_year: {earned_rate: portfolio, target_spread: 0.015}
//
// A rate source's numbers may be read per record; a number read from the
// in-force file is a list of one rate. The builders turn the written value
// into a Varying over YearRates:
//
//   auto [declared, err] = buildYearRates("strategies[0].declared_rate_by_policy_year", true, written);
//   std::vector<base::Error> bad = declared.Validate(checkYearRates("fixed_indexed_annuity", rates, key));
//
// Lists are shared, never copied: a written list, the built value made from
// it and every record resolving it point at one immutable vector.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/rates/rate_inputs.h"
#include "assumptions/rates/rate_source_file.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"
#include "scenarios/rate_source.h"

namespace quorvelin::scenarios {
class InterestRates;
}

namespace quorvelin::assumptions {

using sharedRates = std::shared_ptr<const std::vector<double>>;

// The asset pool's earned rate less a target spread, as written.
struct earnedRateFile {
  std::optional<rateOrSourceFile> EarnedRate{};
  std::optional<double> TargetSpread{};
  template <class V>
  void visitFields(V&& v) {
    v("earned_rate", EarnedRate);
    v("target_spread", TargetSpread, {.blank = "0", .blankclass = "additive"});
  }
  // The earned rate's source under `name`.earned_rate and the target spread
  // (0 when absent); without earned_rate the source is {Scalar 1}. A
  // target spread that is not finite is refused. The value holds beside the
  // errors, with {Scalar 1} for a source and 0 for a spread that failed.
  struct built {
    scenarios::RateSource source{};
    double targetSpread = 0;
  };
  base::Outcome<built> build(std::string_view name) const;
};

// Rates by policy year as written: exactly one of a list, a rate source and
// an earned rate, or none when written blank.
struct yearRatesFile {
  sharedRates byYear{};
  std::optional<rateSourceFile> Source{};
  std::optional<earnedRateFile> earned{};

  template <class V>
  void visitFields(V&& v) {
    v("source", Source);
  }
  // Per-record numbers are searched for in the rate source's keys.
  std::string_view mappingField() const { return "source"; }
  static base::Result<yearRatesFile> FromNumber(double x) {
    return yearRatesFile{.byYear = std::make_shared<const std::vector<double>>(1, x)};
  }
  static base::Result<yearRatesFile> FromList(const std::vector<double>& xs) {
    return yearRatesFile{.byYear = std::make_shared<const std::vector<double>>(xs)};
  }
  // A list read at an anniversary replaces the list; an empty one changes nothing.
  void setAnniversaryList(std::vector<double> list) {
    if (!list.empty()) byYear = std::make_shared<const std::vector<double>>(std::move(list));
  }
  // The list of rates (empty when not a list).
  const std::vector<double>& years() const;

  // A number or a list of numbers; a mapping holding earned_rate or
  // target_spread is an earned rate, any other mapping a rate source, each
  // read strictly. Anything else is refused.
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// Rates by policy year as the projection reads them: a list (year y reads
// entry y-1, the last repeating) or a rate source.
struct YearRates {
  sharedRates ByPolicyYear{};
  std::optional<scenarios::RateSource> Source{};

  const std::vector<double>& years() const;
  // The rate of policy year y (from 1) of a list; 0 for an empty list.
  double Year(int64_t y) const;
  // A table read at each anniversary gives the list; the source stays. An
  // empty list changes nothing.
  void setAnniversaryList(std::vector<double> list) {
    if (!list.empty()) ByPolicyYear = std::make_shared<const std::vector<double>>(std::move(list));
  }
};

// One written value built under `name`: an earned rate, where `earned` is
// allowed, is its source less the target spread (off Spread with a tenor or
// the portfolio, else off Rate); refused otherwise. A rate source is built;
// a list is shared as written. A source or an earned rate that fails keeps
// what was built beside the error (the empty source when the source itself
// failed); a refused earned rate gives the empty value.
base::Outcome<YearRates> buildYearRate(const yearRatesFile& f, std::string_view name, bool earned);

// The written value named `name` and built rule by rule; the error holds a
// line per failing rule.
std::pair<Varying<YearRates>, base::Error> buildYearRates(std::string_view name, bool earned,
                                                          const Varying<yearRatesFile>& written);

// The check of a built value: a source's tenor against the scenarios; a
// list above -1 in every year and not empty ("%s: give at least one rate").
std::function<base::Error(const YearRates&)> checkYearRates(std::string blockKey,
                                                            const scenarios::InterestRates* rates, std::string key);

extern template class Varying<yearRatesFile>;
extern template class Varying<YearRates>;

}  // namespace quorvelin::assumptions
