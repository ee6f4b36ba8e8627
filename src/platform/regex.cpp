#include "platform/regex.h"

#include <re2/re2.h>
#include <utf8proc.h>

#include "base/format.h"

namespace quorvelin::platform {
namespace {

// Go's regexp/syntax names for RE2's error codes (Go's parser is RE2's).
const char* goErrorText(RE2::ErrorCode code) {
  switch (code) {
    case RE2::ErrorBadEscape: return "invalid escape sequence";
    case RE2::ErrorBadCharClass: return "invalid character class";
    case RE2::ErrorBadCharRange: return "invalid character class range";
    case RE2::ErrorMissingBracket: return "missing closing ]";
    case RE2::ErrorMissingParen: return "missing closing )";
    case RE2::ErrorUnexpectedParen: return "unexpected )";
    case RE2::ErrorTrailingBackslash: return "trailing backslash at end of expression";
    case RE2::ErrorRepeatArgument: return "missing argument to repetition operator";
    case RE2::ErrorRepeatSize: return "invalid repeat count";
    case RE2::ErrorRepeatOp: return "invalid nested repetition operator";
    case RE2::ErrorBadPerlOp: return "invalid or unsupported Perl syntax";
    case RE2::ErrorBadUTF8: return "invalid UTF-8";
    case RE2::ErrorBadNamedCapture: return "invalid named capture";
    case RE2::ErrorPatternTooLarge: return "expression too large";
    default: return nullptr;
  }
}

// The byte length of the UTF-8 sequence at s[pos] (1 for a byte that starts
// none), 0 at the end: how far Go steps past an empty match.
size_t runeWidth(std::string_view s, size_t pos) {
  if (pos >= s.size()) return 0;
  utf8proc_int32_t r;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                            static_cast<utf8proc_ssize_t>(s.size() - pos), &r);
  return n > 0 ? static_cast<size_t>(n) : 1;
}

// The leftmost match at or after `pos` (the text before it still counts for
// ^ and \b), with `ngroups` groups after the whole match.
bool matchAt(const RE2& re, std::string_view s, size_t pos, re2::StringPiece* m, int nm) {
  return re.Match(re2::StringPiece(s.data(), s.size()), pos, s.size(), RE2::UNANCHORED, m, nm);
}

size_t offsetIn(std::string_view s, const re2::StringPiece& p) {
  return static_cast<size_t>(p.data() - s.data());
}

// Go's replaceAll loop: `emit(matches)` appends the replacement of one match.
template <class Emit>
std::string replaceAll(const RE2& re, std::string_view src, int nm, Emit&& emit) {
  std::string out;
  std::vector<re2::StringPiece> m(static_cast<size_t>(nm));
  size_t lastMatchEnd = 0;
  size_t searchPos = 0;
  while (searchPos <= src.size()) {
    if (!matchAt(re, src, searchPos, m.data(), nm)) break;
    const size_t a0 = offsetIn(src, m[0]);
    const size_t a1 = a0 + m[0].size();
    out.append(src.substr(lastMatchEnd, a0 - lastMatchEnd));
    // No replacement for an empty match right after another match, or
    // patterns that match both ways would replace twice.
    if (a1 > lastMatchEnd || a0 == 0) emit(out, m);
    lastMatchEnd = a1;
    const size_t width = runeWidth(src, searchPos);
    if (searchPos + width > a1) {
      searchPos += width;
    } else if (searchPos + 1 > a1) {
      searchPos++;
    } else {
      searchPos = a1;
    }
  }
  out.append(src.substr(std::min(lastMatchEnd, src.size())));
  return out;
}

bool isNameRune(utf8proc_int32_t r) {
  if (r == '_') return true;
  switch (utf8proc_category(r)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND: return true;
    default: return false;
  }
}

// Go's Regexp.expand of a replacement template for one match.
void expand(const RE2& re, std::string& out, std::string_view tmpl, const re2::StringPiece* m,
            int nm) {
  while (!tmpl.empty()) {
    size_t dollar = tmpl.find('$');
    if (dollar == std::string_view::npos) break;
    out.append(tmpl.substr(0, dollar));
    tmpl.remove_prefix(dollar + 1);
    if (!tmpl.empty() && tmpl[0] == '$') {
      out += '$';
      tmpl.remove_prefix(1);
      continue;
    }
    // extract: a name, braced or not.
    std::string_view str = tmpl;
    bool brace = false;
    if (!str.empty() && str[0] == '{') {
      brace = true;
      str.remove_prefix(1);
    }
    size_t i = 0;
    while (i < str.size()) {
      utf8proc_int32_t r = -1;
      auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(str.data() + i),
                                static_cast<utf8proc_ssize_t>(str.size() - i), &r);
      if (n <= 0 || !isNameRune(r)) break;
      i += static_cast<size_t>(n);
    }
    if (i == 0 || (brace && (i >= str.size() || str[i] != '}'))) {
      out += '$';  // malformed: the "$" is plain text
      continue;
    }
    std::string_view name = str.substr(0, i);
    tmpl = str.substr(brace ? i + 1 : i);
    long num = 0;
    for (char c : name) {
      if (c < '0' || c > '9' || num >= 100000000) {
        num = -1;
        break;
      }
      num = num * 10 + (c - '0');
    }
    if (name.size() > 1 && name[0] == '0') num = -1;
    if (num < 0) {
      const auto& names = re.NamedCapturingGroups();
      auto it = names.find(std::string(name));
      if (it == names.end()) continue;
      num = it->second;
    }
    if (num < nm && m[num].data() != nullptr) out.append(m[num].data(), m[num].size());
  }
  out.append(tmpl);
}

}  // namespace

base::Result<Regex> Regex::Compile(std::string_view pattern) {
  RE2::Options opts;
  opts.set_log_errors(false);
  auto re = std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), opts);
  if (!re->ok()) {
    const char* text = goErrorText(re->error_code());
    if (text == nullptr) return base::Errorf("error parsing regexp: %s", re->error());
    return base::Errorf("error parsing regexp: %s: `%s`", text, re->error_arg());
  }
  return Regex(std::move(re));
}

Regex Regex::MustCompile(std::string_view pattern) {
  auto re = Compile(pattern);
  if (!re) throw base::InternalError("regexp: Compile(" + std::string(pattern) + "): " +
                                    re.error().Message());
  return std::move(*re);
}

const std::string& Regex::String() const { return re_->pattern(); }

int Regex::NumSubexp() const { return re_->NumberOfCapturingGroups(); }

bool Regex::Match(std::string_view s) const {
  return RE2::PartialMatch(re2::StringPiece(s.data(), s.size()), *re_);
}

bool Regex::FullMatch(std::string_view s) const {
  return RE2::FullMatch(re2::StringPiece(s.data(), s.size()), *re_);
}

std::vector<std::string_view> Regex::FindSubmatch(std::string_view s) const {
  const int nm = NumSubexp() + 1;
  std::vector<re2::StringPiece> m(static_cast<size_t>(nm));
  if (!matchAt(*re_, s, 0, m.data(), nm)) return {};
  std::vector<std::string_view> out;
  out.reserve(m.size());
  for (const auto& p : m) out.emplace_back(p.data(), p.size());
  return out;
}

std::vector<std::pair<size_t, size_t>> Regex::FindAllIndex(std::string_view s, int n) const {
  std::vector<std::pair<size_t, size_t>> out;
  re2::StringPiece m;
  size_t pos = 0;
  size_t prevMatchEnd = std::string_view::npos;
  while ((n < 0 || out.size() < static_cast<size_t>(n)) && pos <= s.size()) {
    if (!matchAt(*re_, s, pos, &m, 1)) break;
    const size_t b = offsetIn(s, m);
    const size_t e = b + m.size();
    bool accept = true;
    if (e == pos) {
      // An empty match: never right after a previous match; step one rune.
      if (b == prevMatchEnd) accept = false;
      const size_t width = runeWidth(s, pos);
      pos = width > 0 ? pos + width : s.size() + 1;
    } else {
      pos = e;
    }
    prevMatchEnd = e;
    if (accept) out.emplace_back(b, e);
  }
  return out;
}

std::string Regex::ReplaceAll(std::string_view src, std::string_view repl) const {
  const RE2& re = *re_;
  const bool hasDollar = repl.find('$') != std::string_view::npos;
  const int nm = hasDollar ? NumSubexp() + 1 : 1;
  return replaceAll(re, src, nm, [&](std::string& out, const std::vector<re2::StringPiece>& m) {
    if (hasDollar) {
      expand(re, out, repl, m.data(), nm);
    } else {
      out.append(repl);
    }
  });
}

std::string Regex::ReplaceAllFunc(std::string_view src,
                                  const std::function<std::string(std::string_view)>& fn) const {
  return replaceAll(*re_, src, 1, [&](std::string& out, const std::vector<re2::StringPiece>& m) {
    out.append(fn(std::string_view(m[0].data(), m[0].size())));
  });
}

}  // namespace quorvelin::platform
