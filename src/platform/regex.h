// Regular expressions in RE2 syntax, with the matching and replacing rules
// of Go's regexp package (RE2 and Go share the syntax and the leftmost-first
// semantics). Matching is linear in the input: no pattern can blow the stack
// or run for exponential time.
//
//   QV_ASSIGN_OR_RETURN(Regex re, Regex::Compile(R"((?m)^format_version[ \t]*:[ \t]*([^\s#]*))"));
//   if (auto m = re.FindSubmatch(text); !m.empty()) use(m[1]);
//   std::string out = Regex::MustCompile(R"((\w+)@)").ReplaceAll(text, "${1} at ");
//
// A Regex is cheap to copy and may be used by many threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace re2 {
class RE2;
}

namespace quorvelin::platform {

class Regex {
 public:
  // A compile failure is worded as Go's: "error parsing regexp: missing
  // closing ): `(abc`".
  static base::Result<Regex> Compile(std::string_view pattern);
  // For the program's own fixed patterns: a pattern that does not compile is
  // a broken invariant (throws base::InternalError).
  static Regex MustCompile(std::string_view pattern);

  // The pattern text.
  const std::string& String() const;
  // The number of capturing groups.
  int NumSubexp() const;

  // Whether the pattern matches anywhere in `s`.
  bool Match(std::string_view s) const;
  // Whether the pattern matches all of `s`.
  bool FullMatch(std::string_view s) const;

  // The leftmost match and its groups (views into `s`): element 0 is the
  // whole match, element i group i; a group that took no part has a null
  // data(). Empty when there is no match.
  std::vector<std::string_view> FindSubmatch(std::string_view s) const;

  // The [begin, end) byte offsets of successive non-overlapping matches, at
  // most `n` of them (all when n < 0). An empty match right after a previous
  // match is not reported.
  std::vector<std::pair<size_t, size_t>> FindAllIndex(std::string_view s, int n = -1) const;

  // Every match replaced by `repl`, in which $1, ${1}, $name and ${name}
  // stand for a group ("" when it took no part or does not exist) and $$ for
  // "$". A name is the longest run of letters, digits and "_": "$1x" is the
  // group named "1x"; write "${1}x".
  std::string ReplaceAll(std::string_view src, std::string_view repl) const;
  // Every match replaced by what `fn` returns for its text (no $ expansion).
  std::string ReplaceAllFunc(std::string_view src,
                             const std::function<std::string(std::string_view)>& fn) const;

 private:
  explicit Regex(std::shared_ptr<const re2::RE2> re) : re_(std::move(re)) {}
  std::shared_ptr<const re2::RE2> re_;
};

}  // namespace quorvelin::platform
