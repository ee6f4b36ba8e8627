#include "yamlx/errors.h"

#include "base/format.h"
#include "platform/files.h"

namespace quorvelin::yamlx {

std::string FileError::Message() const {
  if (base::Is(Err, platform::ErrNotExist())) {
    if (Hint.empty()) return "the file " + Path + " cannot be found";
    return "the file " + Path + " cannot be found (" + Hint + ")";
  }
  // A failure on a path would repeat the operation and the path: keep the reason.
  if (const auto* pe = base::As<platform::PathError>(Err)) {
    return "the file " + Path + " cannot be read: " + pe->Err.Message();
  }
  return "the file " + Path + " cannot be read: " + Err.Message();
}

std::string MissingError::Message() const {
  if (Hint.empty()) return base::Sprintf("missing required key %q", Key);
  return base::Sprintf("missing required key %q (%s)", Key, Hint);
}

base::Error MissingHints(std::string_view key, std::span<const std::string_view> hints) {
  std::string hint;
  for (size_t i = 0; i < hints.size(); ++i) {
    if (i > 0) hint += "; ";
    hint += hints[i];
  }
  return base::MakeError<MissingError>(std::string(key), std::move(hint));
}

}  // namespace quorvelin::yamlx
