// Errors as values.
//
// An `Error` is a cheap handle (a shared pointer to an immutable node). The
// default-constructed `Error` is "no error", so a function with no result
// returns `Error` and its caller writes
//
//   if (Error err = WriteFileAtomic(path, data, 0644)) return err;
//
// Wrapping puts a subject in front of a cause and keeps the cause reachable:
//
//   Error err = Errorf("%s: %w", path, cause);   // see format.h
//   Is(err, ErrNotFinite);                       // identity through the chain
//   if (const FileError* fe = As<FileError>(err)) ...  // by type
//
// Never rebuild an error from another's text (`New(other.Message())`): that
// loses its identity and its type. Wrap it.
//
// Typed errors derive from `ErrorNode` and are made with `MakeError<T>(...)`.
// `Join` reports several errors together, one message per line.
//
// What a fallible function gives, in one of three shapes:
//
//   Error          no result: success is the empty Error.
//   Result<T>      a value or an error, never both (std::expected<T, Error>).
//                  Warnings and notes travel inside T (a `warnings` field).
//   Outcome<T>     a value, or an error, or both: the value holds although
//                  the work met the error. Only where a caller may go on past
//                  the problems (a file that decoded completely once its bad
//                  keys were dropped; a merge whose bad keys kept the base's
//                  value); each such function says when its value holds.
//
// A pair (value, error) of another language maps onto Result<T> when the
// value means nothing beside an error, else onto Outcome<T>. An ignored Error,
// Result or Outcome does not compile ([[nodiscard]] with -Werror).
//
//   Result<int> half(int n) {
//     if (n % 2 != 0) return Errorf("%d is odd", n);
//     return n / 2;
//   }
//   QV_ASSIGN_OR_RETURN(int h, half(n), "line %d", line);  // else "line 7: 3 is odd"
//   QV_TRY(Check(file));                                   // returns its error
//
// QV_TRY and QV_ASSIGN_OR_RETURN accept all three shapes; an Outcome with an
// error counts as failed, so a caller that may go on past its problems reads
// `has_value()` and `error()` itself.
#pragma once

#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvelin::base {

class Error;

// The payload of an error. Subclasses hold typed fields (a path, a line) and
// word them in Message(). Nodes are immutable once made.
class ErrorNode {
 public:
  virtual ~ErrorNode() = default;
  virtual std::string Message() const = 0;
  // The errors this one wraps, searched by Is and As (in order, depth first).
  virtual std::span<const Error> Causes() const { return {}; }
};

class [[nodiscard]] Error {
 public:
  Error() = default;
  explicit Error(std::shared_ptr<const ErrorNode> node) : node_(std::move(node)) {}

  // True when this is an error (not "no error").
  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The full message; "<nil>" for no error.
  std::string Message() const;
  const ErrorNode* node() const { return node_.get(); }

  // Identity: the same node, as Go compares error values.
  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  std::shared_ptr<const ErrorNode> node_;
};

// A value or an error. It is std::expected<T, Error> with two differences:
// an Error converts to a failed Result (so `return err;` and
// `return Errorf(...)` work), and that holds for every T, bool included (a
// plain std::expected<bool, Error> built from an Error would hold true).
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
  using Base = std::expected<T, Error>;

 public:
  using Base::Base;
  // Every reference kind of Error, so that none reaches the inherited
  // converting constructor (which would read an Error as a true bool).
  Result(Error& err) : Base(std::unexpect, err) {}
  Result(const Error& err) : Base(std::unexpect, err) {}
  Result(Error&& err) : Base(std::unexpect, std::move(err)) {}
  Result(const Error&& err) : Base(std::unexpect, err) {}
  Result(const Base& r) : Base(r) {}
  Result(Base&& r) : Base(std::move(r)) {}
};

// A value, an error, or both (see the head of this file). Reading the value
// of an Outcome that has none throws InternalError.
template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}
  Outcome(Error err) : err_(std::move(err)) {}
  // The value holds although the work met `err`.
  Outcome(T value, Error err) : value_(std::move(value)), err_(std::move(err)) {}
  Outcome(Result<T> r) {
    if (r) value_ = std::move(*r);
    else err_ = std::move(r.error());
  }

  // No error (the value is there).
  bool ok() const { return !err_ && value_.has_value(); }
  bool has_value() const { return value_.has_value(); }
  const Error& error() const { return err_; }

  T& value() & { return *checked(); }
  const T& value() const& { return *checked(); }
  T&& value() && { return std::move(*checked()); }
  T& operator*() & { return *checked(); }
  const T& operator*() const& { return *checked(); }
  T&& operator*() && { return std::move(*checked()); }
  T* operator->() { return &*checked(); }
  const T* operator->() const { return &*checked(); }

 private:
  // The value's holder, checked to hold one.
  std::optional<T>& checked() { return require(value_); }
  const std::optional<T>& checked() const { return require(value_); }
  template <class O>
  O& require(O& v) const;

  std::optional<T> value_;
  Error err_;
};

// How googletest (and any other printer) shows an error: "no error" or
// "error: <message>".
void PrintTo(const Error& err, std::ostream* os);

// A plain error with a fixed message (errors.New). Each call makes a new
// identity; keep shared error values in a function-local static.
Error New(std::string message);

// An error whose message is `message` and which wraps `causes` (what Errorf
// builds for %w).
Error Wrapped(std::string message, std::vector<Error> causes);

// Several errors together: the messages one per line, each reachable by Is
// and As. No-errors are skipped; with none left the result is no error.
Error Join(std::vector<Error> errs);

// The errors a Join holds (or the error itself when it is not a join).
std::vector<Error> Unjoin(const Error& err);

// Whether `target` is `err` or anything `err` wraps.
bool Is(const Error& err, const Error& target);

namespace detail {
const ErrorNode* findNode(const Error& err, bool (*match)(const ErrorNode*));
}

// The first error of type T in the chain of `err`, or nullptr.
template <class T>
const T* As(const Error& err) {
  return dynamic_cast<const T*>(detail::findNode(
      err, [](const ErrorNode* n) { return dynamic_cast<const T*>(n) != nullptr; }));
}

template <class T, class... Args>
Error MakeError(Args&&... args) {
  return Error(std::make_shared<const T>(std::forward<Args>(args)...));
}

// The call stack at one point: the return addresses, named only when
// printed, so capturing costs a walk of the stack and no symbol lookup.
class StackTrace {
 public:
  // The stack of the caller, leaving out `skip` frames above it.
  static StackTrace Capture(int skip = 0);
  // One frame a line: its number, function, and file and line when known.
  std::string String() const;
  bool Empty() const { return frames_.empty(); }

 private:
  std::vector<void*> frames_;
};

// Exceptions are only for broken invariants (an index out of range on data
// the program should have checked). Background jobs catch it and report
// "internal error: " with the message and the stack where it was thrown.
class InternalError : public std::exception {
 public:
  explicit InternalError(std::string what) : what_(std::move(what)), stack_(StackTrace::Capture(1)) {}
  const char* what() const noexcept override { return what_.c_str(); }
  const StackTrace& Stack() const { return stack_; }

 private:
  std::string what_;
  StackTrace stack_;
};

template <class T>
template <class O>
O& Outcome<T>::require(O& v) const {
  if (!v) throw InternalError("read the value of an outcome that has none: " + err_.Message());
  return v;
}

namespace detail {
inline const Error& errorOf(const Error& e) { return e; }
template <class T>
const Error& errorOf(const std::expected<T, Error>& r) {
  return r.error();
}
template <class T>
const Error& errorOf(const Outcome<T>& r) {
  return r.error();
}
inline bool isOk(const Error& e) { return e.ok(); }
template <class T>
bool isOk(const std::expected<T, Error>& r) {
  return r.has_value();
}
template <class T>
bool isOk(const Outcome<T>& r) {
  return r.ok();
}
// Defined in format.h, included at the end of this header.
template <class... A>
Error wrapSubject(const Error& err, std::string_view fmt, const A&... args);
inline Error wrapSubject(const Error& err) { return err; }
}  // namespace detail

}  // namespace quorvelin::base

#define QV_CONCAT_INNER_(a, b) a##b
#define QV_CONCAT_(a, b) QV_CONCAT_INNER_(a, b)

// QV_TRY(expr) returns the error of a failed Result or Error.
// QV_TRY(expr, "line %d", n) returns it wrapped as "line 7: <cause>".
#define QV_TRY(expr, ...)                                                        \
  do {                                                                           \
    auto&& qv_try_result_ = (expr);                                              \
    if (!::quorvelin::base::detail::isOk(qv_try_result_))                        \
      return ::quorvelin::base::detail::wrapSubject(                             \
          ::quorvelin::base::detail::errorOf(qv_try_result_) __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

// QV_ASSIGN_OR_RETURN(auto x, f()) binds the value of f() to x, or returns its
// error (wrapped with the optional subject, as QV_TRY).
#define QV_ASSIGN_OR_RETURN(lhs, expr, ...) \
  QV_ASSIGN_OR_RETURN_IMPL_(QV_CONCAT_(qv_aor_, __LINE__), lhs, expr __VA_OPT__(, ) __VA_ARGS__)
#define QV_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr, ...)                                 \
  auto tmp = (expr);                                                                   \
  if (!::quorvelin::base::detail::isOk(tmp))                                           \
    return ::quorvelin::base::detail::wrapSubject(tmp.error() __VA_OPT__(, ) __VA_ARGS__); \
  lhs = std::move(*tmp)

// The subject forms of the macros format their subject: they are defined
// with the formatter, so that they always link wherever they compile.
#include "base/format.h"
