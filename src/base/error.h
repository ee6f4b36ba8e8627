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
// Typed errors derive from `ErrorNode` and are made with `MakeError<T>(...)`.
// `Join` reports several errors together, one message per line.
//
// Functions with a result return `Result<T>` (std::expected<T, Error>); an
// `Error` converts to a failed `Result<T>`, so `return Errorf(...)` works in
// both kinds of function. QV_TRY and QV_ASSIGN_OR_RETURN propagate failures.
#pragma once

#include <expected>
#include <memory>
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

class Error {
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

  // A failed Result of any type.
  template <class T>
  operator std::expected<T, Error>() const {
    return std::unexpected(*this);
  }

 private:
  std::shared_ptr<const ErrorNode> node_;
};

template <class T>
using Result = std::expected<T, Error>;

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

// Exceptions are only for broken invariants (an index out of range on data
// the program should have checked). Background jobs catch it and report
// "internal error: " with the message.
class InternalError : public std::exception {
 public:
  explicit InternalError(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

namespace detail {
inline const Error& errorOf(const Error& e) { return e; }
template <class T>
const Error& errorOf(const std::expected<T, Error>& r) {
  return r.error();
}
inline bool isOk(const Error& e) { return e.ok(); }
template <class T>
bool isOk(const std::expected<T, Error>& r) {
  return r.has_value();
}
// Defined in format.h, which every user of the macros with a subject includes.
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
  if (!tmp.has_value())                                                                \
    return ::quorvelin::base::detail::wrapSubject(tmp.error() __VA_OPT__(, ) __VA_ARGS__); \
  lhs = std::move(*tmp)
