// The error types every model-file loader shares.
//
// A file that cannot be opened or read is a FileError, found by type through
// any wrapping; its cause is the system's error:
//
//   Result<std::string> raw = ReadFile(path);          // open.h
//   if (const FileError* fe = base::As<FileError>(raw.error())) ... fe->Path
//   // "the file rates.csv cannot be found"
//
// A required key that a file lacks is a MissingError made by Missing:
//
//   return Missing("valuation_date", "the date the run values at");
//   // "missing required key \"valuation_date\" (the date the run values at)"
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::yamlx {

// A file that cannot be opened or read. `Err` is the system's error and the
// error unwraps to it. `Hint` is empty when made; a caller that knows more
// (where a file has moved) makes a copy with the hint set.
class FileError final : public base::ErrorNode {
 public:
  FileError(std::string path, base::Error err, std::string hint = {})
      : Path(std::move(path)), Err(std::move(err)), Hint(std::move(hint)) {}

  // "the file <path> cannot be found[ (<hint>)]" when the cause is the
  // not-found condition; else "the file <path> cannot be read: <reason>",
  // the reason without the operation and path a system error repeats.
  std::string Message() const override;
  std::span<const base::Error> Causes() const override { return {&Err, 1}; }

  std::string Path;
  base::Error Err;
  std::string Hint;
};

// A required key that a file lacks.
class MissingError final : public base::ErrorNode {
 public:
  MissingError(std::string key, std::string hint) : Key(std::move(key)), Hint(std::move(hint)) {}
  // "missing required key %q (%s)", or "missing required key %q" without a hint.
  std::string Message() const override;

  std::string Key;
  std::string Hint;
};

// A MissingError whose Hint is the hints joined with "; " (empty for none).
base::Error MissingHints(std::string_view key, std::span<const std::string_view> hints);

template <class... H>
base::Error Missing(std::string_view key, const H&... hints) {
  const std::string_view list[] = {std::string_view(hints)..., std::string_view()};
  return MissingHints(key, std::span<const std::string_view>(list, sizeof...(H)));
}

}  // namespace quorvelin::yamlx
