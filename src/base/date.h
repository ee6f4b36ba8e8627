// Civil dates: a year, month and day with no time of day and no time zone.
//
// A `Date` always holds a real calendar day (proleptic Gregorian, years -32767
// to 32767); construction from parts checks it. Arithmetic works on whole days
// and whole months:
//
//   QV_ASSIGN_OR_RETURN(Date d, ParseISODate("2024-01-31"));
//   AddMonthsClamped(d, 1).String();   // "2024-02-29": the day is clamped
//   AddDays(d, 1).String();            // "2024-02-01"
//   DaysBetween(d, AddDays(d, 30));    // 30
//   IsMonthEnd(d);                     // true
//
// An arithmetic result outside the year range is a broken invariant and
// throws InternalError.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::base {

class Date {
 public:
  // 1970-01-01.
  constexpr Date() = default;

  // The date of the given parts, or an error when they name no calendar day
  // (month outside 1-12, day outside the month, year outside the range).
  static Result<Date> FromYMD(int year, int month, int day);
  static Result<Date> FromYMD(std::chrono::year_month_day ymd);
  // The date `days` days after 1970-01-01; throws InternalError outside the range.
  static Date FromDays(std::chrono::sys_days days);

  int Year() const;
  int Month() const;  // 1-12
  int Day() const;    // 1-31
  std::chrono::year_month_day YMD() const { return std::chrono::year_month_day(days_); }
  std::chrono::sys_days Days() const { return days_; }

  // YYYY-MM-DD (years outside 0-9999 print with their sign and all digits).
  std::string String() const;

  friend bool operator==(const Date&, const Date&) = default;
  friend auto operator<=>(const Date&, const Date&) = default;

 private:
  explicit constexpr Date(std::chrono::sys_days days) : days_(days) {}
  std::chrono::sys_days days_{};
};

// Reads exactly YYYY-MM-DD (ten characters, no space around); refuses other
// forms and days that do not exist, with an error naming the text.
Result<Date> ParseISODate(std::string_view text);

// The number of the last day of the month (28 to 31); month is 1-12.
int LastDayOfMonth(int year, int month);

// Whether the date is the last day of its month.
bool IsMonthEnd(Date d);

Date AddDays(Date d, int64_t n);

// The date n months later (earlier for negative n), on the same day of the
// month or, when the target month is shorter, its last day.
Date AddMonthsClamped(Date d, int64_t n);

// The number of days from `from` to `to` (negative when `to` is earlier).
int64_t DaysBetween(Date from, Date to);

// The date in words, as statements show it: "December 31, 2024", or with
// `withYear` false "December 31". The year is written as String writes it.
std::string DateInWords(Date d, bool withYear = true);

}  // namespace quorvelin::base
