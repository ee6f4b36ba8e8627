#include "layout/date_format.h"

#include "base/format.h"

namespace quorvelin::layout {

base::Result<std::string> datePattern(std::string_view format) {
  struct token {
    std::string_view from, to;
  };
  static constexpr token tokens[] = {{"YYYY", "2006"}, {"YY", "06"}, {"MM", "01"}, {"DD", "02"}};
  std::string p;
  for (size_t i = 0; i < format.size();) {
    bool replaced = false;
    for (const token& t : tokens) {
      if (format.substr(i).starts_with(t.from)) {
        p += t.to;
        i += t.from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) p += format[i++];
  }
  // Letters left over are reported before missing parts: D/M/YYYY is a
  // format written with other tokens, not one lacking its day and month.
  for (char c : p) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      return base::Errorf("date_format %q: only YYYY, YY, MM, DD and separators are allowed", format);
    }
  }
  if (p.find("01") == std::string::npos || p.find("02") == std::string::npos ||
      p.find("06") == std::string::npos) {
    return base::Errorf("date_format %q needs YYYY (or YY), MM and DD", format);
  }
  return p;
}

std::string FormatDate(base::Date d, std::string_view pattern) {
  auto digits = [](int v, size_t width) {
    std::string t = std::to_string(v);
    if (t.size() < width) t.insert(0, width - t.size(), '0');
    return t;
  };
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    const std::string_view rest = pattern.substr(i);
    if (rest.starts_with("2006")) {
      out += digits(d.Year(), 4);
      i += 4;
    } else if (rest.starts_with("06")) {
      out += digits(d.Year() % 100, 2);
      i += 2;
    } else if (rest.starts_with("01")) {
      out += digits(d.Month(), 2);
      i += 2;
    } else if (rest.starts_with("02")) {
      out += digits(d.Day(), 2);
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace quorvelin::layout
