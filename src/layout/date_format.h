// Date patterns of layout files. A date_format is written with the tokens
// YYYY, YY, MM and DD and literal separators; it is kept as a pattern of
// markers (2006 four-digit year, 06 two-digit year, 01 month, 02 day):
//
//   datePattern("DD/MM/YYYY")   // "02/01/2006"
//   datePattern("2006-01-02")   // unchanged: the markers read the same
#pragma once

#include <string>
#include <string_view>

#include "base/date.h"
#include "base/error.h"

namespace quorvelin::layout {

// The pattern of a date_format, else "date_format %q needs YYYY (or YY), MM
// and DD" or "date_format %q: only YYYY, YY, MM, DD and separators are allowed".
base::Result<std::string> datePattern(std::string_view format);

// The date written in a pattern of markers, as a file of that format holds
// it: FormatDate(2000-01-31, "02/01/2006") is "31/01/2000".
std::string FormatDate(base::Date d, std::string_view pattern);

// The pattern of a date field without date_format.
inline constexpr std::string_view defaultDatePattern = "2006-01-02";

}  // namespace quorvelin::layout
