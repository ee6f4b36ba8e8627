// The mortality improvement block as written under mortality.improvement.
//
//   improvement: {rate: 0.01, type: generational, base_year: 2015}
//   improvement: {scale: scales/mp2021.csv, type: static}
//
// Every key is optional and stays absent when not written; what the keys
// mean, their checks and defaults belong to the improvement builder. The
// blank declarations are what the pages show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "assumptions/varying/standard_decl.h"
#include "assumptions/varying/table_ref.h"
#include "assumptions/varying/varying.h"
#include "base/fields.h"

namespace quorvelin::assumptions {

struct improvementFile {
  std::optional<double> Rate{};
  std::optional<TableRef> Scale{};
  std::optional<std::string> Type{};
  std::optional<int64_t> BaseYear{};
  std::optional<double> LastYear{};
  std::optional<double> Years{};

  template <class V>
  void visitFields(V&& v) {
    v("rate", Rate, {.blank = "0", .blankclass = "rate"});
    v("scale", Scale, improvementScaleTags);
    v("type", Type);
    v("base_year", BaseYear, {.blank = "0", .blankclass = "feature"});
    v("last_year", LastYear, {.blank = "0", .blankclass = "feature"});
    v("years", Years, {.blank = "0", .blankclass = "feature"});
  }
};

// Compiled once, in improvement_rules.cpp.
extern template class Varying<improvementFile>;

}  // namespace quorvelin::assumptions
