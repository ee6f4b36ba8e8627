// Files that extend a base file, layers merged over a file, and loading with
// options.
//
// A file may name a base with the top-level key `extends` and give only what
// differs; the base may extend another, up to MaxExtendsDepth files. Maps
// merge key by key, a null removes the base's key, anything else replaces the
// base's value whole (lists included). Layers are further files merged over
// the loaded one. LoadWith reads the chain, moves deprecated keys, rebases
// file paths to the loaded file's folder, applies times/plus operators where
// the kind of file allows them, and decodes the merged tree:
//
//   Options opts{.PathKeys = {"tables.*"}, .Operators = true};
//   base::Outcome<Loaded> r = LoadWith("model/lob/term.yaml", opts, basis);
//   if (!r.ok() && !completeDecode(r.error())) return r.error();
//   r->File.SHA256   // one file: the hash of its bytes; a chain: of the
//                    // canonical text of the merged tree
//   r->Warnings, r->Operators, r->Paths ...
//
// Every message names the file (and, where known, the line) that caused it.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/path_keys.h"
#include "yamlx/decode.h"
#include "yamlx/moves.h"
#include "yamlx/node.h"
#include "yamlx/strict_load.h"

namespace quorvelin::yamlx {

// A file merged over the loaded file. `Edit`, when set, may change the
// layer's tree after it is read, or refuse it.
struct Layer {
  std::string Path;
  std::function<base::Error(Node&)> Edit;
};

// When an extending file or a layer sets `Key` to null, the keys in `Keys`
// go from what it is merged over, unless it gives them itself.
struct Dependent {
  std::string Key;
  std::vector<std::string> Keys;
};

// How a kind of file is loaded; the zero value asks for a strict load only.
struct Options {
  std::vector<std::string> PathKeys;
  std::vector<Move> Moves;
  std::vector<Layer> Layers;
  std::vector<Dependent> Dependents;
  bool Operators = false;
};

// A list of the base that a shorter list replaced: the `name`s of the base's
// items that the new list leaves out, in the base's order.
struct ShortList {
  std::string Key;
  std::string File;
  std::vector<std::string> Left;

  bool operator==(const ShortList&) const = default;
};

// A file loaded with its chain and layers.
struct Loaded {
  yamlx::File File;  // Raw: the bytes (plain load) or the merged canonical text
  std::vector<std::string> Sources;  // layers (last first), the file, its bases
  int Version = 0;                   // of the loaded file
  std::vector<std::string> Warnings;
  std::vector<ShortList> ShortLists;
  std::vector<std::string> Operators;
  std::vector<PathValue> Paths;
};

// A merged tree, the files that went into it and its hash.
struct MergedTree {
  NodePtr tree;
  std::vector<std::string> sources;
  std::string hash;
};

// One file read the way a chain reads each of its files: its tree and the
// warnings of the deprecated keys moved in it.
struct LayerTree {
  NodePtr tree;
  std::vector<std::string> warnings;
};

// A file loaded with LoadExtends and the files that went into it.
struct ExtendedFile {
  yamlx::File file;
  std::vector<std::string> sources;
};

// What a load does with the caller's record, without knowing its type.
struct RecordTarget {
  // Decode of Node into the record.
  std::function<base::Error(const Node&)> decodeTree;
  // The strict plain load of the path into the record.
  std::function<base::Outcome<File>(const std::string& path)> load;
};

template <class T>
RecordTarget recordTarget(T& record) {
  return {[&record](const Node& tree) { return tree.Decode(record); },
          [&record](const std::string& path) { return Load(path, record); }};
}

base::Outcome<Loaded> loadWith(const std::string& path, const Options& opts, const RecordTarget& target);
base::Outcome<ExtendedFile> loadExtends(const std::string& path, std::span<const std::string> pathKeys,
                          const RecordTarget& target);

// Loads the file with its chain and layers into `record`. When decoding
// completed once the keys of a DecodeErrors were dropped, the Loaded holds
// beside that error.
template <class T>
base::Outcome<Loaded> LoadWith(const std::string& path, const Options& opts, T& record) {
  return loadWith(path, opts, recordTarget(record));
}

// A chain with path keys only (no moves, no layers, operators refused); a
// plain file's complete DecodeErrors comes beside its ExtendedFile, as Load's.
template <class T>
base::Outcome<ExtendedFile> LoadExtends(const std::string& path, std::span<const std::string> pathKeys, T& record) {
  return loadExtends(path, pathKeys, recordTarget(record));
}

// The merged tree, not decoded.
base::Result<MergedTree> LoadMerged(const std::string& path, std::span<const std::string> pathKeys);
base::Result<MergedTree> LoadMergedWith(const std::string& path, const Options& opts);

// One file read as a chain reads it: parsed, non-finite numbers refused,
// format_version read and removed, operators refused unless allowed, moves
// applied (warnings led by the file's base name).
base::Result<LayerTree> ReadLayer(const std::string& path, const Options& opts);

// The base path written under `extends` (trimmed), "" when there is none.
base::Result<std::string> Extends(const Node& tree);

// Merges `child` over `base` (changed in place; the child's nodes move into
// it) and gives the result.
NodePtr Merge(NodePtr base, NodePtr child);

// Whether the error is a DecodeErrors whose decoding completed.
bool completeDecode(const base::Error& err);

// A file's errors grouped by the stage of checking that found them.
struct LayerErrors {
  std::string Name;
  std::vector<base::Error> Errs;
};

class LayeredError final : public base::ErrorNode {
 public:
  LayeredError(std::string path, std::vector<LayerErrors> layers);
  // "%s: %v" for one error (the error alone when it already begins with the
  // path and a colon); else "%s: %d errors" and each group's name and errors
  // on indented lines.
  std::string Message() const override;
  std::span<const base::Error> Causes() const override { return all_; }

  std::string Path;
  std::vector<LayerErrors> Layers;

 private:
  std::vector<base::Error> all_;
};

// No error when every group is empty once flattened, else a LayeredError.
base::Error Layered(std::string_view path, std::vector<LayerErrors> groups);

// The single errors inside an error made of several (a join, a DecodeErrors,
// a LayeredError), flattened in turn; any other error gives itself.
std::vector<base::Error> Flatten(const base::Error& err);

}  // namespace quorvelin::yamlx
