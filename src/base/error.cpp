#include "base/error.h"

#include <ostream>

namespace quorvelin::base {
namespace {

class textError final : public ErrorNode {
 public:
  explicit textError(std::string message) : message_(std::move(message)) {}
  std::string Message() const override { return message_; }

 private:
  std::string message_;
};

class wrapError final : public ErrorNode {
 public:
  wrapError(std::string message, std::vector<Error> causes)
      : message_(std::move(message)), causes_(std::move(causes)) {}
  std::string Message() const override { return message_; }
  std::span<const Error> Causes() const override { return causes_; }

 private:
  std::string message_;
  std::vector<Error> causes_;
};

class joinError final : public ErrorNode {
 public:
  explicit joinError(std::vector<Error> errs) : errs_(std::move(errs)) {}
  std::string Message() const override {
    std::string out;
    for (size_t i = 0; i < errs_.size(); ++i) {
      if (i > 0) out += '\n';
      out += errs_[i].Message();
    }
    return out;
  }
  std::span<const Error> Causes() const override { return errs_; }
  const std::vector<Error>& errs() const { return errs_; }

 private:
  std::vector<Error> errs_;
};

// Walks the chain without recursion so that a long chain cannot overflow the stack.
template <class F>
const ErrorNode* walk(const Error& err, F&& match) {
  std::vector<const Error*> stack;
  if (err) stack.push_back(&err);
  while (!stack.empty()) {
    const Error* e = stack.back();
    stack.pop_back();
    if (match(*e)) return e->node();
    auto causes = e->node()->Causes();
    for (size_t i = causes.size(); i-- > 0;) {
      if (causes[i]) stack.push_back(&causes[i]);
    }
  }
  return nullptr;
}

}  // namespace

void PrintTo(const Error& err, std::ostream* os) {
  if (err) {
    *os << "error: " << err.Message();
  } else {
    *os << "no error";
  }
}

std::string Error::Message() const { return node_ ? node_->Message() : "<nil>"; }

Error New(std::string message) { return MakeError<textError>(std::move(message)); }

Error Wrapped(std::string message, std::vector<Error> causes) {
  return MakeError<wrapError>(std::move(message), std::move(causes));
}

Error Join(std::vector<Error> errs) {
  std::erase_if(errs, [](const Error& e) { return !e; });
  if (errs.empty()) return Error();
  return MakeError<joinError>(std::move(errs));
}

std::vector<Error> Unjoin(const Error& err) {
  if (!err) return {};
  if (const auto* j = dynamic_cast<const joinError*>(err.node())) return j->errs();
  return {err};
}

bool Is(const Error& err, const Error& target) {
  if (!target) return !err;
  return walk(err, [&](const Error& e) { return e == target; }) != nullptr;
}

namespace detail {
const ErrorNode* findNode(const Error& err, bool (*match)(const ErrorNode*)) {
  return walk(err, [&](const Error& e) { return match(e.node()); });
}
}  // namespace detail

}  // namespace quorvelin::base
