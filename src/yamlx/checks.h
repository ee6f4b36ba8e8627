// The value checks every loader words its refusals through, so that one kind
// of mistake reads the same in every file:
//
//   QV_TRY(Unit("lapse.rate", rate));        // "lapse.rate = 1.5 is outside [0, 1]"
//   QV_TRY(Withins("rates", rates, 0, 1));   // names the element: "rates[2] = ..."
//   QV_ASSIGN_OR_RETURN(std::string mode, Choice("mode", text, {"annual", "monthly"}));
//   QV_ASSIGN_OR_RETURN(base::Date d, ParseDate(text));
//   QV_TRY(MonthEnd("valuation_date", d));
//
// Each check answers no error when the value is acceptable, else an error
// naming the key, showing the value and saying what is required; the caller
// puts the file and position in front. Number checks refuse NaN and the
// infinities whatever the bounds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "base/error.h"

namespace quorvelin::yamlx {

// "%s = %v must not be negative"
base::Error NonNegative(std::string_view key, double v);
// "%s = %v is outside [0, 1]"
base::Error Unit(std::string_view key, double v);
// "%s = %v must be positive"
base::Error Positive(std::string_view key, double v);
// "%s = %v must be greater than -1"
base::Error AboveMinusOne(std::string_view key, double v);
// "%s = %v must be at least %v"
base::Error AtLeast(std::string_view key, double v, double min);
// "%s = %v is outside [%v, %v]"
base::Error Within(std::string_view key, double v, double lo, double hi);

// "%s = %d must not be negative" / "must be positive" / "must be at least %d"
base::Error NonNegativeInt(std::string_view key, int64_t v);
base::Error PositiveInt(std::string_view key, int64_t v);
base::Error AtLeastInt(std::string_view key, int64_t v, int64_t min);

// The number check applied to every element in order, naming each "%s[%d]";
// the first refusal. An empty list passes.
base::Error NonNegatives(std::string_view key, std::span<const double> list);
base::Error Units(std::string_view key, std::span<const double> list);
base::Error AboveMinusOnes(std::string_view key, std::span<const double> list);
base::Error Withins(std::string_view key, std::span<const double> list, double lo, double hi);

// The allowed words of a choice, given in their canonical case.
using Words = std::span<const std::string_view>;

// The value trimmed and lower-cased when it equals one of the allowed words;
// else ChoiceError with the value as written.
base::Result<std::string> Choice(std::string_view key, std::string_view value, Words allowed);
base::Result<std::string> Choice(std::string_view key, std::string_view value,
                                 std::initializer_list<std::string_view> allowed);
// The same with upper-casing (codes such as credit ratings).
base::Result<std::string> ChoiceUpper(std::string_view key, std::string_view value, Words allowed);
base::Result<std::string> ChoiceUpper(std::string_view key, std::string_view value,
                                      std::initializer_list<std::string_view> allowed);

// "%s %q must be %s" with the key, the value and OrList of the allowed words.
base::Error ChoiceError(std::string_view key, std::string_view value, Words allowed);
base::Error ChoiceError(std::string_view key, std::string_view value,
                        std::initializer_list<std::string_view> allowed);

// "" / "a" / "a or b" / "a, b or c".
std::string OrList(Words words);
std::string OrList(std::initializer_list<std::string_view> words);
std::string OrList(const std::vector<std::string>& words);

// `err` unchanged when it is no error or `hint` is empty; else "%w (%s)",
// which unwraps to `err`.
base::Error Hint(const base::Error& err, std::string_view hint);

// YYYY-MM-DD or YYYY/MM/DD (white space around is ignored); else
// "date %q must be YYYY-MM-DD" with the text as given.
base::Result<base::Date> ParseDate(std::string_view text);

// No error when `date` is the last day of its month; else "%s %s is not the
// last day of its month: a projection is valued at a month-end (%s)".
base::Error MonthEnd(std::string_view key, base::Date date);

// Y, 1, YES, TRUE are yes; N, 0, NO, FALSE are no (any case, nothing around);
// else "%q must be Y or N".
base::Result<bool> ParseYesNo(std::string_view text);

}  // namespace quorvelin::yamlx
