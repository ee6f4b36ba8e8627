// Strict loading of a YAML model file.
//
//   Layout layout;
//   QV_ASSIGN_OR_RETURN(File file, Load("layouts/inforce.yaml", layout));
//   file.SHA256               // the provenance runs record
//
//   base::Outcome<File> got = Load(path, layout);  // a caller that may go on past bad keys
//   if (!got.ok() && got.has_value()) ...          // decoded completely once they were dropped
//
// The file is read within the size and nesting limits, refused when it holds
// what a plain model file may not (an `extends` key, numbers that are not
// finite, times/plus operator maps, a format_version newer than this build
// reads), and decoded strictly into the record. The text is parsed into one
// tree, and every check and the decoding read that tree (never the raw
// bytes), so a tag, an escape or a flow form cannot hide what a check looks
// for. Decoding reports every error of the file at once; when the rest
// decoded, the file comes back together with the DecodeErrors and the record
// holds every other value.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "yamlx/decode.h"
#include "yamlx/limits.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

// A loaded model file: the path as given, the bytes as read and their
// SHA-256 in lower-case hexadecimal.
struct File {
  std::string Path;
  std::string Raw;
  std::string SHA256;
};

// Reads at most maxBytes + 1 bytes of the file (opened with Open, so the
// open hook sees it) and applies CheckYAML with that limit. Every caller
// keeps the production limit; a test shows the refusal on a small one.
base::Result<std::string> ReadYAML(const std::string& path, int64_t maxBytes = MaxYAMLBytes);

// The size limit (maxBytes, stated in MB when it is a whole number of them,
// else in bytes), then the nesting limit of a YAML text.
base::Error CheckYAML(std::string_view raw, std::string_view path, int64_t maxBytes = MaxYAMLBytes);

// Refuses every number that is not finite, all at once, one per line:
// "f.yaml:3: rates[2] = nan is not a finite number (quote it if it is a name)".
// A value tagged as a number (`!!float ".inf"`) is a number whatever its
// quotes. No error when the text does not parse.
base::Error CheckFinite(std::string_view raw, std::string_view path);
// The same on a tree read in the decoder's mode (aliases expanded).
base::Error checkFiniteTree(const Node& root, std::string_view path);

// The format_version of a text (1 when it has none): the value of the
// top-level key, read from the text's tree; an error when the text does not
// parse or the value is not a version this build reads.
base::Result<int> Version(std::string_view raw);

// Whether the text is a mapping with a top-level `extends` key.
bool HasExtends(std::string_view raw);

// The first operator map (a map whose keys are all `times` or `plus`) in
// document order and its dotted key path; `node` is nullptr when none. The
// walk bounds its depth (maxTreeDepth), never the size of the tree.
struct OperatorAt {
  const Node* node = nullptr;
  std::string path;
};
OperatorAt FindOperator(const Node& root);

// Refuses the first operator map of a tree.
base::Error checkNoOperators(const Node& root);

// The first top-level format_version line of a text (for the text tools that
// rewrite it; loading reads the version from the tree), matched as
// (?m)^format_version[ \t]*:[ \t]*([^\s#]*)[ \t]*(#.*)?$ with a carriage
// return before the line feed counted as part of the line end: the line's
// bytes [start, end) without that line end, and the value text.
struct VersionLine {
  size_t start = 0, end = 0;
  std::string_view value;
};
std::optional<VersionLine> findVersionLine(std::string_view raw);

// Reads a format_version value: a whole number from 1 to FormatVersion.
base::Result<int> checkVersion(std::string_view value);

// The text with its top-level format_version line blanked (spaces, so every
// line keeps its number) and the version read from it.
struct StrippedVersion {
  std::string text;
  int version = 1;
};
base::Result<StrippedVersion> stripVersion(std::string_view raw);

// Removes a top-level format_version key from a tree and reads it.
base::Result<int> nodeVersion(Node& root);

namespace detail {
base::Outcome<File> parse(std::string_view raw, std::string_view path, const base::TypeDesc& type, void* record);
}  // namespace detail

// The strict load of bytes already read; applies no size or depth limit.
// Gives the File, or the error; when decoding completed once the keys of a
// DecodeErrors were dropped, the File holds beside that error (and the
// record holds every other value).
template <class T>
base::Outcome<File> Parse(std::string_view raw, std::string_view path, T& record) {
  return detail::parse(raw, path, base::typeDesc<T>(), &record);
}

// ReadYAML, then Parse. A read failure comes back unchanged, with no File.
template <class T>
base::Outcome<File> Load(const std::string& path, T& record) {
  base::Result<std::string> raw = ReadYAML(path);
  if (!raw) return raw.error();
  return Parse(*raw, path, record);
}

}  // namespace quorvelin::yamlx
