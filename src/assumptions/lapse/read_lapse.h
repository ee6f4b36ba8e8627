// A `lapse` block read on its own, for the pages that describe it:
//
//   auto [block, err] = ReadLapse("rates_by_policy_year: [0.05, 0.04]\nscalar: 1.1\n");
//   // block->Rates, block->Scalar ...; err joins every problem, one a line
//
// A text that does not decode gives no block and the decoding error alone;
// otherwise the block comes back whatever its problems. Tables are not opened.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assumptions/lapse/dynamic_lapse.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/varying.h"
#include "assumptions/varying/varying_tables.h"
#include "base/error.h"

namespace quorvelin::assumptions {

// Compiled once, in read_lapse.cpp.
extern template class Varying<std::shared_ptr<const DynamicLapse>>;
extern template class Varying<std::shared_ptr<const dynamicLapseFile>>;

struct LapseBlock {
  std::string RatesTable{};  // the file of rates_table; empty without one
  Varying<std::vector<double>> Rates{};
  Varying<std::vector<double>> Skew{};
  Varying<double> Scalar{};
  Varying<double> Additive{};
  Varying<std::shared_ptr<const DynamicLapse>> Dynamic{};
};

// The block as the liability file writes it; keys decoded and not read
// here are left to the liability basis.
struct lapseBlockFile {
  std::optional<Varying<std::vector<double>>> rates_by_policy_year{};
  std::optional<rateTableFile> rates_table{};
  std::optional<Varying<double>> scalar{};
  std::optional<Varying<double>> additive{};
  std::optional<std::string> monthly_conversion{};
  std::optional<Varying<std::vector<double>>> skew_by_policy_year{};
  std::optional<std::string> on_due_date{};
  std::optional<Varying<std::shared_ptr<const dynamicLapseFile>>> dynamic{};
  std::optional<Varying<std::vector<double>>> when_guaranteed_zero_av_by_policy_year{};
  std::optional<Varying<double>> scalar_while_guaranteed{};

  template <class V>
  void visitFields(V&& v) {
    v("rates_by_policy_year", rates_by_policy_year, {.blank = "0", .blankclass = "rate"});
    v("rates_table", rates_table);
    v("scalar", scalar, {.blank = "1", .blankclass = "multiplicative"});
    v("additive", additive, {.blank = "0", .blankclass = "additive"});
    v("monthly_conversion", monthly_conversion);
    v("skew_by_policy_year", skew_by_policy_year, {.blank = "0", .blankclass = "feature"});
    v("on_due_date", on_due_date);
    v("dynamic", dynamic);
    v("when_guaranteed_zero_av_by_policy_year", when_guaranteed_zero_av_by_policy_year,
      {.blank = "0", .blankclass = "feature"});
    v("scalar_while_guaranteed", scalar_while_guaranteed, {.blank = "1", .blankclass = "multiplicative"});
  }
};

std::pair<std::optional<LapseBlock>, base::Error> ReadLapse(std::string_view text);

// The built dynamic lapse of one written record (none reads as an empty
// record); the market rate's problem as the error. The liability basis
// converts lapse.dynamic rule by rule with it.
base::Result<std::shared_ptr<const DynamicLapse>> buildDynamicLapse(const std::shared_ptr<const dynamicLapseFile>& f);

}  // namespace quorvelin::assumptions
