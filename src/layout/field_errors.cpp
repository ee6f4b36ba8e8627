#include "layout/field_errors.h"

#include <algorithm>

namespace quorvelin::layout {

void FieldErrs::Add(std::string_view field, std::string message) {
  msgs_.push_back(std::move(message));
  if (std::find(fields_.begin(), fields_.end(), field) == fields_.end()) fields_.emplace_back(field);
}

void FieldErrs::Add(std::span<const std::string> fields, std::string message) {
  msgs_.push_back(std::move(message));
  for (const std::string& f : fields) {
    if (std::find(fields_.begin(), fields_.end(), f) == fields_.end()) fields_.push_back(f);
  }
}

base::Error FieldErrs::Joined(std::string_view prefix) const {
  std::string msg(prefix);
  for (size_t i = 0; i < msgs_.size(); ++i) {
    if (i > 0) msg += "; ";
    msg += msgs_[i];
  }
  return base::MakeError<FieldError>(fields_, base::New(std::move(msg)));
}

}  // namespace quorvelin::layout
