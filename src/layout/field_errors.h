// Errors that name the record fields they concern, so that a caller learns
// which fields of a record were bad without reading the message:
//
//   FieldErrs errs;
//   errs.Add("face", "face \"x\" is not a number");
//   errs.Add("sex", "sex \"Q\" must be M or F");
//   if (!errs.Empty()) return errs.Joined("P17: ");
//   ...
//   if (const FieldError* fe = base::As<FieldError>(err)) mark(fe->Fields);
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::layout {

// An error naming the catalogue fields it concerns. Its message is its
// cause's, and it unwraps to the cause.
class FieldError final : public base::ErrorNode {
 public:
  FieldError(std::vector<std::string> fields, base::Error err)
      : Fields(std::move(fields)), Err(std::move(err)) {}
  std::string Message() const override { return Err.Message(); }
  std::span<const base::Error> Causes() const override { return {&Err, 1}; }

  std::vector<std::string> Fields;
  base::Error Err;
};

// Collects the problems of one record while it is converted: the messages in
// the order they arose and the field names, each once, in the order first
// named. Reset keeps the storage for the next record.
class FieldErrs {
 public:
  void Add(std::string_view field, std::string message);
  // A message about several fields (or none), each named once.
  void Add(std::span<const std::string> fields, std::string message);
  bool Empty() const { return msgs_.empty(); }
  void Reset() {
    msgs_.clear();
    fields_.clear();
  }
  std::span<const std::string> Messages() const { return msgs_; }
  std::span<const std::string> Fields() const { return fields_; }

  // One FieldError: the prefix, then every message joined with "; ".
  base::Error Joined(std::string_view prefix) const;

 private:
  std::vector<std::string> msgs_;
  std::vector<std::string> fields_;
};

}  // namespace quorvelin::layout
