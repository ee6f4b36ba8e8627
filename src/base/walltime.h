// Wall-clock instants with a UTC offset, written and read in RFC 3339 as
// Go's time package does.
//
//   Time t = Now();
//   FormatRFC3339(t);                 // "2024-03-05T14:07:09+01:00"
//   FormatRFC3339Nano(t);             // "2024-03-05T14:07:09.5+01:00"
//   ClockHHMMSS(t);                   // "14:07:09", local time (log lines)
//   ParseRFC3339("2024-03-05T13:07:09Z");
//   ParseRFC3339("yesterday");        // parsing time "yesterday" as
//                                     // "2006-01-02T15:04:05Z07:00": cannot
//                                     // parse "yesterday" as "2006"
//
// An instant is seconds and nanoseconds since 1970-01-01T00:00:00Z; the
// offset only says how it is shown. Comparisons are of instants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"

namespace quorvelin::base {

class Time {
 public:
  // 1970-01-01T00:00:00Z.
  constexpr Time() = default;
  // The instant sec seconds plus nsec nanoseconds after the epoch (nsec may
  // lie outside [0, 1e9)), shown in UTC.
  static Time Unix(int64_t sec, int64_t nsec);

  int64_t Unix() const { return sec_; }
  int Nanosecond() const { return nsec_; }
  // Seconds east of UTC.
  int Offset() const { return offset_; }

  // The same instant shown at another offset, in UTC, or in the local zone.
  Time In(int offsetSeconds) const;
  Time UTC() const { return In(0); }
  Time Local() const;

  Time Add(Duration d) const;
  // The time from u to this instant (saturating at the Duration range).
  Duration Sub(Time u) const;
  bool Before(Time u) const { return sec_ < u.sec_ || (sec_ == u.sec_ && nsec_ < u.nsec_); }
  bool After(Time u) const { return u.Before(*this); }
  bool Equal(Time u) const { return sec_ == u.sec_ && nsec_ == u.nsec_; }

 private:
  int64_t sec_ = 0;
  int32_t nsec_ = 0;    // [0, 1e9)
  int32_t offset_ = 0;  // seconds east of UTC
};

// The current time in the local zone.
Time Now();

// "2006-01-02T15:04:05Z07:00": "Z" for a zero offset, else "+hh:mm"/"-hh:mm".
std::string FormatRFC3339(Time t);
// The same with the fraction of the second, trailing zeros (and a bare
// point) removed: "2006-01-02T15:04:05.999999999Z07:00".
std::string FormatRFC3339Nano(Time t);
// Reads RFC 3339 with an optional fraction of the second; the offset of
// the text is kept. Errors are worded as Go's time.Parse words them.
Result<Time> ParseRFC3339(std::string_view s);

// "15:04:05" of the instant in the local zone.
std::string ClockHHMMSS(Time t);

}  // namespace quorvelin::base
