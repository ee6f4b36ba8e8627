#include "base/duration.h"

#include "base/strings.h"

namespace quorvelin::base {
namespace {

// Writes the fraction of v/10^prec (".12345") before position w of buf,
// without trailing zeros, and without the point when the fraction is 0.
// Returns the new start and v/10^prec.
std::pair<int, uint64_t> fmtFrac(char* buf, int w, uint64_t v, int prec) {
  bool print = false;
  for (int i = 0; i < prec; ++i) {
    const uint64_t digit = v % 10;
    print = print || digit != 0;
    if (print) buf[--w] = static_cast<char>('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return {w, v};
}

int fmtInt(char* buf, int w, uint64_t v) {
  if (v == 0) {
    buf[--w] = '0';
    return w;
  }
  while (v > 0) {
    buf[--w] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  return w;
}

constexpr uint64_t maxMagnitude = uint64_t{1} << 63;

bool leadingInt(std::string_view& s, uint64_t& x) {
  x = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (x > maxMagnitude / 10) return false;
    x = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (x > maxMagnitude) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Reads the digits of a fraction; past 63 bits of precision it stops
// accumulating but still consumes the digits.
void leadingFraction(std::string_view& s, uint64_t& x, double& scale) {
  x = 0;
  scale = 1;
  bool overflow = false;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (overflow) continue;
    if (x > (maxMagnitude - 1) / 10) {
      overflow = true;
      continue;
    }
    const uint64_t y = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (y > maxMagnitude) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
}

uint64_t unitOf(std::string_view u) {
  if (u == "ns") return 1;
  if (u == "us" || u == "\u00b5s" || u == "\u03bcs") return 1'000;
  if (u == "ms") return 1'000'000;
  if (u == "s") return 1'000'000'000;
  if (u == "m") return 60'000'000'000;
  if (u == "h") return 3'600'000'000'000;
  return 0;
}

}  // namespace

namespace detail {
std::string timeQuote(std::string_view s) {
  static constexpr char lowerhex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 || c < ' ') {
      // The bytes of the whole rune (or the one bad byte) as \xNN.
      const size_t width = c < 0x80 ? 1 : static_cast<size_t>(DecodeRune(s.substr(i)).second);
      for (size_t j = 0; j < width; ++j) {
        const unsigned char b = static_cast<unsigned char>(s[i + j]);
        out += "\\x";
        out += lowerhex[b >> 4];
        out += lowerhex[b & 0xF];
      }
      i += width;
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
    ++i;
  }
  out += '"';
  return out;
}
}  // namespace detail

double Duration::Seconds() const {
  const int64_t sec = ns_ / Second.Nanoseconds(), nsec = ns_ % Second.Nanoseconds();
  return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9;
}

double Duration::Minutes() const {
  const int64_t min = ns_ / Minute.Nanoseconds(), nsec = ns_ % Minute.Nanoseconds();
  return static_cast<double>(min) + static_cast<double>(nsec) / (60 * 1e9);
}

double Duration::Hours() const {
  const int64_t hour = ns_ / Hour.Nanoseconds(), nsec = ns_ % Hour.Nanoseconds();
  return static_cast<double>(hour) + static_cast<double>(nsec) / (60 * 60 * 1e9);
}

std::string Duration::String() const {
  // The longest is "-2562047h47m16.854775808s".
  char buf[32];
  int w = sizeof buf;
  const bool neg = ns_ < 0;
  uint64_t u = static_cast<uint64_t>(ns_);
  if (neg) u = 0 - u;
  if (u < static_cast<uint64_t>(Second.Nanoseconds())) {
    // Under a second, a smaller unit: "1.2ms".
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) {
      buf[--w] = '0';
      return std::string(buf + w, buf + sizeof buf);
    }
    if (u < 1'000) {
      prec = 0;
      buf[--w] = 'n';
    } else if (u < 1'000'000) {
      prec = 3;
      buf[--w] = '\xb5';  // U+00B5 MICRO SIGN
      buf[--w] = '\xc2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    auto [w2, v] = fmtFrac(buf, w, u, prec);
    w = fmtInt(buf, w2, v);
  } else {
    buf[--w] = 's';
    auto [w2, v] = fmtFrac(buf, w, u, 9);
    w = fmtInt(buf, w2, v % 60);  // whole seconds
    v /= 60;
    if (v > 0) {
      buf[--w] = 'm';
      w = fmtInt(buf, w, v % 60);  // minutes
      v /= 60;
      if (v > 0) {
        // Hours are the largest unit: days differ in length.
        buf[--w] = 'h';
        w = fmtInt(buf, w, v);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, buf + sizeof buf);
}

Result<Duration> ParseDuration(std::string_view s) {
  const std::string_view orig = s;
  auto invalid = [&] { return New("time: invalid duration " + detail::timeQuote(orig)); };
  uint64_t d = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return Duration();
  if (s.empty()) return invalid();
  while (!s.empty()) {
    uint64_t v = 0, f = 0;
    double scale = 1;
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return invalid();
    const size_t before = s.size();
    if (!leadingInt(s, v)) return invalid();
    const bool pre = before != s.size();
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      const size_t pl = s.size();
      leadingFraction(s, f, scale);
      post = pl != s.size();
    }
    if (!pre && !post) return invalid();  // no digits, as in ".s"
    size_t i = 0;
    while (i < s.size() && s[i] != '.' && !(s[i] >= '0' && s[i] <= '9')) ++i;
    if (i == 0) return New("time: missing unit in duration " + detail::timeQuote(orig));
    const std::string_view u = s.substr(0, i);
    s.remove_prefix(i);
    const uint64_t unit = unitOf(u);
    if (unit == 0) {
      return New("time: unknown unit " + detail::timeQuote(u) + " in duration " + detail::timeQuote(orig));
    }
    if (v > maxMagnitude / unit) return invalid();
    v *= unit;
    if (f > 0) {
      // A double keeps nanosecond accuracy for fractions of up to an hour.
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > maxMagnitude) return invalid();
    }
    d += v;
    if (d > maxMagnitude) return invalid();
  }
  if (neg) return Duration(static_cast<int64_t>(0 - d));
  if (d > maxMagnitude - 1) return invalid();
  return Duration(static_cast<int64_t>(d));
}

}  // namespace quorvelin::base
