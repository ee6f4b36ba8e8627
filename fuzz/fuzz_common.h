// Shared pieces of the fuzz targets: cutting one input into several fields,
// comparing trees by value, and stopping loudly when a promise breaks.
//
// Each target is a libFuzzer entry point (LLVMFuzzerTestOneInput) that calls
// one reader or text tool and checks what its header promises about the
// result, not just that nothing crashed:
//
//   FuzzFields f(data, size);                 // fields cut at "\n===\n"
//   std::string text(f.rest());
//   auto out = NewPatch(text);
//   if (!out) return 0;                       // a refusal is fine ...
//   expect(reparses(out->Bytes()), "patched text parses", text);   // ... a broken promise is not
//
// A broken promise prints what differed and traps, so libFuzzer keeps the
// input as a crash; the replay test (replay.cpp) then fails on it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "yamlx/node.h"
#include "yamlx/text/syntax.h"

namespace quorvelin::fuzz {

// Prints the broken promise with the texts involved and stops the process.
[[noreturn]] void fail(std::string_view promise, std::string_view detail);

// Stops with `promise` when `ok` is false.
inline void expect(bool ok, std::string_view promise, std::string_view detail = {}) {
  if (!ok) fail(promise, detail);
}

// The same, the detail made only when the promise breaks: for checks run
// per value of a large input, where a text made per check would cost as
// much as the input each time.
//
//   expectThen(v > 0, "levels are above 0", [&] { return detail + "\nmonth " + std::to_string(m); });
template <std::invocable F>
void expectThen(bool ok, std::string_view promise, F&& detail) {
  if (!ok) fail(promise, std::forward<F>(detail)());
}

// The temporary folder of a target that reads files, made once (named after
// `target`) and removed with everything in it when the process exits.
const std::string& tempFolder(std::string_view target);

// Writes `bytes` as the file `name` of tempFolder(target) and returns its
// path; a failed write stops the process.
std::string writeTempFile(std::string_view target, std::string_view name, std::string_view bytes);

// A text with its bytes made visible (as a C string literal would escape them).
std::string escaped(std::string_view s);

// The input cut at every "\n===\n": leading fields for the parameters of a
// call (a path, a value, a second text), the last field for the main text.
class FuzzFields {
 public:
  FuzzFields(const uint8_t* data, size_t size);
  // Field i, or "" when the input has fewer.
  std::string_view at(size_t i) const { return i < parts_.size() ? parts_[i] : std::string_view(); }
  size_t size() const { return parts_.size(); }
  // The bytes after the first `n` fields (all of them joined back, so a text
  // holding the separator is not cut further).
  std::string_view after(size_t n) const;

 private:
  std::string_view all_;
  std::vector<std::string_view> parts_;
  std::vector<size_t> starts_;
};

// The model-file tree of a text, or nullopt when the tree refuses it.
std::optional<yamlx::NodePtr> tree(std::string_view text);

// Whether two trees hold the same values: maps as sets of keys (order
// ignored when `ordered` is false), lists in order, scalars by kind and
// written form, text scalars by their text.
bool sameValues(const yamlx::Node& a, const yamlx::Node& b, bool ordered);

// A one-line description of a tree's values for messages.
std::string show(const yamlx::Node& n);

// A deep copy of the tree without the key at `path` (dotted, through maps);
// every map or null on the way that is left empty goes too, as a patch that
// deletes the key removes its emptied parents.
yamlx::NodePtr without(const yamlx::Node& root, std::string_view path);

// The scalar at `path` as its text (a text scalar's text, else its written
// form), or nullopt when there is none.
std::optional<std::string> scalarAt(const yamlx::Node& root, std::string_view path);

// The field as a dotted key path: 1 to 4 non-empty parts, no line break,
// carriage return or NUL; nullopt otherwise (the input is then skipped).
std::optional<std::string> pathFrom(std::string_view field);

// Whether two syntax nodes read as the same plain values. Texts whose aliases
// expand past the text tools' budget cannot be compared and count as equal:
// the tools refuse them.
bool samePlain(const yamlx::SynNode* a, const yamlx::SynNode* b);

}  // namespace quorvelin::fuzz
