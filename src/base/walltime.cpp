#include "base/walltime.h"

#include <time.h>

#include <limits>

#include "base/mathx.h"
#include "base/strings.h"

namespace quorvelin::base {
namespace {

constexpr int64_t secondsPerDay = 86400;
constexpr std::string_view rfc3339 = "2006-01-02T15:04:05Z07:00";

struct civil {
  int64_t year;
  int month, day, hour, min, sec;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's
// algorithms, valid for the whole int64 range used here).
int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

civil civilFromSeconds(int64_t sec) {
  const int64_t days = FloorDiv(sec, secondsPerDay);
  const int64_t secOfDay = FloorMod(sec, secondsPerDay);
  const int64_t z = days + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t y = yoe + era * 400 + (m <= 2);
  return {y, m, d, static_cast<int>(secOfDay / 3600), static_cast<int>(secOfDay / 60 % 60),
          static_cast<int>(secOfDay % 60)};
}

int localOffset(int64_t sec) {
  const time_t tt = static_cast<time_t>(sec);
  struct tm tm {};
  if (localtime_r(&tt, &tm) == nullptr) return 0;
  return static_cast<int>(tm.tm_gmtoff);
}

// Go's appendInt: a "-" for negative values, digits zero-padded to width.
void appendInt(std::string& b, int64_t x, int width) {
  uint64_t u = static_cast<uint64_t>(x);
  if (x < 0) {
    b += '-';
    u = 0 - u;
  }
  char buf[20];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  for (int pad = width - n; pad > 0; --pad) b += '0';
  while (n > 0) b += buf[--n];
}

std::string format(Time t, bool nano) {
  const civil c = civilFromSeconds(t.Unix() + t.Offset());
  std::string b;
  b.reserve(35);
  appendInt(b, c.year, 4);
  b += '-';
  appendInt(b, c.month, 2);
  b += '-';
  appendInt(b, c.day, 2);
  b += 'T';
  appendInt(b, c.hour, 2);
  b += ':';
  appendInt(b, c.min, 2);
  b += ':';
  appendInt(b, c.sec, 2);
  if (nano && t.Nanosecond() != 0) {
    b += '.';
    appendInt(b, t.Nanosecond(), 9);
    while (b.back() == '0') b.pop_back();
  }
  if (t.Offset() == 0) {
    b += 'Z';
  } else {
    int zone = t.Offset() / 60;  // minutes, truncated as Go does
    if (zone < 0) {
      b += '-';
      zone = -zone;
    } else {
      b += '+';
    }
    appendInt(b, zone / 60, 2);
    b += ':';
    appendInt(b, zone % 60, 2);
  }
  return b;
}

// Whether s has an ASCII digit at i.
bool digitAt(std::string_view s, size_t i) { return i < s.size() && IsASCIIDigit(s[i]); }

// Go's getnum: one or two digits; exactly two when fixed.
bool getnum(std::string_view& s, bool fixed, int& v) {
  if (!digitAt(s, 0)) return false;
  if (!digitAt(s, 1)) {
    if (fixed) return false;
    v = s[0] - '0';
    s.remove_prefix(1);
    return true;
  }
  v = (s[0] - '0') * 10 + (s[1] - '0');
  s.remove_prefix(2);
  return true;
}

int daysIn(int month, int64_t year) {
  static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return lengths[month - 1];
}

}  // namespace

Time Time::Unix(int64_t sec, int64_t nsec) {
  Time t;
  t.sec_ = sec + FloorDiv(nsec, 1'000'000'000);
  t.nsec_ = static_cast<int32_t>(FloorMod(nsec, 1'000'000'000));
  return t;
}

Time Time::In(int offsetSeconds) const {
  Time t = *this;
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::Local() const { return In(localOffset(sec_)); }

Time Time::Add(Duration d) const {
  const int64_t ns = d.Nanoseconds();
  Time t = Unix(sec_ + ns / 1'000'000'000, int64_t{nsec_} + ns % 1'000'000'000);
  t.offset_ = offset_;
  return t;
}

Duration Time::Sub(Time u) const {
  // Seconds apart times 1e9 overflows for spans beyond about 292 years.
  constexpr int64_t maxSec = std::numeric_limits<int64_t>::max() / 1'000'000'000 - 1;
  const int64_t dsec = sec_ - u.sec_;
  if (dsec > maxSec) return Duration(std::numeric_limits<int64_t>::max());
  if (dsec < -maxSec) return Duration(std::numeric_limits<int64_t>::min());
  return Duration(dsec * 1'000'000'000 + (nsec_ - u.nsec_));
}

Time Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return Time::Unix(ts.tv_sec, ts.tv_nsec).Local();
}

std::string FormatRFC3339(Time t) { return format(t, false); }
std::string FormatRFC3339Nano(Time t) { return format(t, true); }

std::string ClockHHMMSS(Time t) {
  const civil c = civilFromSeconds(t.Unix() + localOffset(t.Unix()));
  std::string b;
  appendInt(b, c.hour, 2);
  b += ':';
  appendInt(b, c.min, 2);
  b += ':';
  appendInt(b, c.sec, 2);
  return b;
}

Result<Time> ParseRFC3339(const std::string_view value) {
  using detail::timeQuote;
  // "cannot parse <the text left after the failed element> as <the layout element>".
  auto bad = [&](std::string_view layoutElem, std::string_view valueElem) {
    return New("parsing time " + timeQuote(value) + " as " + timeQuote(rfc3339) + ": cannot parse " +
               timeQuote(valueElem) + " as " + timeQuote(layoutElem));
  };
  auto outOfRange = [&](std::string_view what) {
    return New("parsing time " + timeQuote(value) + ": " + std::string(what) + " out of range");
  };
  auto skip = [](std::string_view& v, char c) {
    if (v.empty() || v[0] != c) return false;
    v.remove_prefix(1);
    return true;
  };

  std::string_view v = value;
  // 2006
  if (v.size() < 4 || !digitAt(v, 0)) return bad("2006", v);
  int64_t year = 0;
  bool yearOK = true;
  for (size_t i = 0; i < 4; ++i) {
    yearOK = yearOK && digitAt(v, i);
    year = year * 10 + (v[i] - '0');
  }
  v.remove_prefix(4);
  if (!yearOK) return bad("2006", v);
  int month = 0, day = 0, hour = 0, min = 0, sec = 0, nsec = 0, offset = 0;
  // -01
  if (!skip(v, '-')) return bad("-", v);
  if (!getnum(v, true, month)) return bad("01", v);
  if (month < 1 || month > 12) return outOfRange("month");
  // -02
  if (!skip(v, '-')) return bad("-", v);
  if (!getnum(v, true, day)) return bad("02", v);
  // T15
  if (!skip(v, 'T')) return bad("T", v);
  const bool hourOK = getnum(v, false, hour);
  if (hour >= 24) return outOfRange("hour");
  if (!hourOK) return bad("15", v);
  // :04
  if (!skip(v, ':')) return bad(":", v);
  const bool minOK = getnum(v, true, min);
  if (min >= 60) return outOfRange("minute");
  if (!minOK) return bad("04", v);
  // :05 and an optional fraction the layout does not show
  if (!skip(v, ':')) return bad(":", v);
  if (!getnum(v, true, sec)) return bad("05", v);
  if (sec >= 60) return outOfRange("second");
  if (v.size() >= 2 && (v[0] == '.' || v[0] == ',') && digitAt(v, 1)) {
    size_t n = 2;
    while (digitAt(v, n)) ++n;
    // Digits past the ninth are ignored.
    const size_t used = std::min<size_t>(n, 10);
    for (size_t i = 1; i < used; ++i) nsec = nsec * 10 + (v[i] - '0');
    for (size_t i = used; i < 10; ++i) nsec *= 10;
    v.remove_prefix(n);
  }
  // Z07:00
  if (!v.empty() && v[0] == 'Z') {
    v.remove_prefix(1);
  } else {
    if (v.size() < 6 || v[3] != ':') return bad("Z07:00", v);
    std::string_view hh = v.substr(1, 2), mm = v.substr(4, 2);
    const char sign = v[0];
    v.remove_prefix(6);
    int hr = 0, mn = 0;
    if (!getnum(hh, true, hr) || !getnum(mm, true, mn) || (sign != '+' && sign != '-')) {
      return bad("Z07:00", v);
    }
    offset = (hr * 60 + mn) * 60;
    if (sign == '-') offset = -offset;
  }
  if (!v.empty()) return New("parsing time " + timeQuote(value) + ": extra text: " + timeQuote(v));
  if (day < 1 || day > daysIn(month, year)) return outOfRange("day");

  const int64_t local = daysFromCivil(year, month, day) * secondsPerDay + hour * 3600 + min * 60 + sec;
  return Time::Unix(local - offset, nsec).In(offset);
}

}  // namespace quorvelin::base
