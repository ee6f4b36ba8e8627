// The ordered tree of a YAML model file.
//
// A `Node` keeps the keys of every mapping in file order and, for every key
// and list item, the file and line it was written at, so that a file merged
// from several (extends chains, layers) still reports errors at the line the
// user wrote. Scalars keep their written form: a plain `0.050` has `Raw`
// "0.050", `007` stays "007", and a quoted "0.06" is text (`IsStr`, `Str`).
//
//   QV_ASSIGN_OR_RETURN(NodePtr root, ParseText(bytes, "lapse.yaml"));
//   if (const Node* rate = root->At("lapse.rate")) ... rate->Line ...
//   auto [text, lines] = root->Canonical();     // the merged file as text
//   base::Error err = root->Decode(record);      // every error of the file (decode.h)
//
// Nodes are shared by reference (`NodePtr`): merging hands a node from one
// tree to another without copying; `clone` makes a deep copy. Destroying,
// cloning and rendering never recurse per nesting level, so a deep tree
// cannot overflow the stack. A tree is not safe for concurrent change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/events.h"

namespace quorvelin::yamlx {

enum NodeKind : int {
  MapNode = 0,     // a mapping of keys (also the zero value of a fresh node)
  SeqNode = 1,     // a list
  ScalarNode = 2,  // one scalar value
  NullNode = 3,    // an explicit null or an empty value
};

// A place in a source file. Two places are the same when file and line are;
// `Column` and `Offset` locate the key token more precisely for text patches
// (0 and -1 when not known, as for a key set by the program).
struct Pos {
  std::string File;
  int Line = 0;
  int Column = 0;       // 1-based, in characters
  int64_t Offset = -1;  // bytes from the start of the text

  friend bool operator==(const Pos& a, const Pos& b) { return a.File == b.File && a.Line == b.Line; }
};

// How a non-text scalar reads under the YAML core schema.
enum class ScalarTag : uint8_t { Str, Int, Float, Bool, Inf, NaN, Null };

// The core-schema type of a plain scalar's text: "" "~" "null" are Null,
// "true"/"False" Bool, "12" "-0x1F" "0o17" Int, "1.5" "1e3" Float, ".inf"
// Inf, ".nan" NaN, anything else Str.
ScalarTag ResolvePlain(std::string_view text);

class Node;
using NodePtr = std::shared_ptr<Node>;

class Node {
 public:
  NodeKind Kind = MapNode;
  std::vector<std::string> Keys;  // map: the keys in file order
  std::vector<NodePtr> Values;    // map: the value of each key (same index)
  std::vector<Pos> KeyPos;        // map: where each key was written (same index)
  std::vector<NodePtr> Items;     // list: the items in order
  std::string Str;                // scalar: the text of a text scalar
  bool IsStr = false;             // scalar: true when the scalar is text
  std::string Raw;                // scalar: a non-text scalar's token as written
  std::string File;               // the file the node came from
  int Line = 0;                   // the line of the node's first token

  // Layout, kept for the text patches (not used by lookups or rendering).
  int Column = 0;                 // 1-based column of the first token (0: not known)
  int64_t Offset = -1;            // byte span of the node in its text: [Offset, EndOffset)
  int64_t EndOffset = -1;
  bool Flow = false;              // map or list written inline ({...} or [...])
  ScalarStyle Style = ScalarStyle::Plain;

  Node() = default;
  Node(const Node&) = default;  // shallow: children are shared
  Node& operator=(const Node&) = default;
  Node(Node&&) = default;
  Node& operator=(Node&&) = default;
  ~Node();  // frees deep trees without recursion

  static NodePtr Map(std::string file = {}, int line = 0);
  static NodePtr Null(std::string file = {}, int line = 0);
  static NodePtr Text(std::string s, std::string file = {}, int line = 0);
  // A non-text scalar written as `raw` (a number, a switch, .inf).
  static NodePtr Scalar(std::string raw, std::string file = {}, int line = 0);

  // The type of a scalar: Str for text, else the core-schema type of Raw.
  ScalarTag Tag() const;
  // A scalar's text: Str for a text scalar, Raw (as written) for any other.
  const std::string& ScalarText() const { return IsStr ? Str : Raw; }

  // Index of `key` in this map, or -1 (also for a node that is no map).
  int Find(std::string_view key) const;
  // The value of `key` of this map; nullptr when absent or not a map. A
  // tree read through a const reference hands out only const nodes.
  const Node* Get(std::string_view key) const;
  Node* Get(std::string_view key);
  // The value at a dotted path through maps ("lapse.rate"); nullptr when a
  // part is missing or a non-map is met on the way.
  const Node* At(std::string_view dotted) const;
  Node* At(std::string_view dotted);
  // Removes the key with its value and position; keeps the others' order.
  void Delete(std::string_view key);
  // Removes the i-th key of this map with its value and position, keeping
  // the others' order; i must be below Keys.size().
  void eraseKey(size_t i);
  // Replaces the value and position of an existing key in place, else
  // appends the key at the end.
  void set(std::string key, NodePtr value, Pos pos);
  // A deep copy: every field of every node, with children copied rather than
  // shared.
  NodePtr clone() const;

  // The canonical text: every key on its own line in order, text scalars
  // double-quoted, other scalars as written; one `Pos` per output line
  // telling where the line came from.
  struct CanonicalText {
    std::string Text;
    std::vector<Pos> Lines;
  };
  CanonicalText Canonical() const;

  // Decodes the tree into `record` in one walk, collecting every error of
  // the file (a `DecodeErrors`). Defined in decode.h.
  template <class T>
  base::Error Decode(T& record) const;
};

// Builds the tree of a text in memory; `name` becomes the File of every node.
// Refuses several documents, a top level that is not a mapping, aliases,
// tags, merge keys and repeated keys; applies no size limit, but refuses
// nesting beyond `maxTreeDepth` levels.
base::Result<NodePtr> ParseText(std::string_view raw, std::string_view name);

// A file's tree and its bytes.
struct ParsedFile {
  NodePtr root;
  std::string raw;
};
// Reads a file with ReadYAML (size and depth limits; its error comes back
// unchanged, with no value) and builds its tree. When the tree cannot be
// built, the bytes are kept beside the error (root is null).
base::Outcome<ParsedFile> ParseFile(const std::string& path);
base::Result<NodePtr> parseNode(std::string_view raw, std::string_view path);

// The deepest tree the builder makes (the line-based check of model files
// allows far less; this guards texts parsed without it).
inline constexpr int maxTreeDepth = 1000;

// The prefix, "." and the key; the key alone when the prefix is empty.
std::string join(std::string_view prefix, std::string_view key);
bool containsKey(const std::vector<std::string>& keys, std::string_view key);
// Whether the text, trimmed of blanks, is a finite number.
bool isNumberText(std::string_view text);
// A key as canonical text writes it: plain when it matches
// ^[A-Za-z_][A-Za-z0-9_.-]*$, else quoted.
std::string keyText(std::string_view key);
// The text in double quotes: `"` and `\` escaped, characters below 32 and
// 127 as \u00XX, and the C1 controls, U+2028, U+2029, U+FEFF, U+FFFE and
// U+FFFF as \uXXXX; invalid UTF-8 as U+FFFD.
std::string quote(std::string_view text);
// A value as a generic decoding would print it with %v: numbers by value
// (1.0 is 1, 0x1F is 31), switches as true/false, null as <nil>, lists as
// [a b], mappings as map[k:v] by sorted key.
std::string GenericText(const Node& node);
// A node on one line: {} [] null, quoted text, or a scalar as written.
std::string inline_(const Node& node);

// Whether a scalar is written as a number: an integer, a float, .inf or
// .nan, not quoted.
bool IsNumberScalar(const Node& n);

// Whether `n` is a map node (false for nullptr).
inline bool isMap(const Node* n) { return n != nullptr && n->Kind == MapNode; }

}  // namespace quorvelin::yamlx
