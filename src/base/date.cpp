#include "base/date.h"

#include <charconv>

#include "base/format.h"
#include "base/mathx.h"

namespace quorvelin::base {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

constexpr int minYear = -32767;
constexpr int maxYear = 32767;

// The day numbers of the first and last representable days.
const sys_days firstDay = sys_days(std::chrono::year(minYear) / 1 / 1);
const sys_days lastDay = sys_days(std::chrono::year(maxYear) / 12 / 31);

void appendPadded(std::string& out, int64_t v, int width) {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  for (int pad = width - static_cast<int>(end - buf); pad > 0; --pad) out += '0';
  out.append(buf, end);
}

}  // namespace

Result<Date> Date::FromYMD(int year, int month, int day) {
  if (year < minYear || year > maxYear || month < 1 || month > 12 || day < 1 ||
      day > LastDayOfMonth(year, month)) {
    return Errorf("%d-%d-%d is not a calendar date", year, month, day);
  }
  return Date(sys_days(std::chrono::year(year) / month / day));
}

Result<Date> Date::FromYMD(std::chrono::year_month_day ymd) {
  return FromYMD(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                 static_cast<int>(static_cast<unsigned>(ymd.day())));
}

Date Date::FromDays(sys_days d) {
  if (d < firstDay || d > lastDay) {
    throw InternalError(Sprintf("date out of range: %d days from 1970-01-01", d.time_since_epoch().count()));
  }
  return Date(d);
}

int Date::Year() const { return static_cast<int>(YMD().year()); }
int Date::Month() const { return static_cast<int>(static_cast<unsigned>(YMD().month())); }
int Date::Day() const { return static_cast<int>(static_cast<unsigned>(YMD().day())); }

std::string Date::String() const {
  std::string out;
  out.reserve(10);
  appendPadded(out, Year(), 4);
  out += '-';
  appendPadded(out, Month(), 2);
  out += '-';
  appendPadded(out, Day(), 2);
  return out;
}

Result<Date> ParseISODate(std::string_view text) {
  auto digits = [&](size_t from, size_t n, int& v) {
    v = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v = v * 10 + (text[i] - '0');
    }
    return true;
  };
  int y = 0, m = 0, d = 0;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-' && digits(0, 4, y) && digits(5, 2, m) &&
      digits(8, 2, d)) {
    if (auto date = Date::FromYMD(y, m, d)) return date;
  }
  return Errorf("date %q must be YYYY-MM-DD", text);
}

int LastDayOfMonth(int year, int month) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) throw InternalError(Sprintf("LastDayOfMonth: month %d", month));
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return lengths[month - 1];
}

bool IsMonthEnd(Date d) {
  auto ymd = d.YMD();
  return d.Day() == LastDayOfMonth(static_cast<int>(ymd.year()), d.Month());
}

Date AddDays(Date d, int64_t n) {
  const int64_t from = d.Days().time_since_epoch().count();
  const int64_t span = lastDay.time_since_epoch().count() - firstDay.time_since_epoch().count();
  if (n > span || n < -span) throw InternalError(Sprintf("AddDays: %d days from %s", n, d.String()));
  return Date::FromDays(sys_days(days(from + n)));
}

Date AddMonthsClamped(Date d, int64_t n) {
  constexpr int64_t span = int64_t{maxYear - minYear + 1} * 12;
  if (n > span || n < -span) throw InternalError(Sprintf("AddMonthsClamped: %d months from %s", n, d.String()));
  const int64_t total = int64_t{d.Year()} * 12 + (d.Month() - 1) + n;
  const int64_t year = FloorDiv(total, 12);
  const int month = static_cast<int>(FloorMod(total, 12)) + 1;
  if (year < minYear || year > maxYear) {
    throw InternalError(Sprintf("AddMonthsClamped: %d months from %s", n, d.String()));
  }
  const int y = static_cast<int>(year);
  const int day = std::min(d.Day(), LastDayOfMonth(y, month));
  return Date::FromDays(sys_days(std::chrono::year(y) / month / day));
}

int64_t DaysBetween(Date from, Date to) { return (to.Days() - from.Days()).count(); }

std::string DateInWords(Date d, bool withYear) {
  static constexpr std::string_view months[] = {"January", "February", "March",     "April",   "May",      "June",
                                                "July",    "August",   "September", "October", "November", "December"};
  std::string out = Sprintf("%s %d", months[d.Month() - 1], d.Day());
  if (withYear) {
    out += ", ";
    const std::string iso = d.String();
    out.append(iso, 0, iso.size() - 6);  // the year part of YYYY-MM-DD
  }
  return out;
}

}  // namespace quorvelin::base
