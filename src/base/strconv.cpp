#include "base/strconv.h"

#include <utf8proc.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace quorvelin::base {

namespace {


constexpr const char* lowerhex = "0123456789abcdef";
constexpr const char* upperhex = "0123456789ABCDEF";

char lower(char c) { return static_cast<char>(c | ('x' - 'X')); }

}  // namespace

// ---------------------------------------------------------------------------
// Errors

const Error& ErrSyntax() {
  static const Error err = New("invalid syntax");
  return err;
}

const Error& ErrRange() {
  static const Error err = New("value out of range");
  return err;
}

std::string NumError::Message() const { return "strconv." + Func + ": parsing " + Quote(Num) + ": " + Err.Message(); }

namespace {
Error syntaxError(const char* fn, std::string_view s) {
  return MakeError<NumError>(fn, std::string(s), ErrSyntax());
}
Error rangeError(const char* fn, std::string_view s) {
  return MakeError<NumError>(fn, std::string(s), ErrRange());
}
}  // namespace

// ---------------------------------------------------------------------------
// Printable runes and quoting

bool IsPrint(char32_t r) {
  if (r <= 0xFF) {
    if (0x20 <= r && r <= 0x7E) return true;
    if (0xA1 <= r && r <= 0xFF) return r != 0xAD;  // soft hyphen is a format character
    return false;
  }
  if (!ValidRune(r)) return false;
  const auto c = utf8proc_category(static_cast<utf8proc_int32_t>(r));
  return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_SO;
}

namespace {

void appendEscapedRune(std::string& dst, char32_t r, char quote, bool asciiOnly) {
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    dst += '\\';
    dst += static_cast<char>(r);
    return;
  }
  if (asciiOnly) {
    if (r < 0x80 && IsPrint(r)) {
      dst += static_cast<char>(r);
      return;
    }
  } else if (IsPrint(r)) {
    AppendRune(dst, r);
    return;
  }
  switch (r) {
    case '\a': dst += "\\a"; return;
    case '\b': dst += "\\b"; return;
    case '\f': dst += "\\f"; return;
    case '\n': dst += "\\n"; return;
    case '\r': dst += "\\r"; return;
    case '\t': dst += "\\t"; return;
    case '\v': dst += "\\v"; return;
    default: break;
  }
  if (r < ' ' || r == 0x7F) {
    dst += "\\x";
    dst += lowerhex[(r >> 4) & 0xF];
    dst += lowerhex[r & 0xF];
    return;
  }
  if (!ValidRune(r)) r = RuneError;
  if (r < 0x10000) {
    dst += "\\u";
    for (int s = 12; s >= 0; s -= 4) dst += lowerhex[(r >> s) & 0xF];
  } else {
    dst += "\\U";
    for (int s = 28; s >= 0; s -= 4) dst += lowerhex[(r >> s) & 0xF];
  }
}

}  // namespace

namespace detail {

void appendQuoted(std::string& dst, std::string_view s, char quote, bool asciiOnly) {
  dst += quote;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t r = c;
    int width = 1;
    if (c >= 0x80) std::tie(r, width) = DecodeRune(s.substr(i));
    if (width == 1 && r == RuneError) {
      dst += "\\x";
      dst += lowerhex[c >> 4];
      dst += lowerhex[c & 0xF];
      ++i;
      continue;
    }
    appendEscapedRune(dst, r, quote, asciiOnly);
    i += static_cast<size_t>(width);
  }
  dst += quote;
}

void appendQuotedRune(std::string& dst, char32_t r, bool asciiOnly) {
  dst += '\'';
  if (!ValidRune(r)) r = RuneError;
  appendEscapedRune(dst, r, '\'', asciiOnly);
  dst += '\'';
}

}  // namespace detail

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  detail::appendQuoted(out, s, '"', false);
  return out;
}

std::string QuoteToASCII(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  detail::appendQuoted(out, s, '"', true);
  return out;
}

std::string QuoteRune(char32_t r) {
  std::string out;
  detail::appendQuotedRune(out, r, false);
  return out;
}

std::string QuoteRuneToASCII(char32_t r) {
  std::string out;
  detail::appendQuotedRune(out, r, true);
  return out;
}

bool CanBackquote(std::string_view s) {
  while (!s.empty()) {
    const auto [r, width] = DecodeRune(s);
    s.remove_prefix(static_cast<size_t>(width));
    if (width > 1) {
      if (r == 0xFEFF) return false;  // an invisible byte order mark
      continue;
    }
    if (r == RuneError) return false;
    if ((r < ' ' && r != '\t') || r == '`' || r == 0x7F) return false;
  }
  return true;
}

namespace {

bool unhex(char c, char32_t& v) {
  if ('0' <= c && c <= '9') {
    v = static_cast<char32_t>(c - '0');
  } else if ('a' <= c && c <= 'f') {
    v = static_cast<char32_t>(c - 'a' + 10);
  } else if ('A' <= c && c <= 'F') {
    v = static_cast<char32_t>(c - 'A' + 10);
  } else {
    return false;
  }
  return true;
}

// Go's strconv.UnquoteChar: the first character (or escape) of s inside a
// literal quoted with `quote`.
bool unquoteChar(std::string_view& s, char quote, char32_t& value, bool& multibyte) {
  multibyte = false;
  if (s.empty()) return false;
  const char c = s[0];
  if (c == quote && (quote == '\'' || quote == '"')) return false;
  if (static_cast<unsigned char>(c) >= 0x80) {
    int width;
    std::tie(value, width) = DecodeRune(s);
    multibyte = true;
    s.remove_prefix(static_cast<size_t>(width));
    return true;
  }
  if (c != '\\') {
    value = static_cast<unsigned char>(c);
    s.remove_prefix(1);
    return true;
  }
  if (s.size() <= 1) return false;
  const char e = s[1];
  s.remove_prefix(2);
  switch (e) {
    case 'a': value = '\a'; break;
    case 'b': value = '\b'; break;
    case 'f': value = '\f'; break;
    case 'n': value = '\n'; break;
    case 'r': value = '\r'; break;
    case 't': value = '\t'; break;
    case 'v': value = '\v'; break;
    case 'x':
    case 'u':
    case 'U': {
      const size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      if (s.size() < n) return false;
      char32_t v = 0;
      for (size_t j = 0; j < n; ++j) {
        char32_t x;
        if (!unhex(s[j], x)) return false;
        v = (v << 4) | x;
      }
      s.remove_prefix(n);
      if (e == 'x') {
        value = v;  // a single byte, possibly not UTF-8
        break;
      }
      if (!ValidRune(v)) return false;
      value = v;
      multibyte = true;
      break;
    }
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
      char32_t v = static_cast<char32_t>(e - '0');
      if (s.size() < 2) return false;
      for (size_t j = 0; j < 2; ++j) {
        if (s[j] < '0' || s[j] > '7') return false;
        v = (v << 3) | static_cast<char32_t>(s[j] - '0');
      }
      s.remove_prefix(2);
      if (v > 255) return false;
      value = v;
      break;
    }
    case '\\': value = '\\'; break;
    case '\'':
    case '"':
      if (e != quote) return false;
      value = static_cast<char32_t>(e);
      break;
    default: return false;
  }
  return true;
}

}  // namespace

Result<std::string> Unquote(std::string_view in) {
  if (in.size() < 2) return ErrSyntax();
  const char quote = in[0];
  const size_t close = in.find(quote, 1);
  if (close == std::string_view::npos) return ErrSyntax();
  const size_t end = close + 1;  // after the closing quote, unless escapes move it
  if (quote == '`') {
    if (end != in.size()) return ErrSyntax();
    std::string out;
    for (char c : in.substr(1, end - 2)) {
      if (c != '\r') out += c;  // raw literals drop carriage returns
    }
    return out;
  }
  if (quote != '"' && quote != '\'') return ErrSyntax();

  const std::string_view head = in.substr(0, end);
  if (head.find('\\') == std::string_view::npos && head.find('\n') == std::string_view::npos) {
    const std::string_view body = in.substr(1, end - 2);
    bool valid;
    if (quote == '"') {
      valid = ValidUTF8(body);
    } else {
      const auto [r, width] = DecodeRune(body);
      valid = 1 + static_cast<size_t>(width) + 1 == end && (r != RuneError || width != 1);
    }
    if (valid) {
      if (end != in.size()) return ErrSyntax();
      return std::string(body);
    }
  }

  std::string out;
  std::string_view rest = in.substr(1);
  while (!rest.empty() && rest[0] != quote) {
    const bool newline = rest[0] == '\n';
    char32_t r;
    bool multibyte;
    if (!unquoteChar(rest, quote, r, multibyte) || newline) return ErrSyntax();
    if (r < 0x80 || !multibyte) {
      out += static_cast<char>(r);
    } else {
      AppendRune(out, r);
    }
    if (quote == '\'') break;  // a rune literal holds one character
  }
  if (rest.empty() || rest[0] != quote) return ErrSyntax();
  rest.remove_prefix(1);
  if (!rest.empty()) return ErrSyntax();
  return out;
}

// ---------------------------------------------------------------------------
// Integers

std::string FormatUint(uint64_t u, int base) {
  if (base < 2 || base > 36) throw InternalError("strconv: illegal AppendInt/FormatInt base");
  char buf[65];
  auto r = std::to_chars(buf, buf + sizeof buf, u, base);
  return std::string(buf, r.ptr);
}

std::string FormatInt(int64_t i, int base) {
  if (base < 2 || base > 36) throw InternalError("strconv: illegal AppendInt/FormatInt base");
  char buf[66];
  auto r = std::to_chars(buf, buf + sizeof buf, i, base);
  return std::string(buf, r.ptr);
}

std::string Itoa(int64_t i) { return FormatInt(i, 10); }

namespace {

// Go's underscoreOK: underscores only between digits, or between a base
// prefix and a digit.
bool underscoreOK(std::string_view s) {
  char saw = '^';
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if (('0' <= s[i] && s[i] <= '9') || (hex && 'a' <= lower(s[i]) && lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

Error invalidBase(const char* fn, std::string_view s, int base) {
  return MakeError<NumError>(fn, std::string(s), New("invalid base " + Itoa(base)));
}

Error invalidBitSize(const char* fn, std::string_view s, int bitSize) {
  return MakeError<NumError>(fn, std::string(s), New("invalid bit size " + Itoa(bitSize)));
}

struct uintParse {
  uint64_t value = 0;
  Error err;
};

uintParse parseUint(const char* fn, std::string_view s, int base, int bitSize) {
  if (s.empty()) return {0, syntaxError(fn, s)};
  const bool base0 = base == 0;
  const std::string_view s0 = s;
  if (base == 0) {
    base = 10;
    if (s[0] == '0') {
      if (s.size() >= 3 && lower(s[1]) == 'b') {
        base = 2;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && lower(s[1]) == 'o') {
        base = 8;
        s.remove_prefix(2);
      } else if (s.size() >= 3 && lower(s[1]) == 'x') {
        base = 16;
        s.remove_prefix(2);
      } else {
        base = 8;
        s.remove_prefix(1);
      }
    }
  } else if (base < 2 || base > 36) {
    return {0, invalidBase(fn, s0, base)};
  }
  if (bitSize == 0) {
    bitSize = 64;
  } else if (bitSize < 0 || bitSize > 64) {
    return {0, invalidBitSize(fn, s0, bitSize)};
  }
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / static_cast<uint64_t>(base) + 1;
  const uint64_t maxVal = bitSize == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bitSize) - 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char c : s) {
    int d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if ('0' <= c && c <= '9') {
      d = c - '0';
    } else if ('a' <= lower(c) && lower(c) <= 'z') {
      d = lower(c) - 'a' + 10;
    } else {
      return {0, syntaxError(fn, s0)};
    }
    if (d >= base) return {0, syntaxError(fn, s0)};
    if (n >= cutoff) return {maxVal, rangeError(fn, s0)};
    n *= static_cast<uint64_t>(base);
    const uint64_t n1 = n + static_cast<uint64_t>(d);
    if (n1 < n || n1 > maxVal) return {maxVal, rangeError(fn, s0)};
    n = n1;
  }
  if (underscores && !underscoreOK(s0)) return {0, syntaxError(fn, s0)};
  return {n, Error()};
}

Result<int64_t> parseInt(const char* fn, std::string_view s, int base, int bitSize) {
  if (s.empty()) return syntaxError(fn, s);
  const std::string_view s0 = s;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  uintParse un = parseUint(fn, s, base, bitSize);
  if (un.err && !Is(un.err, ErrRange())) {
    const auto* ne = As<NumError>(un.err);
    return MakeError<NumError>(fn, std::string(s0), ne->Err);
  }
  if (bitSize == 0) bitSize = 64;
  const uint64_t cutoff = uint64_t{1} << (bitSize - 1);
  if (!neg && un.value >= cutoff) return rangeError(fn, s0);
  if (neg && un.value > cutoff) return rangeError(fn, s0);
  const auto n = static_cast<int64_t>(un.value);  // wraps for the most negative value, as Go does
  return neg ? static_cast<int64_t>(0 - un.value) : n;
}

}  // namespace

Result<uint64_t> ParseUint(std::string_view s, int base, int bitSize) {
  uintParse r = parseUint("ParseUint", s, base, bitSize);
  if (r.err) return r.err;
  return r.value;
}

Result<int64_t> ParseInt(std::string_view s, int base, int bitSize) { return parseInt("ParseInt", s, base, bitSize); }

Result<int64_t> Atoi(std::string_view s) {
  if (!s.empty() && s.size() < 19) {
    // Small integers: the common case, without the general machinery.
    std::string_view digits = s;
    if (s[0] == '-' || s[0] == '+') {
      digits.remove_prefix(1);
      if (digits.empty()) return syntaxError("Atoi", s);
    }
    int64_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return syntaxError("Atoi", s);
      n = n * 10 + (c - '0');
    }
    return s[0] == '-' ? -n : n;
  }
  return parseInt("Atoi", s, 10, 0);
}

// ---------------------------------------------------------------------------
// Floating point: formatting

namespace {

// Decimal digits d[0..nd) with the decimal point before digit dp
// (0.d1d2... × 10^dp); no trailing zeros; zero has nd == 0 and dp == 0.
struct decimalSlice {
  const char* d;
  int nd;
  int dp;
};

// Reads the digits of std::to_chars' scientific output "[-]d[.ddd]e±XX".
decimalSlice sciDigits(const char* first, const char* last, char* digs) {
  if (*first == '-') ++first;
  int nd = 0;
  const char* p = first;
  for (; p < last && *p != 'e'; ++p) {
    if (*p != '.') digs[nd++] = *p;
  }
  int exp = 0;
  if (p < last) {
    ++p;  // 'e'
    const bool eneg = *p == '-';
    ++p;
    std::from_chars(p, last, exp);
    if (eneg) exp = -exp;
  }
  while (nd > 0 && digs[nd - 1] == '0') --nd;
  if (nd == 0) return {digs, 0, 0};
  return {digs, nd, exp + 1};
}

void fmtE(std::string& dst, bool neg, decimalSlice d, int prec, char fmt) {
  if (neg) dst += '-';
  dst += d.nd != 0 ? d.d[0] : '0';
  if (prec > 0) {
    dst += '.';
    int i = 1;
    const int m = std::min(d.nd, prec + 1);
    if (i < m) {
      dst.append(d.d + i, static_cast<size_t>(m - i));
      i = m;
    }
    if (i <= prec) dst.append(static_cast<size_t>(prec - i + 1), '0');
  }
  dst += fmt;
  int exp = d.dp - 1;
  if (d.nd == 0) exp = 0;  // zero has exponent 0
  if (exp < 0) {
    dst += '-';
    exp = -exp;
  } else {
    dst += '+';
  }
  if (exp < 10) {
    dst += '0';
    dst += static_cast<char>('0' + exp);
  } else if (exp < 100) {
    dst += static_cast<char>('0' + exp / 10);
    dst += static_cast<char>('0' + exp % 10);
  } else {
    dst += static_cast<char>('0' + exp / 100);
    dst += static_cast<char>('0' + exp / 10 % 10);
    dst += static_cast<char>('0' + exp % 10);
  }
}

void fmtF(std::string& dst, bool neg, decimalSlice d, int prec) {
  if (neg) dst += '-';
  if (d.dp > 0) {
    const int m = std::min(d.nd, d.dp);
    dst.append(d.d, static_cast<size_t>(m));
    if (m < d.dp) dst.append(static_cast<size_t>(d.dp - m), '0');
  } else {
    dst += '0';
  }
  if (prec > 0) {
    dst += '.';
    for (int i = 1; i <= prec; ++i) {
      const int j = d.dp + i - 1;
      dst += (0 <= j && j < d.nd) ? d.d[j] : '0';
    }
  }
}

void formatDigits(std::string& dst, bool shortest, bool neg, decimalSlice digs, int prec, char fmt) {
  switch (fmt) {
    case 'e':
    case 'E': fmtE(dst, neg, digs, prec, fmt); return;
    case 'f': fmtF(dst, neg, digs, prec); return;
    case 'g':
    case 'G': {
      int eprec = prec;
      if (eprec > digs.nd && digs.nd >= digs.dp) eprec = digs.nd;
      // %e is used if the exponent from the conversion is less than -4 or
      // greater than or equal to the precision; the shortest form decides
      // with precision 6.
      if (shortest) eprec = 6;
      const int exp = digs.dp - 1;
      if (exp < -4 || exp >= eprec) {
        if (prec > digs.nd) prec = digs.nd;
        fmtE(dst, neg, digs, prec - 1, static_cast<char>(fmt + 'e' - 'g'));
        return;
      }
      if (prec > digs.dp) prec = digs.nd;
      fmtF(dst, neg, digs, std::max(prec - digs.dp, 0));
      return;
    }
    default:
      dst += '%';
      dst += fmt;
  }
}

struct floatBits {
  bool neg;
  uint64_t mant;
  int exp;  // value = mant × 2^(exp - mantbits)
  int mantbits;
};

floatBits decompose(double val, bool f32) {
  uint64_t bits;
  int mantbits, expbits, bias;
  if (f32) {
    bits = std::bit_cast<uint32_t>(static_cast<float>(val));
    mantbits = 23;
    expbits = 8;
    bias = -127;
  } else {
    bits = std::bit_cast<uint64_t>(val);
    mantbits = 52;
    expbits = 11;
    bias = -1023;
  }
  const bool neg = (bits >> (expbits + mantbits)) != 0;
  int exp = static_cast<int>(bits >> mantbits) & ((1 << expbits) - 1);
  uint64_t mant = bits & ((uint64_t{1} << mantbits) - 1);
  if (exp == 0) {
    ++exp;  // denormal
  } else {
    mant |= uint64_t{1} << mantbits;
  }
  exp += bias;
  return {neg, mant, exp, mantbits};
}

// %b: -ddddp±ddd, the mantissa and binary exponent in decimal.
void fmtB(std::string& dst, const floatBits& b) {
  if (b.neg) dst += '-';
  char buf[24];
  dst.append(buf, std::to_chars(buf, buf + sizeof buf, b.mant).ptr);
  dst += 'p';
  const int exp = b.exp - b.mantbits;
  if (exp >= 0) dst += '+';
  dst.append(buf, std::to_chars(buf, buf + sizeof buf, exp).ptr);
}

// %x: -0x1.yyyyyyp±ddd, or -0x0p+00 for zero.
void fmtX(std::string& dst, int prec, char fmt, const floatBits& b) {
  uint64_t mant = b.mant;
  int exp = b.exp;
  if (mant == 0) exp = 0;
  // Shift digits so that the leading 1 (if any) is at bit 60.
  mant <<= 60 - b.mantbits;
  while (mant != 0 && (mant & (uint64_t{1} << 60)) == 0) {
    mant <<= 1;
    --exp;
  }
  if (prec >= 0 && prec < 15) {
    const unsigned shift = static_cast<unsigned>(prec * 4);
    const uint64_t extra = (mant << shift) & ((uint64_t{1} << 60) - 1);
    mant >>= 60 - shift;
    if ((extra | (mant & 1)) > (uint64_t{1} << 59)) ++mant;
    mant <<= 60 - shift;
    if ((mant & (uint64_t{1} << 61)) != 0) {
      mant >>= 1;  // wrapped around
      ++exp;
    }
  }
  const char* hex = fmt == 'X' ? upperhex : lowerhex;
  if (b.neg) dst += '-';
  dst += '0';
  dst += fmt;
  dst += static_cast<char>('0' + ((mant >> 60) & 1));
  mant <<= 4;  // drop the leading 0 or 1
  if (prec < 0 && mant != 0) {
    dst += '.';
    while (mant != 0) {
      dst += hex[(mant >> 60) & 15];
      mant <<= 4;
    }
  } else if (prec > 0) {
    dst += '.';
    for (int i = 0; i < prec; ++i) {
      dst += hex[(mant >> 60) & 15];
      mant <<= 4;
    }
  }
  dst += fmt == 'X' ? 'P' : 'p';
  if (exp < 0) {
    dst += '-';
    exp = -exp;
  } else {
    dst += '+';
  }
  if (exp < 100) {
    dst += static_cast<char>('0' + exp / 10);
    dst += static_cast<char>('0' + exp % 10);
  } else if (exp < 1000) {
    dst += static_cast<char>('0' + exp / 100);
    dst += static_cast<char>('0' + exp / 10 % 10);
    dst += static_cast<char>('0' + exp % 10);
  } else {
    dst += static_cast<char>('0' + exp / 1000);
    dst += static_cast<char>('0' + exp / 100 % 10);
    dst += static_cast<char>('0' + exp / 10 % 10);
    dst += static_cast<char>('0' + exp % 10);
  }
}

// A double has at most 767 significant decimal digits and 1074 fractional
// ones: asking std::to_chars for more only adds zeros, which are appended
// here instead so that the buffers stay on the stack.
constexpr int maxSigDigits = 800;
constexpr int maxFracDigits = 1100;

constexpr double exactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The shortest digits of a (> 0) when a is the double of a decimal n / 10^k
// with n below 10^15 and k at most 8 (money, rates, scaled amounts): two
// decimals of at most 15 significant digits never share a double, so n's
// digits are the shortest that read back. n / 10^k is one correctly rounded
// division of exact operands, so comparing it with a proves the match.
// Returns false (digits untouched) for every other value.
bool shortDecimalDigits(double a, char* digs, int& nd, int& exp) {
  if (!(a >= 1e-4 && a < 1e15)) return false;
  for (int k = 0; k <= 8; ++k) {
    const double scaled = a * exactPow10[k];
    if (scaled >= 1e15) return false;
    const auto n = static_cast<uint64_t>(scaled + 0.5);
    if (n == 0 || static_cast<double>(n) / exactPow10[k] != a) continue;
    const char* end = std::to_chars(digs, digs + 16, n).ptr;
    nd = static_cast<int>(end - digs);
    exp = nd - 1 - k;
    return true;
  }
  return false;
}

// Go's %v form ('g', shortest) of a finite double, built in one buffer: the
// form every number the program writes takes, so it skips the general
// digit-slice route. Same output as formatDigits for that case.
void appendShortestG(std::string& dst, double val) {
  char out[40];
  char* o = out;
  if (std::signbit(val)) *o++ = '-';
  const double a = std::fabs(val);
  // Whole numbers below 10^6 print as themselves: their shortest digits are
  // their own, and the exponent is below the switch to exponent form.
  if (a >= 1 && a < 1e6 && a == std::floor(a)) {
    o = std::to_chars(o, out + sizeof out, static_cast<uint32_t>(a)).ptr;
    dst.append(out, static_cast<size_t>(o - out));
    return;
  }
  char digs[24];
  int nd = 0;
  int exp = 0;
  if (!shortDecimalDigits(a, digs, nd, exp)) {
    char raw[40];
    const char* end = std::to_chars(raw, raw + sizeof raw, a, std::chars_format::scientific).ptr;
    // raw is "d[.ddd]e±XX": at most 17 significant digits.
    const char* p = raw;
    for (; p < end && *p != 'e'; ++p) {
      if (*p != '.') digs[nd++] = *p;
    }
    if (p < end) {
      const bool eneg = p[1] == '-';
      std::from_chars(p + 2, end, exp);
      if (eneg) exp = -exp;
    }
  }
  while (nd > 0 && digs[nd - 1] == '0') --nd;
  if (nd == 0) {  // zero
    *o++ = '0';
    dst.append(out, static_cast<size_t>(o - out));
    return;
  }
  const int dp = exp + 1;
  if (exp < -4 || exp >= 6) {
    *o++ = digs[0];
    if (nd > 1) {
      *o++ = '.';
      std::memcpy(o, digs + 1, static_cast<size_t>(nd - 1));
      o += nd - 1;
    }
    *o++ = 'e';
    int e = exp;
    if (e < 0) {
      *o++ = '-';
      e = -e;
    } else {
      *o++ = '+';
    }
    if (e < 10) *o++ = '0';
    o = std::to_chars(o, out + sizeof out, e).ptr;
  } else if (dp > 0) {
    const int m = std::min(nd, dp);
    std::memcpy(o, digs, static_cast<size_t>(m));
    o += m;
    for (int i = m; i < dp; ++i) *o++ = '0';
    if (nd > dp) {
      *o++ = '.';
      std::memcpy(o, digs + dp, static_cast<size_t>(nd - dp));
      o += nd - dp;
    }
  } else {
    *o++ = '0';
    *o++ = '.';
    for (int i = dp; i < 0; ++i) *o++ = '0';
    std::memcpy(o, digs, static_cast<size_t>(nd));
    o += nd;
  }
  dst.append(out, static_cast<size_t>(o - out));
}

}  // namespace

void AppendFloat(std::string& dst, double val, char fmt, int prec, int bitSize) {
  if (fmt == 'g' && prec < 0 && bitSize != 32 && std::isfinite(val)) {
    appendShortestG(dst, val);
    return;
  }
  const bool f32 = bitSize == 32;
  if (f32) val = static_cast<double>(static_cast<float>(val));
  if (std::isnan(val)) {
    dst += "NaN";
    return;
  }
  if (std::isinf(val)) {
    dst += val < 0 ? "-Inf" : "+Inf";
    return;
  }
  if (fmt == 'b') {
    fmtB(dst, decompose(val, f32));
    return;
  }
  if (fmt == 'x' || fmt == 'X') {
    fmtX(dst, prec, fmt, decompose(val, f32));
    return;
  }
  const bool neg = std::signbit(val);
  const double a = std::fabs(val);
  char raw[maxFracDigits + 400];
  char digs[maxSigDigits + 8];
  decimalSlice ds;
  const bool shortest = prec < 0;
  if (shortest) {
    const auto r = f32 ? std::to_chars(raw, raw + sizeof raw, static_cast<float>(a), std::chars_format::scientific)
                       : std::to_chars(raw, raw + sizeof raw, a, std::chars_format::scientific);
    ds = sciDigits(raw, r.ptr, digs);
    switch (fmt) {
      case 'e':
      case 'E': prec = std::max(ds.nd - 1, 0); break;
      case 'f': prec = std::max(ds.nd - ds.dp, 0); break;
      case 'g':
      case 'G': prec = ds.nd; break;
      default: break;
    }
  } else if (fmt == 'f') {
    // The exact value rounded to prec fractional digits, ties to even.
    if (neg) dst += '-';
    const int p = std::min(prec, maxFracDigits);
    const auto r = std::to_chars(raw, raw + sizeof raw, a, std::chars_format::fixed, p);
    dst.append(raw, r.ptr);
    if (prec > p) dst.append(static_cast<size_t>(prec - p), '0');
    return;
  } else {
    int digits = prec;
    switch (fmt) {
      case 'e':
      case 'E': ++digits; break;
      case 'g':
      case 'G':
        if (prec == 0) prec = 1;
        digits = prec;
        break;
      default: digits = 1; break;
    }
    const int p = std::min(digits, maxSigDigits);
    const auto r = std::to_chars(raw, raw + sizeof raw, a, std::chars_format::scientific, p - 1);
    ds = sciDigits(raw, r.ptr, digs);
  }
  formatDigits(dst, shortest, neg, ds, prec, fmt);
}

std::string FormatFloat(double f, char fmt, int prec, int bitSize) {
  std::string out;
  AppendFloat(out, f, fmt, prec, bitSize);
  return out;
}

// ---------------------------------------------------------------------------
// Floating point: parsing

namespace {

size_t commonPrefixLenIgnoreCase(std::string_view s, std::string_view prefix) {
  const size_t n = std::min(s.size(), prefix.size());
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if ('A' <= c && c <= 'Z') c = static_cast<char>(c + 'a' - 'A');
    if (c != prefix[i]) return i;
  }
  return n;
}

// Go's special(): infinities and NaN; returns the bytes consumed (0 for none).
size_t special(std::string_view s, double& f) {
  if (s.empty()) return 0;
  int sign = 1;
  size_t nsign = 0;
  switch (s[0]) {
    case '+':
    case '-':
      if (s[0] == '-') sign = -1;
      nsign = 1;
      s.remove_prefix(1);
      [[fallthrough]];
    case 'i':
    case 'I': {
      size_t n = commonPrefixLenIgnoreCase(s, "infinity");
      // Anything longer than "inf" is fine, but without all of "infinity"
      // only "inf" is consumed.
      if (3 < n && n < 8) n = 3;
      if (n == 3 || n == 8) {
        f = sign * std::numeric_limits<double>::infinity();
        return nsign + n;
      }
      break;
    }
    case 'n':
    case 'N':
      if (commonPrefixLenIgnoreCase(s, "nan") == 3) {
        f = std::numeric_limits<double>::quiet_NaN();
        return 3;
      }
      break;
    default: break;
  }
  return 0;
}

struct floatText {
  uint64_t mantissa = 0;
  int exp = 0;  // value = mantissa × base^exp (base 10, or 2 for hex)
  bool neg = false;
  bool trunc = false;
  bool hex = false;
  int ndMant = 0;
  size_t n = 0;  // bytes read
};

// Go's readFloat: reads the longest prefix that forms a number.
bool readFloat(std::string_view s, floatText& t) {
  bool underscores = false;
  size_t i = 0;
  if (i >= s.size()) return false;
  if (s[i] == '+') {
    ++i;
  } else if (s[i] == '-') {
    t.neg = true;
    ++i;
  }
  uint64_t base = 10;
  int maxMantDigits = 19;  // 10^19 fits in uint64
  char expChar = 'e';
  if (i + 2 < s.size() && s[i] == '0' && lower(s[i + 1]) == 'x') {
    base = 16;
    maxMantDigits = 16;  // 16^16 fits in uint64
    i += 2;
    expChar = 'p';
    t.hex = true;
  }
  bool sawdot = false, sawdigits = false;
  int nd = 0, ndMant = 0, dp = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c == '.') {
      if (sawdot) break;
      sawdot = true;
      dp = nd;
      continue;
    }
    if ('0' <= c && c <= '9') {
      sawdigits = true;
      if (c == '0' && nd == 0) {  // leading zeros
        --dp;
        continue;
      }
      ++nd;
      if (ndMant < maxMantDigits) {
        t.mantissa = t.mantissa * base + static_cast<uint64_t>(c - '0');
        ++ndMant;
      } else if (c != '0') {
        t.trunc = true;
      }
      continue;
    }
    if (base == 16 && 'a' <= lower(c) && lower(c) <= 'f') {
      sawdigits = true;
      ++nd;
      if (ndMant < maxMantDigits) {
        t.mantissa = t.mantissa * 16 + static_cast<uint64_t>(lower(c) - 'a' + 10);
        ++ndMant;
      } else {
        t.trunc = true;
      }
      continue;
    }
    break;
  }
  if (!sawdigits) return false;
  if (!sawdot) dp = nd;
  if (base == 16) {
    dp *= 4;
    ndMant *= 4;
  }
  if (i < s.size() && lower(s[i]) == expChar) {
    ++i;
    if (i >= s.size()) return false;
    int esign = 1;
    if (s[i] == '+') {
      ++i;
    } else if (s[i] == '-') {
      ++i;
      esign = -1;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    int e = 0;
    for (; i < s.size() && (('0' <= s[i] && s[i] <= '9') || s[i] == '_'); ++i) {
      if (s[i] == '_') {
        underscores = true;
        continue;
      }
      if (e < 10000) e = e * 10 + (s[i] - '0');
    }
    dp += e * esign;
  } else if (base == 16) {
    return false;  // a hexadecimal float needs its exponent
  }
  if (t.mantissa != 0) t.exp = dp - ndMant;
  t.ndMant = ndMant;
  t.n = i;
  if (underscores && !underscoreOK(s.substr(0, i))) return false;
  return true;
}

// Go's atofHex: mantissa × 2^exp rounded to the float format, ties to even.
Result<double> atofHex(std::string_view s, const floatText& t, bool f32) {
  const int mantbits = f32 ? 23 : 52;
  const int expbits = f32 ? 8 : 11;
  const int bias = f32 ? -127 : -1023;
  const int maxExp = (1 << expbits) + bias - 2;
  const int minExp = bias + 1;
  uint64_t mantissa = t.mantissa;
  int exp = t.exp + mantbits;  // mantissa now implicitly divided by 2^mantbits

  // A leading 1 followed by mantbits bits, and two rounding bits the last of
  // which is sticky.
  while (mantissa != 0 && (mantissa >> (mantbits + 2)) == 0) {
    mantissa <<= 1;
    --exp;
  }
  if (t.trunc) mantissa |= 1;
  while ((mantissa >> (1 + mantbits + 2)) != 0) {
    mantissa = (mantissa >> 1) | (mantissa & 1);
    ++exp;
  }
  // Denormalise a too negative exponent in hope of representing it.
  while (mantissa > 1 && exp < minExp - 2) {
    mantissa = (mantissa >> 1) | (mantissa & 1);
    ++exp;
  }
  uint64_t round = mantissa & 3;
  mantissa >>= 2;
  round |= mantissa & 1;  // ties to even
  exp += 2;
  if (round == 3) {
    ++mantissa;
    if (mantissa == uint64_t{1} << (1 + mantbits)) {
      mantissa >>= 1;
      ++exp;
    }
  }
  if ((mantissa >> mantbits) == 0) exp = bias;  // denormal or zero
  bool overflow = false;
  if (exp > maxExp) {
    mantissa = uint64_t{1} << mantbits;
    exp = maxExp + 1;
    overflow = true;
  }
  uint64_t bits = mantissa & ((uint64_t{1} << mantbits) - 1);
  bits |= static_cast<uint64_t>((exp - bias) & ((1 << expbits) - 1)) << mantbits;
  if (t.neg) bits |= uint64_t{1} << mantbits << expbits;
  if (overflow) return rangeError("ParseFloat", s);
  if (f32) return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(bits)));
  return std::bit_cast<double>(bits);
}

template <class F>
Result<double> atofDecimal(std::string_view s, const floatText& t) {
  // The accepted text less its underscores, for the correctly rounded
  // std::from_chars (which accepts no sign '+' and no underscores).
  char small[64];
  std::string big;
  char* buf = small;
  if (t.n > sizeof small) {
    big.resize(t.n);
    buf = big.data();
  }
  size_t k = 0;
  for (size_t i = 0; i < t.n; ++i) {
    if (s[i] != '_' && s[i] != '+') buf[k++] = s[i];
    if (s[i] == '+' && i > 0) buf[k++] = '+';  // an exponent sign
  }
  F value{};
  const auto r = std::from_chars(buf, buf + k, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range || std::isinf(value)) {
    // Decide between overflow and underflow by the magnitude of the text.
    if (t.mantissa != 0 && t.ndMant + t.exp > 0) return rangeError("ParseFloat", s);
    return t.neg ? -0.0 : 0.0;
  }
  if (r.ec != std::errc() || r.ptr != buf + k) return syntaxError("ParseFloat", s);
  return static_cast<double>(value);
}

}  // namespace

namespace {

// Plain decimal text, [+-]digits[.digits] with at most 15 significant digits
// and 22 fractional ones, is a whole number m below 2^53 divided by an exact
// power of ten: one correctly rounded division, the same double every other
// route gives. Anything else (exponents, underscores, long mantissas, hex,
// inf) returns false and takes the general path.
bool parsePlainDecimal(std::string_view s, double& out) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  uint64_t m = 0;
  int digits = 0;  // significant digits taken into m
  size_t intDigits = 0;
  for (; i < s.size() && IsASCIIDigit(s[i]); ++i, ++intDigits) {
    m = m * 10 + static_cast<uint64_t>(s[i] - '0');
    if (m != 0) ++digits;
    if (digits > 15) return false;
  }
  if (intDigits == 0) return false;
  int frac = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (; i < s.size() && IsASCIIDigit(s[i]); ++i, ++frac) {
      m = m * 10 + static_cast<uint64_t>(s[i] - '0');
      if (m != 0) ++digits;
      if (digits > 15 || frac >= 22) return false;
    }
    if (frac == 0) return false;
  }
  if (i != s.size() || digits > 15) return false;
  const double v = static_cast<double>(m) / exactPow10[frac];
  out = neg ? -v : v;
  return true;
}

}  // namespace

Result<double> ParseFloat(std::string_view s, int bitSize) {
  const bool f32 = bitSize == 32;
  if (double v; !f32 && parsePlainDecimal(s, v)) return v;
  double special_value;
  if (size_t n = special(s, special_value); n > 0) {
    if (n != s.size()) return syntaxError("ParseFloat", s);
    return special_value;
  }
  floatText t;
  if (!readFloat(s, t) || t.n != s.size()) return syntaxError("ParseFloat", s);
  if (t.hex) return atofHex(s, t, f32);
  return f32 ? atofDecimal<float>(s, t) : atofDecimal<double>(s, t);
}

}  // namespace quorvelin::base
