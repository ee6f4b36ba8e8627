// Floored rates: the dividends' accumulation and interest-adjustment rates
// and the policy-loan charged rate. As written each is a Varying over
// flooredRateFile:
//
//   accumulation_rate: 0.045                                   # a fixed rate
//   accumulation_rate: {tenor: 10y, spread: 0.01, floor: 0.03} # a rate source and its floor
//   accumulation_rate: {rate: {from_inforce: r, default: 0.04}, floor: 0.03}
//
// The numbers of the mapping form (rate, scalar, spread, floor) may be read
// per record; a whole value read from the in-force file is a fixed rate
// without a floor. The block builders turn the written value into a
// Varying over FlooredRate, rule by rule:
//
//   Varying<FlooredRate> acc = buildFlooredRate("dividends", file.AccumulationRate.get(),
//                                               "accumulation_rate", true, yamlx::AboveMinusOne, errs);
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/rates/rate_inputs.h"
#include "assumptions/rates/rate_source_file.h"
#include "assumptions/varying/varying.h"
#include "base/error.h"
#include "scenarios/rate_source.h"
#include "yamlx/fwd.h"
#include "yamlx/node.h"

namespace quorvelin::assumptions {

// The mapping form: a rate source with its keys beside an optional floor.
struct flooredRateMap {
  rateSourceFile Source{};
  std::optional<double> Floor{};
  template <class V>
  void visitFields(V&& v) {
    v("", Source, {.inline_ = true});
    v("floor", Floor, {.blank = "0", .blankclass = "rate"});
  }
};

// A floored rate as written: one number, or the mapping form. Neither is
// set in a blank rule or an in-force read without default.
struct flooredRateFile {
  std::optional<double> number{};
  std::optional<flooredRateMap> Map{};

  template <class V>
  void visitFields(V&& v) {
    v("map", Map);
  }
  // Per-record numbers are searched for in the mapping form's keys.
  std::string_view mappingField() const { return "map"; }
  // A number read for a record is a fixed rate without a floor.
  static base::Result<flooredRateFile> FromNumber(double x) { return flooredRateFile{.number = x}; }

  // A number; a mapping of rate, tenor, scalar, spread and floor, read
  // strictly. A word is refused (portfolio as an earned rate).
  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// A floored rate as the projection reads it.
struct FlooredRate {
  scenarios::RateSource Source{};
  std::optional<double> Floor{};
};

// The check of one number under a name (yamlx::AboveMinusOne, yamlx::NonNegative).
using rateCheck = std::function<base::Error(std::string_view, double)>;

// The value built under `name`: a number x is {Rate x, Scalar 1} after
// check(name, x); a mapping is its rate source, whose fixed rate is checked
// too; a floor is refused unless `floored` ("%s.floor: this rate takes no
// floor"), else checked above -1. Nothing written gives {Scalar 1}. Errors
// are joined, one a line. The value is there beside every error: a refused
// number or floor stays in it (a floor that is not taken is left out), and a
// rate source that fails to build leaves the empty source.
base::Outcome<FlooredRate> buildFloored(const flooredRateFile& f, std::string_view name, bool floored,
                                       const rateCheck& check);

// The built value of `key` in the block keyed `blockKey`: an absent written
// value gives one rule of {Rate 0, Scalar 1} for every record; otherwise a
// copy of the written value mapped rule by rule, its errors added to `errs`.
Varying<FlooredRate> buildFlooredRate(std::string_view blockKey, const Varying<flooredRateFile>* written,
                                      std::string_view key, bool floored, const rateCheck& check,
                                      std::vector<base::Error>& errs);

// The rate a loan is charged: the built charged rate's sources, floors
// dropped (a charged rate takes none); a number read per record goes
// through the floored rate's conversion first.
Varying<scenarios::RateSource> chargedRateSources(const Varying<FlooredRate>& charged);

extern template class Varying<flooredRateFile>;
extern template class Varying<FlooredRate>;

}  // namespace quorvelin::assumptions
