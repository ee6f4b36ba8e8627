// The printer follows Go's fmt (print.go and format.go) step by step, so that
// flags, padding and the error forms come out byte for byte the same.
#include "base/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/strconv.h"
#include "base/strings.h"

namespace quorvelin::base {
namespace {


constexpr const char* ldigits = "0123456789abcdefx";
constexpr const char* udigits = "0123456789ABCDEFX";

constexpr int maxWidth = 1000000;  // Go ignores larger widths and precisions

class printer {
 public:
  explicit printer(bool wrapErrs) : wrapErrs_(wrapErrs) {}

  void doPrintf(std::string_view format, std::span<const FmtArg> a);

  std::string buf;
  std::vector<size_t> wrappedErrs;  // argument numbers of the %w verbs

 private:
  // Flags of the verb being printed.
  bool widPresent = false, precPresent = false, minus = false, plus = false, sharp = false, space = false,
       zero = false, plusV = false, sharpV = false;
  int wid = 0, prec = 0;

  bool wrapErrs_;
  bool erroring_ = false;  // printing a %!verb(...) form: no methods are called

  void clearflags() {
    widPresent = precPresent = minus = plus = sharp = space = zero = plusV = sharpV = false;
    wid = prec = 0;
  }

  void writePadding(int n) {
    if (n <= 0) return;
    buf.append(static_cast<size_t>(n), zero ? '0' : ' ');
  }

  // Appends s padded to the width, counting runes.
  void pad(std::string_view s) {
    if (!widPresent || wid == 0) {
      buf += s;
      return;
    }
    const int width = wid - static_cast<int>(RuneCount(s));
    if (!minus) {
      writePadding(width);
      buf += s;
    } else {
      buf += s;
      writePadding(width);
    }
  }

  std::string_view truncate(std::string_view s) const {
    if (precPresent) {
      int n = prec;
      for (size_t i = 0; i < s.size();) {
        if (--n < 0) return s.substr(0, i);
        size_t w = 1;
        if (static_cast<unsigned char>(s[i]) >= 0x80) w = static_cast<size_t>(DecodeRune(s.substr(i)).second);
        i += w;
      }
    }
    return s;
  }

  void fmtS(std::string_view s) { pad(truncate(s)); }

  void fmtBoolean(bool v) { pad(v ? "true" : "false"); }

  void fmtQ(std::string_view s) {
    s = truncate(s);
    if (sharp && CanBackquote(s)) {
      std::string q;
      q.reserve(s.size() + 2);
      q += '`';
      q += s;
      q += '`';
      pad(q);
      return;
    }
    std::string q;
    detail::appendQuoted(q, s, '"', plus);
    pad(q);
  }

  // Hexadecimal of the bytes of s (%x, % x, %#x).
  void fmtSx(std::string_view s, const char* digits) {
    size_t length = s.size();
    if (precPresent && static_cast<size_t>(prec) < length) length = static_cast<size_t>(prec);
    int width = static_cast<int>(2 * length);
    if (width > 0) {
      if (space) {
        if (sharp) width *= 2;
        width += static_cast<int>(length) - 1;
      } else if (sharp) {
        width += 2;
      }
    } else {
      if (widPresent) writePadding(wid);
      return;
    }
    if (widPresent && wid > width && !minus) writePadding(wid - width);
    if (sharp) {
      buf += '0';
      buf += digits[16];
    }
    for (size_t i = 0; i < length; ++i) {
      if (space && i > 0) {
        buf += ' ';
        if (sharp) {
          buf += '0';
          buf += digits[16];
        }
      }
      const auto c = static_cast<unsigned char>(s[i]);
      buf += digits[c >> 4];
      buf += digits[c & 0xF];
    }
    if (widPresent && wid > width && minus) writePadding(wid - width);
  }

  void fmtInteger(uint64_t u, int base, bool isSigned, char32_t verb, const char* digits) {
    const bool negative = isSigned && static_cast<int64_t>(u) < 0;
    if (negative) u = 0 - u;
    // Digits are written right to left into buf[i..].
    std::string big;
    char small[68];
    char* out = small;
    size_t n = sizeof small;
    if (widPresent || precPresent) {
      const size_t need = 3 + static_cast<size_t>(wid) + static_cast<size_t>(prec);
      if (need > n) {
        big.resize(need);
        out = big.data();
        n = need;
      }
    }
    int precision = 0;
    if (precPresent) {
      precision = prec;
      // Precision 0 and value 0 print nothing but the padding.
      if (precision == 0 && u == 0) {
        const bool oldZero = zero;
        zero = false;
        writePadding(wid);
        zero = oldZero;
        return;
      }
    } else if (zero && widPresent) {
      precision = wid;
      if (negative || plus || space) --precision;  // room for the sign
    }
    size_t i = n;
    const auto b = static_cast<uint64_t>(base);
    while (u >= b) {
      out[--i] = digits[u % b];
      u /= b;
    }
    out[--i] = digits[u];
    while (i > 0 && precision > static_cast<int>(n - i)) out[--i] = '0';
    if (sharp) {
      switch (base) {
        case 2:
          out[--i] = 'b';
          out[--i] = '0';
          break;
        case 8:
          if (out[i] != '0') out[--i] = '0';
          break;
        case 16:
          out[--i] = digits[16];
          out[--i] = '0';
          break;
        default: break;
      }
    }
    if (verb == 'O') {
      out[--i] = 'o';
      out[--i] = '0';
    }
    if (negative) {
      out[--i] = '-';
    } else if (plus) {
      out[--i] = '+';
    } else if (space) {
      out[--i] = ' ';
    }
    // Zero padding was done above as precision (or is off because of an
    // explicit precision).
    const bool oldZero = zero;
    zero = false;
    pad(std::string_view(out + i, n - i));
    zero = oldZero;
  }

  // U+0041, and with '#' the quoted character when it is printable: U+0041 'A'.
  void fmtUnicode(uint64_t u) {
    const int precision = precPresent && prec > 4 ? prec : 4;
    char hex[16];
    int nd = 0;
    for (uint64_t v = u;; v >>= 4) {
      hex[nd++] = udigits[v & 0xF];
      if (v < 16) break;
    }
    std::string s = "U+";
    if (nd < precision) s.append(static_cast<size_t>(precision - nd), '0');
    for (int k = nd - 1; k >= 0; --k) s += hex[k];
    if (sharp && u <= MaxRune && IsPrint(static_cast<char32_t>(u))) {
      s += " '";
      AppendRune(s, static_cast<char32_t>(u));
      s += '\'';
    }
    const bool oldZero = zero;
    zero = false;
    pad(s);
    zero = oldZero;
  }

  void fmtC(uint64_t c) {
    const char32_t r = c > MaxRune ? RuneError : static_cast<char32_t>(c);
    std::string s;
    AppendRune(s, r);
    pad(s);
  }

  void fmtQc(uint64_t c) {
    const char32_t r = c > MaxRune ? RuneError : static_cast<char32_t>(c);
    std::string s;
    detail::appendQuotedRune(s, r, plus);
    pad(s);
  }

  void fmtFloatFlags(double v, int size, char verb, int precision) {
    if (precPresent) precision = prec;
    // The number with room for a leading sign.
    std::string num = "+";
    AppendFloat(num, v, verb, precision, size);
    if (num[1] == '-' || num[1] == '+') {
      num.erase(0, 1);
    }
    // A space in place of a plus sign unless '+' is asked for.
    if (space && num[0] == '+' && !plus) num[0] = ' ';
    // Infinities and NaN do not look like numbers: no zero padding.
    if (num[1] == 'I' || num[1] == 'N') {
      const bool oldZero = zero;
      zero = false;
      if (num[1] == 'N' && !space && !plus) num.erase(0, 1);  // no sign before NaN unless asked for
      pad(num);
      zero = oldZero;
      return;
    }
    // '#' keeps the decimal point, and for %g/%G the trailing zeros.
    if (sharp && verb != 'b') {
      int digits = 0;
      switch (verb) {
        case 'v':
        case 'g':
        case 'G':
        case 'x':
          digits = precision;
          if (digits == -1) digits = 6;  // no precision given: 6
          break;
        default: break;
      }
      std::string tail;
      bool hasDecimalPoint = false, sawNonzeroDigit = false;
      for (size_t i = 1; i < num.size(); ++i) {
        switch (num[i]) {
          case '.': hasDecimalPoint = true; break;
          case 'p':
          case 'P':
            tail.assign(num, i);
            num.resize(i);
            break;
          case 'e':
          case 'E':
            if (verb != 'x' && verb != 'X') {
              tail.assign(num, i);
              num.resize(i);
              break;
            }
            [[fallthrough]];
          default:
            if (num[i] != '0') sawNonzeroDigit = true;
            if (sawNonzeroDigit) --digits;  // significant digits after the first non-zero one
            break;
        }
      }
      if (!hasDecimalPoint) {
        if (num.size() == 2 && num[1] == '0') --digits;  // a leading 0 counts once
        num += '.';
      }
      if (digits > 0) num.append(static_cast<size_t>(digits), '0');
      num += tail;
    }
    if (plus || num[0] != '+') {
      // Zero padding goes between the sign and the digits.
      if (zero && widPresent && wid > static_cast<int>(num.size())) {
        buf += num[0];
        writePadding(wid - static_cast<int>(num.size()));
        buf.append(num, 1);
        return;
      }
      pad(num);
      return;
    }
    pad(std::string_view(num).substr(1));
  }

  void fmtBool(bool v, char32_t verb, const FmtArg& a) {
    if (verb == 't' || verb == 'v') {
      fmtBoolean(v);
    } else {
      badVerb(verb, a);
    }
  }

  void fmtIntegerVerb(uint64_t v, bool isSigned, char32_t verb, const FmtArg& a) {
    switch (verb) {
      case 'v':
        if (sharpV && !isSigned) {
          fmt0x64(v, true);
        } else {
          fmtInteger(v, 10, isSigned, verb, ldigits);
        }
        break;
      case 'd': fmtInteger(v, 10, isSigned, verb, ldigits); break;
      case 'b': fmtInteger(v, 2, isSigned, verb, ldigits); break;
      case 'o':
      case 'O': fmtInteger(v, 8, isSigned, verb, ldigits); break;
      case 'x': fmtInteger(v, 16, isSigned, verb, ldigits); break;
      case 'X': fmtInteger(v, 16, isSigned, verb, udigits); break;
      case 'c': fmtC(v); break;
      case 'q': fmtQc(v); break;
      case 'U': fmtUnicode(v); break;
      default: badVerb(verb, a);
    }
  }

  void fmt0x64(uint64_t v, bool leading0x) {
    const bool sh = sharp;
    sharp = leading0x;
    fmtInteger(v, 16, false, 'v', ldigits);
    sharp = sh;
  }

  void fmtFloatVerb(double v, int size, char32_t verb, const FmtArg& a) {
    switch (verb) {
      case 'v': fmtFloatFlags(v, size, 'g', -1); break;
      case 'b':
      case 'g':
      case 'G':
      case 'x':
      case 'X': fmtFloatFlags(v, size, static_cast<char>(verb), -1); break;
      case 'f':
      case 'e':
      case 'E': fmtFloatFlags(v, size, static_cast<char>(verb), 6); break;
      case 'F': fmtFloatFlags(v, size, 'f', 6); break;
      default: badVerb(verb, a);
    }
  }

  void fmtString(std::string_view v, char32_t verb, const FmtArg& a) {
    switch (verb) {
      case 'v':
        if (sharpV) {
          fmtQ(v);
        } else {
          fmtS(v);
        }
        break;
      case 's': fmtS(v); break;
      case 'x': fmtSx(v, ldigits); break;
      case 'X': fmtSx(v, udigits); break;
      case 'q': fmtQ(v); break;
      default: badVerb(verb, a);
    }
  }

  // %!verb(type=value): the verb does not suit the argument.
  void badVerb(char32_t verb, const FmtArg& a) {
    erroring_ = true;
    buf += "%!";
    AppendRune(buf, verb);
    buf += '(';
    if (a.kind != FmtArg::Kind::Nil) {
      buf += a.type;
      buf += '=';
      printArg(a, 'v', 0);
    } else {
      buf += "<nil>";
    }
    buf += ')';
    erroring_ = false;
  }

  // Errors and Stringers print their text for the verbs that take a text.
  bool handleMethods(const FmtArg& a, char32_t verb) {
    if (erroring_) return false;
    if (verb == 'w') {
      // %w takes an Error, and only in Errorf.
      if (a.kind != FmtArg::Kind::Err || !wrapErrs_) {
        badVerb(verb, a);
        return true;
      }
      verb = 'v';
    }
    if (sharpV) return false;
    switch (verb) {
      case 'v':
      case 's':
      case 'x':
      case 'X':
      case 'q': {
        const std::string text = a.kind == FmtArg::Kind::Err ? a.err->Message() : a.str(a.obj);
        fmtString(text, verb, a);
        return true;
      }
      default: return false;
    }
  }

  void printList(const FmtArg& a, char32_t verb, int depth) {
    const size_t n = a.size(a.obj);
    if (std::string_view(a.type) == "[]uint8" &&
        (verb == 's' || verb == 'q' || verb == 'x' || verb == 'X')) {
      // Bytes print as the text they hold.
      std::string bytes;
      bytes.reserve(n);
      for (size_t k = 0; k < n; ++k) bytes += static_cast<char>(a.at(a.obj, k).u);
      fmtString(bytes, verb, a);
      return;
    }
    if (sharpV) {
      // Go names a byte list []byte only at the top: below it, the element
      // type comes from reflection, which knows only uint8.
      buf += depth == 0 && std::string_view(a.type) == "[]uint8" ? "[]byte" : a.type;
      buf += '{';
      for (size_t k = 0; k < n; ++k) {
        if (k > 0) buf += ", ";
        printArg(a.at(a.obj, k), verb, depth + 1);
      }
      buf += '}';
      return;
    }
    buf += '[';
    for (size_t k = 0; k < n; ++k) {
      if (k > 0) buf += ' ';
      printArg(a.at(a.obj, k), verb, depth + 1);
    }
    buf += ']';
  }

  // An error inside a list or map: Go reaches the pointer behind the
  // interface below the top level, where it prints the pointer itself
  // rather than the struct it points to.
  void printNestedErrorPointer(const FmtArg& a, char32_t verb) {
    const auto address = reinterpret_cast<uintptr_t>(a.err->node());
    switch (verb) {
      case 'v':
        if (sharpV) {
          buf += "(";
          buf += a.type;
          buf += ")(";
          fmt0x64(address, true);
          buf += ')';
        } else {
          fmt0x64(address, true);
        }
        break;
      case 'b': fmtInteger(address, 2, false, verb, ldigits); break;
      case 'o': fmtInteger(address, 8, false, verb, ldigits); break;
      case 'd': fmtInteger(address, 10, false, verb, ldigits); break;
      case 'x': fmtInteger(address, 16, false, verb, ldigits); break;
      case 'X': fmtInteger(address, 16, false, verb, udigits); break;
      default: badVerb(verb, a);
    }
  }

  static bool keyLess(const FmtArg& x, const FmtArg& y) {
    if (x.kind != y.kind) return x.kind < y.kind;
    switch (x.kind) {
      case FmtArg::Kind::Bool: return !x.b && y.b;
      case FmtArg::Kind::Int: return x.i < y.i;
      case FmtArg::Kind::Uint: return x.u < y.u;
      case FmtArg::Kind::Float:
        if (std::isnan(x.f)) return !std::isnan(y.f);  // NaN first, as Go sorts map keys
        return x.f < y.f;
      case FmtArg::Kind::String: return x.s < y.s;
      default: return false;
    }
  }

  void printMap(const FmtArg& a, char32_t verb, int depth) {
    std::vector<std::pair<FmtArg, FmtArg>> entries;
    entries.reserve(a.size(a.obj));
    a.each(a.obj, &entries, [](void* ctx, const FmtArg& k, const FmtArg& v) {
      static_cast<std::vector<std::pair<FmtArg, FmtArg>>*>(ctx)->emplace_back(k, v);
    });
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& x, const auto& y) { return keyLess(x.first, y.first); });
    if (sharpV) {
      buf += a.type;
      buf += '{';
    } else {
      buf += "map[";
    }
    for (size_t k = 0; k < entries.size(); ++k) {
      if (k > 0) buf += sharpV ? ", " : " ";
      printArg(entries[k].first, verb, depth + 1);
      buf += ':';
      printArg(entries[k].second, verb, depth + 1);
    }
    buf += sharpV ? '}' : ']';
  }

 public:
  void printArg(const FmtArg& a, char32_t verb, int depth) {
    if (a.kind == FmtArg::Kind::Nil) {
      if (depth > 0) {
        buf += "<nil>";  // a nil element of a list or map
      } else if (verb == 'T' || verb == 'v') {
        pad("<nil>");
      } else {
        badVerb(verb, a);
      }
      return;
    }
    if (verb == 'T' && depth == 0) {
      fmtS(a.type);
      return;
    }
    switch (a.kind) {
      case FmtArg::Kind::Bool: fmtBool(a.b, verb, a); break;
      case FmtArg::Kind::Int: fmtIntegerVerb(static_cast<uint64_t>(a.i), true, verb, a); break;
      case FmtArg::Kind::Uint: fmtIntegerVerb(a.u, false, verb, a); break;
      case FmtArg::Kind::Float: fmtFloatVerb(a.f, a.float32 ? 32 : 64, verb, a); break;
      case FmtArg::Kind::String: fmtString(a.s, verb, a); break;
      case FmtArg::Kind::Err:
        if (handleMethods(a, verb)) break;
        if (depth > 0) {
          printNestedErrorPointer(a, verb);
        } else {
          // Go prints the *errors.errorString it finds underneath, its text
          // with the verb's width and precision.
          FmtArg text;
          text.kind = FmtArg::Kind::String;
          text.type = "string";
          const std::string message = a.err->Message();
          text.s = message;
          buf += sharpV ? "&errors.errorString{s:" : "&{";
          fmtString(message, verb, text);
          buf += '}';
        }
        break;
      case FmtArg::Kind::Stringer:
        if (!handleMethods(a, verb)) {
          if (a.stringerInt) {
            fmtIntegerVerb(static_cast<uint64_t>(a.i), true, verb, a);
          } else if (erroring_) {
            fmtS(a.str(a.obj));
          } else {
            badVerb(verb, a);
          }
        }
        break;
      case FmtArg::Kind::List:
        // Go prints a byte list itself, so %w refuses each byte; any other
        // list is refused whole.
        if (verb == 'w' && depth == 0 && std::string_view(a.type) != "[]uint8") {
          badVerb(verb, a);
        } else {
          printList(a, verb, depth);
        }
        break;
      case FmtArg::Kind::Map:
        if (verb == 'w' && depth == 0) {
          badVerb(verb, a);
        } else {
          printMap(a, verb, depth);
        }
        break;
      case FmtArg::Kind::Nil: break;
    }
  }
};

// Go's parsenum: a decimal number at s[i..], at most maxWidth.
bool parsenum(std::string_view s, size_t& i, int& num) {
  num = 0;
  bool isnum = false;
  for (; i < s.size() && '0' <= s[i] && s[i] <= '9'; ++i) {
    if (num > maxWidth) {
      i = s.size();  // overflow: a crazy long number most likely
      num = 0;
      return false;
    }
    num = num * 10 + (s[i] - '0');
    isnum = true;
  }
  return isnum;
}

// Go's intFromArg: a width or precision given by `*`.
bool intFromArg(std::span<const FmtArg> a, size_t& argNum, int& num) {
  num = 0;
  bool isInt = false;
  if (argNum < a.size()) {
    const FmtArg& arg = a[argNum];
    if (arg.kind == FmtArg::Kind::Int || (arg.kind == FmtArg::Kind::Stringer && arg.stringerInt)) {
      if (arg.i >= -maxWidth && arg.i <= maxWidth) {
        num = static_cast<int>(arg.i);
        isInt = true;
      }
    } else if (arg.kind == FmtArg::Kind::Uint) {
      if (arg.u <= static_cast<uint64_t>(maxWidth)) {
        num = static_cast<int>(arg.u);
        isInt = true;
      }
    }
    ++argNum;
  }
  return isInt;
}

void printer::doPrintf(std::string_view format, std::span<const FmtArg> a) {
  const size_t end = format.size();
  size_t argNum = 0;
  for (size_t i = 0; i < end;) {
    const size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) buf.append(format, lasti, i - lasti);
    if (i >= end) break;
    ++i;  // the '%'

    clearflags();
    for (; i < end; ++i) {
      const char c = format[i];
      if (c == '#') {
        sharp = true;
      } else if (c == '0') {
        zero = !minus;  // zero padding only to the left
      } else if (c == '+') {
        plus = true;
      } else if (c == '-') {
        minus = true;
        zero = false;
      } else if (c == ' ') {
        space = true;
      } else {
        break;
      }
    }

    // Width.
    if (i < end && format[i] == '*') {
      ++i;
      widPresent = intFromArg(a, argNum, wid);
      if (!widPresent) buf += "%!(BADWIDTH)";
      if (wid < 0) {
        wid = -wid;
        minus = true;
        zero = false;
      }
    } else {
      widPresent = parsenum(format, i, wid);
    }

    // Precision.
    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (i < end && format[i] == '*') {
        ++i;
        precPresent = intFromArg(a, argNum, prec);
        if (prec < 0) {  // a negative precision means none
          prec = 0;
          precPresent = false;
        }
        if (!precPresent) buf += "%!(BADPREC)";
      } else {
        precPresent = parsenum(format, i, prec);
        if (!precPresent) {
          prec = 0;
          precPresent = true;
        }
      }
    }

    if (i >= end) {
      buf += "%!(NOVERB)";
      break;
    }

    char32_t verb = static_cast<unsigned char>(format[i]);
    size_t size = 1;
    if (verb >= 0x80) {
      auto [r, n] = DecodeRune(format.substr(i));
      verb = r;
      size = static_cast<size_t>(n);
    }
    i += size;

    if (verb == '%') {
      buf += '%';  // takes no argument and ignores width and precision
    } else if (argNum >= a.size()) {
      buf += "%!";
      AppendRune(buf, verb);
      buf += "(MISSING)";
    } else {
      if (verb == 'w') wrappedErrs.push_back(argNum);
      if (verb == 'v' || verb == 'w') {
        sharpV = sharp;  // Go syntax
        sharp = false;
        plusV = plus;  // field names
        plus = false;
      }
      printArg(a[argNum], verb, 0);
      ++argNum;
    }
  }

  if (argNum < a.size()) {
    clearflags();
    buf += "%!(EXTRA ";
    for (size_t k = argNum; k < a.size(); ++k) {
      if (k > argNum) buf += ", ";
      if (a[k].kind == FmtArg::Kind::Nil) {
        buf += "<nil>";
      } else {
        buf += a[k].type;
        buf += '=';
        printArg(a[k], 'v', 0);
      }
    }
    buf += ')';
  }
}

}  // namespace

std::string SprintfArgs(std::string_view format, std::span<const FmtArg> args) {
  printer p(false);
  p.buf.reserve(format.size() + 16 * args.size());
  p.doPrintf(format, args);
  return std::move(p.buf);
}

Error ErrorfArgs(std::string_view format, std::span<const FmtArg> args) {
  printer p(true);
  p.buf.reserve(format.size() + 16 * args.size());
  p.doPrintf(format, args);
  if (p.wrappedErrs.empty()) return New(std::move(p.buf));
  std::vector<Error> causes;
  for (size_t k = 0; k < p.wrappedErrs.size(); ++k) {
    const FmtArg& a = args[p.wrappedErrs[k]];
    if (a.kind == FmtArg::Kind::Err) causes.push_back(*a.err);
  }
  return Wrapped(std::move(p.buf), std::move(causes));
}

}  // namespace quorvelin::base
