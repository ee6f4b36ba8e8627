#include "base/strings.h"

#include <utf8proc.h>

#include "base/error.h"

namespace quorvelin::base {
namespace {

// Go's caseless comparison maps each rune into its simple-fold orbit; the
// orbit's representative is the lower case of the upper case, except for the
// dotted capital I and the dotless small i, which fold to nothing else.
char32_t foldRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r;
  if (r == 0x130 || r == 0x131) return r;
  return static_cast<char32_t>(utf8proc_tolower(utf8proc_toupper(static_cast<utf8proc_int32_t>(r))));
}

template <class F>
std::string mapRunes(std::string_view s, F&& f) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(f(c));
      ++i;
      continue;
    }
    auto [r, n] = DecodeRune(s.substr(i));
    AppendRune(out, f(r));
    i += static_cast<size_t>(n);
  }
  return out;
}

// Whether r is one of the runes of cutset (an invalid byte in either reads as RuneError).
bool inCutset(std::string_view cutset, char32_t r) {
  for (size_t i = 0; i < cutset.size();) {
    auto [c, n] = DecodeRune(cutset.substr(i));
    if (c == r) return true;
    i += static_cast<size_t>(n);
  }
  return false;
}

std::string_view trimLeftView(std::string_view s, std::string_view cutset) {
  while (!s.empty()) {
    auto [r, n] = DecodeRune(s);
    if (!inCutset(cutset, r)) break;
    s.remove_prefix(static_cast<size_t>(n));
  }
  return s;
}

std::string_view trimRightView(std::string_view s, std::string_view cutset) {
  while (!s.empty()) {
    auto [r, n] = DecodeLastRune(s);
    if (!inCutset(cutset, r)) break;
    s.remove_suffix(static_cast<size_t>(n));
  }
  return s;
}

std::vector<std::string> genSplit(std::string_view s, std::string_view sep, int64_t n) {
  if (n == 0) return {};
  std::vector<std::string> out;
  if (sep.empty()) {
    const int64_t l = RuneCount(s);
    if (n < 0 || n > l) n = l;
    out.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i + 1 < n; ++i) {
      auto [r, size] = DecodeRune(s);
      out.emplace_back(s.substr(0, static_cast<size_t>(size)));
      s.remove_prefix(static_cast<size_t>(size));
    }
    if (n > 0) out.emplace_back(s);
    return out;
  }
  if (n < 0) n = Count(s, sep) + 1;
  if (n > static_cast<int64_t>(s.size()) + 1) n = static_cast<int64_t>(s.size()) + 1;
  out.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i + 1 < n; ++i) {
    const size_t m = s.find(sep);
    if (m == std::string_view::npos) break;
    out.emplace_back(s.substr(0, m));
    s.remove_prefix(m + sep.size());
  }
  out.emplace_back(s);
  return out;
}

}  // namespace

bool IsSpace(char32_t r) {
  if (r <= 0xFF) {
    switch (r) {
      case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
        return true;
      default:
        return false;
    }
  }
  return r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F ||
         r == 0x205F || r == 0x3000;
}

std::pair<char32_t, int> DecodeRune(std::string_view s) {
  if (s.empty()) return {RuneError, 0};
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c0 = b(0);
  if (c0 < 0x80) return {c0, 1};
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return {RuneError, 1};
    return {static_cast<char32_t>((c0 & 0x1F) << 6 | (b(1) & 0x3F)), 2};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    // The second byte's range excludes overlong forms (E0) and surrogates (ED).
    const unsigned char lo = c0 == 0xE0 ? 0xA0 : 0x80, hi = c0 == 0xED ? 0x9F : 0xBF;
    if (s.size() < 2 || b(1) < lo || b(1) > hi || !cont(2)) return {RuneError, 1};
    return {static_cast<char32_t>((c0 & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F)), 3};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    const unsigned char lo = c0 == 0xF0 ? 0x90 : 0x80, hi = c0 == 0xF4 ? 0x8F : 0xBF;
    if (s.size() < 2 || b(1) < lo || b(1) > hi || !cont(2) || !cont(3)) return {RuneError, 1};
    return {static_cast<char32_t>((c0 & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F)),
            4};
  }
  return {RuneError, 1};
}

std::pair<char32_t, int> DecodeLastRune(std::string_view s) {
  if (s.empty()) return {RuneError, 0};
  const size_t end = s.size();
  if (static_cast<unsigned char>(s[end - 1]) < 0x80) return {static_cast<unsigned char>(s[end - 1]), 1};
  // Back up over at most three continuation bytes to a possible start byte.
  size_t start = end - 1;
  const size_t lim = end >= 4 ? end - 4 : 0;
  while (start > lim && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  auto [r, n] = DecodeRune(s.substr(start));
  if (start + static_cast<size_t>(n) != end) return {RuneError, 1};
  return {r, n};
}

void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out += static_cast<char>(r);
    return;
  }
  if (!ValidRune(r)) r = RuneError;
  if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

bool HasControl(std::string_view s) {
  while (!s.empty()) {
    auto [r, size] = DecodeRune(s);
    if (r <= 0x1F || (r >= 0x7F && r <= 0x9F)) return true;
    s.remove_prefix(static_cast<size_t>(size > 0 ? size : 1));
  }
  return false;
}

bool ValidUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    auto [r, n] = DecodeRune(s.substr(i));
    if (r == RuneError && n == 1) return false;
    i += static_cast<size_t>(n);
  }
  return true;
}

int64_t RuneCount(std::string_view s) {
  int64_t count = 0;
  for (size_t i = 0; i < s.size(); ++count) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      i += static_cast<size_t>(DecodeRune(s.substr(i)).second);
    }
  }
  return count;
}

std::string TrimSpace(std::string_view s) {
  while (!s.empty()) {
    auto [r, n] = DecodeRune(s);
    if (!IsSpace(r)) break;
    s.remove_prefix(static_cast<size_t>(n));
  }
  while (!s.empty()) {
    auto [r, n] = DecodeLastRune(s);
    if (!IsSpace(r)) break;
    s.remove_suffix(static_cast<size_t>(n));
  }
  return std::string(s);
}

std::optional<std::string_view> LowerASCII(std::string_view s, std::span<char> buf) {
  if (s.size() > buf.size()) return std::nullopt;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
  return std::string_view(buf.data(), s.size());
}

std::string ToLower(std::string_view s) {
  return mapRunes(s, [](char32_t r) -> char32_t {
    if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
  });
}

std::string ToUpper(std::string_view s) {
  return mapRunes(s, [](char32_t r) -> char32_t {
    if (r < 0x80) return (r >= 'a' && r <= 'z') ? r - ('a' - 'A') : r;
    if (r == 0xDF) return r;  // utf8proc maps sharp s to U+1E9E; Unicode's simple mapping keeps it
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r)));
  });
}

bool EqualFold(std::string_view s, std::string_view t) {
  while (!s.empty() && !t.empty()) {
    auto [sr, sn] = DecodeRune(s);
    auto [tr, tn] = DecodeRune(t);
    s.remove_prefix(static_cast<size_t>(sn));
    t.remove_prefix(static_cast<size_t>(tn));
    if (sr != tr && foldRune(sr) != foldRune(tr)) return false;
  }
  return s.empty() && t.empty();
}

std::vector<std::string> Fields(std::string_view s) {
  std::vector<std::string> out;
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    auto [r, n] = DecodeRune(s.substr(i));
    if (IsSpace(r)) {
      if (start != std::string_view::npos) out.emplace_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += static_cast<size_t>(n);
  }
  if (start != std::string_view::npos) out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) { return genSplit(s, sep, -1); }

std::vector<std::string> Strings(std::initializer_list<std::string_view> words) { return {words.begin(), words.end()}; }

std::vector<std::string> SplitN(std::string_view s, std::string_view sep, int n) { return genSplit(s, sep, n); }

std::string Join(const std::vector<std::string>& elems, std::string_view sep) {
  std::string out;
  if (elems.empty()) return out;
  size_t size = sep.size() * (elems.size() - 1);
  for (const auto& e : elems) size += e.size();
  out.reserve(size);
  for (size_t i = 0; i < elems.size(); ++i) {
    if (i > 0) out += sep;
    out += elems[i];
  }
  return out;
}

namespace {

template <class S>
std::string englishListOf(std::span<const S> words, std::string_view conjunction) {
  std::string out;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      if (i + 1 == words.size()) {
        out += ' ';
        out += conjunction;
        out += ' ';
      } else {
        out += ", ";
      }
    }
    out += words[i];
  }
  return out;
}

}  // namespace

std::string EnglishList(std::span<const std::string_view> words, std::string_view conjunction) {
  return englishListOf(words, conjunction);
}

std::string EnglishList(std::span<const std::string> words, std::string_view conjunction) {
  return englishListOf(words, conjunction);
}

std::string EnglishList(std::initializer_list<std::string_view> words, std::string_view conjunction) {
  return englishListOf(std::span<const std::string_view>(words.begin(), words.size()), conjunction);
}

bool HasPrefix(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }
bool HasSuffix(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

std::string TrimPrefix(std::string_view s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.remove_prefix(prefix.size());
  return std::string(s);
}

std::string TrimSuffix(std::string_view s, std::string_view suffix) {
  if (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return std::string(s);
}

std::string Trim(std::string_view s, std::string_view cutset) {
  if (s.empty() || cutset.empty()) return std::string(s);
  return std::string(trimRightView(trimLeftView(s, cutset), cutset));
}

std::string TrimLeft(std::string_view s, std::string_view cutset) {
  if (s.empty() || cutset.empty()) return std::string(s);
  return std::string(trimLeftView(s, cutset));
}

std::string TrimRight(std::string_view s, std::string_view cutset) {
  if (s.empty() || cutset.empty()) return std::string(s);
  return std::string(trimRightView(s, cutset));
}

bool Contains(std::string_view s, std::string_view substr) { return s.find(substr) != std::string_view::npos; }

int64_t Count(std::string_view s, std::string_view sep) {
  if (sep.empty()) return RuneCount(s) + 1;
  int64_t n = 0;
  for (size_t i = s.find(sep); i != std::string_view::npos; i = s.find(sep, i + sep.size())) ++n;
  return n;
}

std::string Replace(std::string_view s, std::string_view old, std::string_view with, int n) {
  if (old == with || n == 0) return std::string(s);
  const int64_t m = Count(s, old);
  if (m == 0) return std::string(s);
  const int64_t count = (n < 0 || m < n) ? m : n;
  std::string out;
  out.reserve(s.size() + static_cast<size_t>(count) * with.size());
  size_t start = 0;
  for (int64_t i = 0; i < count; ++i) {
    size_t j = start;
    if (old.empty()) {
      if (i > 0) j += static_cast<size_t>(DecodeRune(s.substr(start)).second);
    } else {
      j = s.find(old, start);
    }
    out.append(s.substr(start, j - start));
    out.append(with);
    start = j + old.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view old, std::string_view with) {
  return Replace(s, old, with, -1);
}

std::string Repeat(std::string_view s, int64_t count) {
  if (count < 0) throw InternalError("strings: negative Repeat count");
  if (count > 0 && s.size() > std::string().max_size() / static_cast<uint64_t>(count)) {
    throw InternalError("strings: Repeat output length overflow");
  }
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) out.append(s);
  return out;
}

size_t LineBreakAt(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  switch (s[i]) {
    case '\n': return 1;
    case '\r': return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    case '\xC2': return s.substr(i, 2) == "\xC2\x85" ? 2 : 0;
    case '\xE2': return s.substr(i, 3) == "\xE2\x80\xA8" || s.substr(i, 3) == "\xE2\x80\xA9" ? 3 : 0;
    default: return 0;
  }
}

size_t LineStart(std::string_view s, size_t i) {
  i = std::min(i, s.size());
  while (i > 0) {
    const char c = s[i - 1];
    if (c == '\n' || (c == '\r' && (i == s.size() || s[i] != '\n'))) return i;
    if (i >= 2 && s.substr(i - 2, 2) == "\xC2\x85") return i;
    if (i >= 3 && (s.substr(i - 3, 3) == "\xE2\x80\xA8" || s.substr(i - 3, 3) == "\xE2\x80\xA9")) return i;
    --i;
  }
  return 0;
}

bool HasLineBreak(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (LineBreakAt(s, i) != 0) return true;
  return false;
}

std::vector<std::string_view> SplitLines(std::string_view s) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = LineBreakAt(s, i);
    if (n == 0) {
      ++i;
      continue;
    }
    lines.push_back(s.substr(start, i - start));
    i += n;
    start = i;
  }
  lines.push_back(s.substr(start));
  return lines;
}

std::string ReplaceWholeWords(std::string_view s, std::initializer_list<std::string_view> words,
                              std::string_view with) {
  auto wordByte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsASCIIDigit(c) || c == '_';
  };
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (!wordByte(s[i])) {
      out += s[i++];
      continue;
    }
    size_t end = i;
    while (end < s.size() && wordByte(s[end])) ++end;
    const std::string_view word = s.substr(i, end - i);
    bool listed = false;
    for (std::string_view w : words) listed = listed || w == word;
    out += listed ? with : word;
    i = end;
  }
  return out;
}

}  // namespace quorvelin::base
