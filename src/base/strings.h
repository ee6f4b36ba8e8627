// Text helpers with the semantics of Go's strings, unicode and unicode/utf8
// packages. Texts are UTF-8 byte strings; a byte that does not start a valid
// encoding reads as U+FFFD (RuneError) of width 1, as in Go.
//
//   TrimSpace("\u00a0 x \n")             // "x"
//   Fields(" a  b\tc ")                  // {"a", "b", "c"}
//   Split("a,b,", ",")                   // {"a", "b", ""}
//   SplitN("a=b=c", "=", 2)              // {"a", "b=c"}
//   EqualFold("Straße", "STRASSE")       // false: simple folding only
//   EqualFold("Kelvin", "\u212aelvin")   // true
//   auto [r, size] = DecodeRune("\xe2\x82\xac");   // U+20AC, 3
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvelin::base {

inline constexpr char32_t RuneError = 0xFFFD;
inline constexpr char32_t MaxRune = 0x10FFFF;

// Go's unicode.IsSpace: '\t' '\n' '\v' '\f' '\r' ' ' U+0085 U+00A0 and the
// other Unicode White_Space characters.
bool IsSpace(char32_t r);

// The first rune of s and its width in bytes: (RuneError, 0) for an empty
// text, (RuneError, 1) for an invalid encoding.
std::pair<char32_t, int> DecodeRune(std::string_view s);
// The last rune of s and its width, with the same rules.
std::pair<char32_t, int> DecodeLastRune(std::string_view s);
// Whether r is a Unicode scalar value: at most MaxRune and no surrogate.
constexpr bool ValidRune(char32_t r) { return r <= MaxRune && !(r >= 0xD800 && r <= 0xDFFF); }
// Appends the UTF-8 encoding of r; a surrogate or a value above MaxRune is
// written as RuneError.
void AppendRune(std::string& out, char32_t r);
bool ValidUTF8(std::string_view s);
// Whether the text holds a C0 or C1 control character (U+0000 to U+001F,
// U+007F to U+009F: a line break, a tab).
bool HasControl(std::string_view s);
// The number of runes, each invalid byte counting as one.
int64_t RuneCount(std::string_view s);

std::string TrimSpace(std::string_view s);

// The six ASCII white-space bytes of C's isspace ('\t' '\n' '\v' '\f' '\r'
// ' '), for texts whose syntax is ASCII (YAML indentation, numbers, keys).
constexpr bool IsASCIISpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
constexpr bool IsASCIIDigit(char c) { return c >= '0' && c <= '9'; }
// Lower snake case, the form of attribute and field names: a letter a to z,
// then letters a to z, digits and "_" (the pattern ^[a-z][a-z0-9_]*$).
constexpr bool IsLowerSnakeCase(std::string_view s) {
  if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || IsASCIIDigit(c) || c == '_')) return false;
  return true;
}
// s without leading and trailing IsASCIISpace bytes.
constexpr std::string_view TrimASCIISpace(std::string_view s) {
  while (!s.empty() && IsASCIISpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsASCIISpace(s.back())) s.remove_suffix(1);
  return s;
}
// s lower-cased into buf, for a parser of a few fixed words that would
// otherwise allocate a copy per call; nullopt when s holds a byte outside
// ASCII or is longer than buf (the caller then takes its Unicode path, whose
// answer is the same for ASCII texts: ToLower and TrimSpace change only
// ASCII letters and ASCII space there).
std::optional<std::string_view> LowerASCII(std::string_view s, std::span<char> buf);
// Unicode simple case mapping, rune by rune; invalid bytes become U+FFFD.
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
// Equality under Unicode simple case folding.
bool EqualFold(std::string_view s, std::string_view t);

// The texts between runs of white space (IsSpace); none for a blank text.
std::vector<std::string> Fields(std::string_view s);
// The texts between the separators; an empty sep splits after each rune.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
// At most n parts, the last one unsplit; n < 0 means all, n == 0 none.
std::vector<std::string> SplitN(std::string_view s, std::string_view sep, int n);
std::string Join(const std::vector<std::string>& elems, std::string_view sep);
// Words as an English list with `conjunction` before the last one and
// commas between the others: "", "a", "a and b", "a, b and c".
std::string EnglishList(std::span<const std::string_view> words, std::string_view conjunction);
std::string EnglishList(std::span<const std::string> words, std::string_view conjunction);
std::string EnglishList(std::initializer_list<std::string_view> words, std::string_view conjunction);
// The words as a list of strings. A fixed list written as string_views
// compiles to a table rather than one string construction per word, which
// matters in files that hold many such lists.
std::vector<std::string> Strings(std::initializer_list<std::string_view> words);

bool HasPrefix(std::string_view s, std::string_view prefix);
bool HasSuffix(std::string_view s, std::string_view suffix);
std::string TrimPrefix(std::string_view s, std::string_view prefix);
std::string TrimSuffix(std::string_view s, std::string_view suffix);

// Remove the leading and/or trailing runes contained in cutset.
std::string Trim(std::string_view s, std::string_view cutset);
std::string TrimLeft(std::string_view s, std::string_view cutset);
std::string TrimRight(std::string_view s, std::string_view cutset);

bool Contains(std::string_view s, std::string_view substr);
// The number of non-overlapping instances of sep; RuneCount(s)+1 for an empty sep.
int64_t Count(std::string_view s, std::string_view sep);

// s with the first n non-overlapping instances of old replaced (all when
// n < 0). An empty old matches at the start and after each rune.
std::string Replace(std::string_view s, std::string_view old, std::string_view with, int n);
std::string ReplaceAll(std::string_view s, std::string_view old, std::string_view with);
// s with every whole word that is one of `words` replaced by `with`. A word
// is a run of ASCII letters, digits and "_" (a regular expression's \b), so
// "universal_life" inside "indexed_universal_life" is no whole word.
std::string ReplaceWholeWords(std::string_view s, std::initializer_list<std::string_view> words,
                              std::string_view with);

// Line breaks as a YAML reader counts lines: "\r\n", "\n", a lone "\r",
// U+0085 (NEL), U+2028 and U+2029 each end a line. One definition for every
// tool that numbers or cuts lines, so that its lines are the parser's lines.
//
//   SplitLines("a\r\nb\rc\n")          // {"a", "b", "c", ""}
//   LineBreakAt("a\r\nb", 1)             // 2
//
// The length in bytes of the line break that begins at s[i]; 0 when none
// does (also for i past the end).
size_t LineBreakAt(std::string_view s, size_t i);
// The start of the line that holds s[i]: just after the last line break
// that ends at or before i (0 when none does).
size_t LineStart(std::string_view s, size_t i);
// Whether s holds any line break.
bool HasLineBreak(std::string_view s);
// The lines of s without their breaks. A text that ends with a line break
// has a last, empty line; an empty text is one empty line.
std::vector<std::string_view> SplitLines(std::string_view s);

// count copies of s; a negative count is a broken invariant (InternalError).
std::string Repeat(std::string_view s, int64_t count);

}  // namespace quorvelin::base
