#include "yamlx/checks.h"

#include <cmath>
#include <functional>

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::yamlx {
namespace {

base::Error bad(std::string_view key, double v, std::string_view tail) {
  return base::Errorf("%s = %v %s", key, v, tail);
}

base::Error each(std::string_view key, std::span<const double> list,
                 const std::function<base::Error(std::string_view, double)>& check) {
  // A check's verdict depends on the value alone: the element's key is
  // written only for the refusal, not for each of a long list's elements.
  for (size_t i = 0; i < list.size(); ++i) {
    if (check({}, list[i])) return check(base::Sprintf("%s[%d]", key, i), list[i]);
  }
  return {};
}

base::Result<std::string> choose(std::string_view key, std::string_view value,
                                 std::string (*canonical)(std::string_view), Words allowed) {
  std::string got = canonical(base::TrimSpace(value));
  for (std::string_view word : allowed) {
    if (got == word) return got;
  }
  return ChoiceError(key, value, allowed);
}

std::string toLower(std::string_view s) { return base::ToLower(s); }
std::string toUpper(std::string_view s) { return base::ToUpper(s); }

// The fast path for the usual form: YYYY-MM-DD with digits everywhere else.
bool canonicalDate(std::string_view s, base::Date& out) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 5, 8};
  const int lens[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < lens[p]; ++k) {
      char c = s[starts[p] + k];
      if (c < '0' || c > '9') return false;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  if (parts[1] < 1 || parts[1] > 12) return false;
  if (parts[2] < 1 || parts[2] > base::LastDayOfMonth(parts[0], parts[1])) return false;
  base::Result<base::Date> d = base::Date::FromYMD(parts[0], parts[1], parts[2]);
  if (!d) return false;
  out = *d;
  return true;
}

}  // namespace

base::Error NonNegative(std::string_view key, double v) {
  if (!std::isfinite(v) || v < 0) return bad(key, v, "must not be negative");
  return {};
}

base::Error Unit(std::string_view key, double v) {
  if (!std::isfinite(v) || v < 0 || v > 1) return bad(key, v, "is outside [0, 1]");
  return {};
}

base::Error Positive(std::string_view key, double v) {
  if (!std::isfinite(v) || v <= 0) return bad(key, v, "must be positive");
  return {};
}

base::Error AboveMinusOne(std::string_view key, double v) {
  if (!std::isfinite(v) || v <= -1) return bad(key, v, "must be greater than -1");
  return {};
}

base::Error AtLeast(std::string_view key, double v, double min) {
  if (!std::isfinite(v) || v < min) return bad(key, v, base::Sprintf("must be at least %v", min));
  return {};
}

base::Error Within(std::string_view key, double v, double lo, double hi) {
  if (!std::isfinite(v) || v < lo || v > hi) {
    return bad(key, v, base::Sprintf("is outside [%v, %v]", lo, hi));
  }
  return {};
}

base::Error NonNegativeInt(std::string_view key, int64_t v) {
  if (v < 0) return base::Errorf("%s = %d must not be negative", key, v);
  return {};
}

base::Error PositiveInt(std::string_view key, int64_t v) {
  if (v <= 0) return base::Errorf("%s = %d must be positive", key, v);
  return {};
}

base::Error AtLeastInt(std::string_view key, int64_t v, int64_t min) {
  if (v < min) return base::Errorf("%s = %d must be at least %d", key, v, min);
  return {};
}

base::Error NonNegatives(std::string_view key, std::span<const double> list) {
  return each(key, list, NonNegative);
}

base::Error Units(std::string_view key, std::span<const double> list) {
  return each(key, list, Unit);
}

base::Error AboveMinusOnes(std::string_view key, std::span<const double> list) {
  return each(key, list, AboveMinusOne);
}

base::Error Withins(std::string_view key, std::span<const double> list, double lo, double hi) {
  return each(key, list, [lo, hi](std::string_view k, double v) { return Within(k, v, lo, hi); });
}

base::Result<std::string> Choice(std::string_view key, std::string_view value, Words allowed) {
  return choose(key, value, toLower, allowed);
}

base::Result<std::string> Choice(std::string_view key, std::string_view value,
                                 std::initializer_list<std::string_view> allowed) {
  return Choice(key, value, Words(allowed.begin(), allowed.size()));
}

base::Result<std::string> ChoiceUpper(std::string_view key, std::string_view value, Words allowed) {
  return choose(key, value, toUpper, allowed);
}

base::Result<std::string> ChoiceUpper(std::string_view key, std::string_view value,
                                      std::initializer_list<std::string_view> allowed) {
  return ChoiceUpper(key, value, Words(allowed.begin(), allowed.size()));
}

base::Error ChoiceError(std::string_view key, std::string_view value, Words allowed) {
  return base::Errorf("%s %q must be %s", key, value, OrList(allowed));
}

base::Error ChoiceError(std::string_view key, std::string_view value,
                        std::initializer_list<std::string_view> allowed) {
  return ChoiceError(key, value, Words(allowed.begin(), allowed.size()));
}

std::string OrList(Words words) { return base::EnglishList(words, "or"); }

std::string OrList(std::initializer_list<std::string_view> words) { return base::EnglishList(words, "or"); }

std::string OrList(const std::vector<std::string>& words) { return base::EnglishList(words, "or"); }

base::Error Hint(const base::Error& err, std::string_view hint) {
  if (!err || hint.empty()) return err;
  return base::Errorf("%w (%s)", err, hint);
}

base::Result<base::Date> ParseDate(std::string_view text) {
  std::string s = base::TrimSpace(text);
  base::Date d;
  if (canonicalDate(s, d)) return d;
  // The same form with slashes; a mix of the two separators is no date.
  if (s.size() == 10 && s[4] == '/' && s[7] == '/') {
    std::string dashed(s);
    dashed[4] = '-';
    dashed[7] = '-';
    if (canonicalDate(dashed, d)) return d;
  }
  return base::Errorf("date %q must be YYYY-MM-DD", text);
}

base::Error MonthEnd(std::string_view key, base::Date date) {
  int last = base::LastDayOfMonth(date.Year(), date.Month());
  if (date.Day() == last) return {};
  base::Result<base::Date> end = base::Date::FromYMD(date.Year(), date.Month(), last);
  return base::Errorf(
      "%s %s is not the last day of its month: a projection is valued at a month-end (%s)", key,
      date.String(), end ? end->String() : std::string());
}

base::Result<bool> ParseYesNo(std::string_view text) {
  // A switch of every record: answered without a copy for ASCII text.
  char buf[8];
  if (std::optional<std::string_view> l = base::LowerASCII(text, buf)) {
    if (*l == "y" || *l == "1" || *l == "yes" || *l == "true") return true;
    if (*l == "n" || *l == "0" || *l == "no" || *l == "false") return false;
  }
  std::string up = base::ToUpper(text);
  if (up == "Y" || up == "1" || up == "YES" || up == "TRUE") return true;
  if (up == "N" || up == "0" || up == "NO" || up == "FALSE") return false;
  return base::Errorf("%q must be Y or N", text);
}

}  // namespace quorvelin::yamlx
