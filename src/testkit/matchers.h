// googletest support for errors as values: a failed check prints the error's
// message rather than "Actual: true".
//
//   EXPECT_THAT(WriteFile(p, "x", 0644), IsOk());            // an Error
//   ASSERT_THAT(r, IsOk());                                 // a Result<T>
//   EXPECT_THAT(err, HasMessage("duplicate file in save: a.csv"));
//   EXPECT_THAT(r, HasMessage(HasSubstr("no such file")));  // any string matcher
//   EXPECT_THAT(err, Not(IsOk()));                          // some error, any text
//
// A failure reads, for example:
//
//   Value of: WriteFile(p, "x", 0644)
//   Expected: is no error
//     Actual: error: open /tmp/x/none/a: no such file or directory
//
// Both matchers take a `base::Error` or anything shaped like a `Result<T>`
// (has_value() and error()). Including this header also makes googletest
// print an Error as "no error" or "error: <message>" and a Result as
// "value: <value>" or the same error form.
#pragma once

#include <gmock/gmock.h>

#include <concepts>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace quorvelin::base {

// Found by googletest through argument-dependent lookup (PrintTo of an
// Error itself is declared with Error).

template <class R>
  requires requires(const R& r) {
    { r.has_value() } -> std::convertible_to<bool>;
    { r.error() } -> std::convertible_to<const Error&>;
  }
void PrintTo(const R& r, std::ostream* os) {
  if constexpr (requires { r.ok(); }) {
    if (r.error()) {
      PrintTo(r.error(), os);
      return;
    }
  }
  if (!r.has_value()) {
    PrintTo(r.error(), os);
  } else if constexpr (std::is_void_v<decltype(r.value())>) {
    *os << "value";
  } else {
    *os << "value: " << ::testing::PrintToString(r.value());
  }
}

}  // namespace quorvelin::base

namespace quorvelin::testkit {

namespace detail {

// The error a checked value holds, or nullptr when it holds none.
template <class T>
const base::Error* errorIn(const T& v) {
  if constexpr (std::is_same_v<T, base::Error>) {
    return v ? &v : nullptr;
  } else if constexpr (requires { v.ok(); }) {
    return v.error() ? &v.error() : nullptr;  // an Outcome: an error even beside a value
  } else {
    return v.has_value() ? nullptr : &v.error();
  }
}

class IsOkMatcher {
 public:
  template <class T>
  bool MatchAndExplain(const T& v, ::testing::MatchResultListener* listener) const {
    const base::Error* err = errorIn(v);
    if (err != nullptr) *listener << "which is an error: " << err->Message();
    return err == nullptr;
  }
  void DescribeTo(std::ostream* os) const { *os << "is no error"; }
  void DescribeNegationTo(std::ostream* os) const { *os << "is an error"; }
};

class HasMessageMatcher {
 public:
  explicit HasMessageMatcher(::testing::Matcher<const std::string&> text) : text_(std::move(text)) {}

  template <class T>
  bool MatchAndExplain(const T& v, ::testing::MatchResultListener* listener) const {
    const base::Error* err = errorIn(v);
    if (err == nullptr) {
      *listener << "which is no error";
      return false;
    }
    const std::string message = err->Message();
    ::testing::StringMatchResultListener inner;
    const bool ok = text_.MatchAndExplain(message, &inner);
    *listener << "whose message is " << ::testing::PrintToString(message);
    if (!inner.str().empty()) *listener << ", " << inner.str();
    return ok;
  }
  void DescribeTo(std::ostream* os) const {
    *os << "is an error whose message ";
    text_.DescribeTo(os);
  }
  void DescribeNegationTo(std::ostream* os) const {
    *os << "is no error, or an error whose message ";
    text_.DescribeNegationTo(os);
  }

 private:
  ::testing::Matcher<const std::string&> text_;
};

}  // namespace detail

// Matches no-error: an Error that is not an error, or a Result that holds a
// value. A failure prints the error's message.
inline ::testing::PolymorphicMatcher<detail::IsOkMatcher> IsOk() {
  return ::testing::MakePolymorphicMatcher(detail::IsOkMatcher());
}

// Matches an error whose whole message equals `text`, or matches a string
// matcher (HasSubstr, StartsWith, MatchesRegex, ...).
template <class M>
::testing::PolymorphicMatcher<detail::HasMessageMatcher> HasMessage(M&& text) {
  return ::testing::MakePolymorphicMatcher(
      detail::HasMessageMatcher(::testing::MatcherCast<const std::string&>(std::forward<M>(text))));
}

}  // namespace quorvelin::testkit
