#include "platform/unicode.h"

#include <utf8proc.h>

#include <cstdlib>
#include <new>

namespace quorvelin::platform {
namespace {

utf8proc_category_t categoryOf(char32_t r) {
  if (r > 0x10FFFF) return UTF8PROC_CATEGORY_CN;
  return utf8proc_category(static_cast<utf8proc_int32_t>(r));
}

// Applies utf8proc_map with `options` to each run of valid UTF-8 in `s`;
// bytes that do not decode are copied as they are. ASCII-only runs that the
// transform leaves alone may skip it through `asciiUnchanged`.
std::string mapRuns(std::string_view s, utf8proc_option_t options, bool asciiUnchanged) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  size_t i = 0;
  while (i < s.size()) {
    // The longest valid run from i.
    size_t j = i;
    bool ascii = true;
    while (j < s.size()) {
      utf8proc_int32_t r;
      auto n = utf8proc_iterate(p + j, static_cast<utf8proc_ssize_t>(s.size() - j), &r);
      if (n <= 0) break;
      if (r >= 0x80) ascii = false;
      j += static_cast<size_t>(n);
    }
    if (j > i) {
      if (ascii && asciiUnchanged) {
        out.append(s.substr(i, j - i));
      } else {
        utf8proc_uint8_t* mapped = nullptr;
        auto n = utf8proc_map(p + i, static_cast<utf8proc_ssize_t>(j - i), &mapped, options);
        if (n < 0) {
          std::free(mapped);
          if (n == UTF8PROC_ERROR_NOMEM) throw std::bad_alloc();
          out.append(s.substr(i, j - i));  // cannot happen for valid input
        } else {
          out.append(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
          std::free(mapped);
        }
      }
      i = j;
    }
    if (i < s.size() && j == i) {
      out += s[i];  // a byte that starts no valid encoding
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string_view Category(char32_t r) {
  if (r > 0x10FFFF) return "Cn";
  return utf8proc_category_string(static_cast<utf8proc_int32_t>(r));
}

bool IsLetter(char32_t r) {
  switch (categoryOf(r)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return true;
    default: return false;
  }
}

bool IsDigit(char32_t r) { return categoryOf(r) == UTF8PROC_CATEGORY_ND; }

bool IsNumber(char32_t r) {
  auto c = categoryOf(r);
  return c == UTF8PROC_CATEGORY_ND || c == UTF8PROC_CATEGORY_NL || c == UTF8PROC_CATEGORY_NO;
}

bool IsPunct(char32_t r) {
  switch (categoryOf(r)) {
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO: return true;
    default: return false;
  }
}

bool IsUpper(char32_t r) { return categoryOf(r) == UTF8PROC_CATEGORY_LU; }

bool IsLower(char32_t r) { return categoryOf(r) == UTF8PROC_CATEGORY_LL; }

std::string NormalizeNFC(std::string_view s) {
  return mapRuns(s, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE), true);
}

std::string CaseFold(std::string_view s) {
  // Folding alone: the text's normalisation form is left as it was.
  return mapRuns(s, static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD), false);
}

}  // namespace quorvelin::platform
