// Tenor labels and how the rates of a curve or scenario set are quoted.
//
//   QV_ASSIGN_OR_RETURN(Tenor t, ParseTenor("10y"));   // {Label "10y", Months 120}
//   ParseTenor("3M").error()          // "tenor \"3M\" must be a whole number of months or years, such as 3m or 10y"
//   QV_ASSIGN_OR_RETURN(int k, TenorIndex(tenors, "12m"));   // finds a 1y tenor too
//
//   RatesBlock block{.Type = " PAR "};
//   QV_ASSIGN_OR_RETURN(RateDefinition def, Definition(block));  // {par, annual}
//   def.IsAnnualSpot()                // false
//
// A tenor keeps its label as written; two labels name the same tenor when
// their months are equal (12m and 1y). No upper limit applies here: the users
// of tenors set their own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::scenarios {

// A term label and its length.
struct Tenor {
  std::string Label;   // as written, such as 3m or 10y
  int64_t Months = 0;  // the term in months

  friend bool operator==(const Tenor&, const Tenor&) = default;
};

// The largest number of years whose months fit in a signed 64-bit number.
inline constexpr int64_t MaxTenorYears = 768614336404564650;

// A label of a whole number without a leading zero followed by m (months) or
// y (years), lower case, nothing else; else "tenor %q must be a whole number
// of months or years, such as 3m or 10y". A number beyond 64 bits gives
// "tenor %q: %w" with the number parser's range error, a number of years
// whose months do not fit "tenor %q is too large in months".
base::Result<Tenor> ParseTenor(std::string_view label);

// The position of the first tenor whose months equal the label's; the
// label's parse error as is, or "tenor %s is not in the interest rate
// scenarios".
base::Result<int> TenorIndex(std::span<const Tenor> tenors, std::string_view label);

// "tenors %s and %s are the same term" when a and b have the same months.
base::Error SameTerm(const Tenor& a, const Tenor& b);

// How rates are quoted. Empty texts mean the defaults, spot and annual.
struct RateDefinition {
  std::string Type{};         // spot or par
  std::string Compounding{};  // annual, semiannual or continuous
  // Rates step between tenors instead of being interpolated. Never read
  // from a rates block: a curve table's header sets it.
  bool stepTenors = false;

  // True when the type is spot (or empty) and the compounding annual (or
  // empty): the rates are annual-effective spot rates, used as they are.
  bool IsAnnualSpot() const;

  friend bool operator==(const RateDefinition&, const RateDefinition&) = default;
};

// The YAML block `rates` that gives a RateDefinition; both keys optional.
struct RatesBlock {
  std::optional<std::string> Type{};
  std::optional<std::string> Compounding{};

  template <class V>
  void visitFields(V&& v) {
    v("type", Type);
    v("compounding", Compounding);
  }
};

// The definition a block gives: spot and annual unless its keys say
// otherwise (trimmed, any case). A wrong word gives the choice error under
// rates.type or rates.compounding; both wrong give both, one a line, type
// first. An absent block gives the defaults.
base::Result<RateDefinition> Definition(const std::optional<RatesBlock>& block);

}  // namespace quorvelin::scenarios
