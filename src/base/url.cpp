#include "base/url.h"

#include "base/format.h"

namespace quorvelin::base::url {
namespace {

enum class mode { pathSegment, queryComponent };

bool shouldEscape(unsigned char c, mode m) {
  if (('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z') || ('0' <= c && c <= '9')) return false;
  switch (c) {
    case '-': case '_': case '.': case '~':
      return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?': case '@':
      if (m == mode::pathSegment) return c == '/' || c == ';' || c == ',' || c == '?';
      return true;
    default:
      return true;
  }
}

bool ishex(char c) { return ('0' <= c && c <= '9') || ('a' <= c && c <= 'f') || ('A' <= c && c <= 'F'); }

unsigned char unhex(char c) {
  if ('0' <= c && c <= '9') return static_cast<unsigned char>(c - '0');
  if ('a' <= c && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  return static_cast<unsigned char>(c - 'A' + 10);
}

std::string escape(std::string_view s, mode m) {
  static constexpr char upperhex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ' && m == mode::queryComponent) {
      out += '+';
    } else if (shouldEscape(c, m)) {
      out += '%';
      out += upperhex[c >> 4];
      out += upperhex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

Result<std::string> unescape(std::string_view s, mode m) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    switch (s[i]) {
      case '%':
        if (i + 2 >= s.size() || !ishex(s[i + 1]) || !ishex(s[i + 2])) {
          return MakeError<EscapeError>(std::string(s.substr(i, 3)));
        }
        out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
        i += 2;
        break;
      case '+':
        out += m == mode::queryComponent ? ' ' : '+';
        break;
      default:
        out += s[i];
    }
  }
  return out;
}

}  // namespace

std::string EscapeError::Message() const { return Sprintf("invalid URL escape %q", Text); }

std::string QueryEscape(std::string_view s) { return escape(s, mode::queryComponent); }
std::string PathEscape(std::string_view s) { return escape(s, mode::pathSegment); }
Result<std::string> QueryUnescape(std::string_view s) { return unescape(s, mode::queryComponent); }
Result<std::string> PathUnescape(std::string_view s) { return unescape(s, mode::pathSegment); }

}  // namespace quorvelin::base::url
