// Strict decoding of YAML into records.
//
// A record lists its fields with `visitFields` (base/fields.h); the decoder
// walks the YAML tree once over the record's field table, refuses keys the
// record lacks and values of the wrong type, and reports each problem with
// its position:
//
//   Settings s;
//   base::Error err = Decode(bytes, s);    // the first problem: "[3:7] unknown field \"rat\""
//   // a wrong type is a KeyTypeError: "[4:9] lapse.rate takes a number, not \"high\""
//
//   base::Error all = root->Decode(s);     // every problem of a tree: DecodeErrors
//
// Decoded types: bool, integers, floating point, std::string, std::vector
// (std::vector<bool> too), std::array, std::optional (absent or null:
// empty), std::map<std::string, T>, records with `visitFields` (inline
// fields included) and any type with its own form:
//
//   base::Error decodeYAML(const Node& node, Decoder& d);   // a member
//
// which may decode the same node again into another target with d.decode
// and words its own refusals with d.typeError / d.errorAt (so that they
// carry their position). A null value clears lists, maps and optionals and
// leaves anything else as it was. A field of a type without a YAML form (a
// pointer, a map with other keys) is a fault of the program: a file that
// reaches it throws base::InternalError.
//
// `Node::Decode` collects every problem of the tree in one walk: each
// problem drops the key it lies under (a problem inside a list drops the
// whole list when the list is one of rules or of plain values) and the walk
// goes on with the next key, up to MaxDecodeErrors problems. When there were
// problems the record is then reset to its default and decoded again without
// the dropped keys, so it holds exactly what the rest of the file says.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/fields.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

// A value of the wrong type at a known place. Its message is "[%d:%d] %s".
class KeyTypeError final : public base::ErrorNode {
 public:
  KeyTypeError(int line, int column, std::string key, std::string msg)
      : Line(line), Column(column), Key(std::move(key)), Msg(std::move(msg)) {}
  std::string Message() const override;

  int Line;         // of the offending value, from 1
  int Column;       // from 1
  std::string Key;  // its dotted key path, list positions left out
  std::string Msg;  // the plain-words message, beginning with the key path
};

// Every decoding error of one file.
class DecodeErrors final : public base::ErrorNode {
 public:
  std::vector<base::Error> Errs;  // one per problem, in the order found
  std::vector<std::string> Keys;  // the dotted key paths dropped to get past them
  bool Complete = false;          // decoding succeeded once those keys were dropped

  // The messages of Errs, one per line.
  std::string Message() const override;
  std::span<const base::Error> Causes() const override { return Errs; }
  // Whether `key` is one of Keys or lies below one of them.
  bool Dropped(std::string_view key) const;
};

// A type with its own YAML form.
template <class T>
concept DecodesItself = base::DecodesYAML<T>;

// The expected node kinds of a node-kind mismatch.
enum class ExpectedKind { Bool, Number, Text, Map, Seq, Other };

// The words for a target type ("a number", "a list of numbers"), for the
// second argument of Decoder::typeError.
std::string describe(const base::TypeDesc& type);

class Decoder {
 public:
  template <class T>
  base::Error decode(const Node& n, T& out) {
    return decodeValue(n, base::typeDesc<T>(), &out);
  }
  base::Error decodeValue(const Node& n, const base::TypeDesc& type, void* out);

  // A value of the wrong type for a target described by `target` (the words
  // of describe). A KeyTypeError when the value lies under a key.
  base::Error typeError(const Node& n, std::string_view target, bool singleValue);
  template <class T>
  base::Error typeError(const Node& n) {
    return typeError(n, base::typeDesc<T>());
  }
  base::Error typeError(const Node& n, const base::TypeDesc& type);
  // A node of another kind than the one expected.
  base::Error kindError(const Node& n, ExpectedKind expected);
  // Any other refusal of a value: "[line:col] msg".
  base::Error errorAt(const Node& n, std::string_view msg);
  // "[line:col] unknown field \"key\"" at the key of map `m`.
  base::Error unknownField(const Node& m, size_t keyIndex);

  // The key path of the value being decoded (list positions left out).
  std::string path() const;
  // The same path with list positions, each item written "[i]" after its
  // list's key ("strategies[0].rate"; "[2]" for an item of a list at the
  // top). An input that names itself in later messages needs the item it
  // stands in.
  std::string nodePath() const;

  // One problem of a tree, as Node::Decode reports it.
  struct Problem {
    base::Error err;        // the decoder's error ("[l:c] ...", a KeyTypeError)
    base::Error worded;     // "file:line: ..." wrapping err
    const Pos* drop = nullptr;  // the key dropped to get past it (nullptr: none can be)
    std::string dropPath;   // its dotted path
  };

  // Collects problems into `problems` instead of stopping at the first.
  void collectInto(std::vector<Problem>* problems) {
    problems_ = problems;
    collecting_ = problems != nullptr;
  }
  // Keys (by their position in the tree) the walk passes over.
  void skip(const Pos* key) { skip_.insert(key); }
  // Whether the walk stopped early (a problem that no key can be dropped
  // for, or MaxDecodeErrors problems).
  bool stopped() const { return stopped_; }
  // Records the problem of an error that reached the top of the walk.
  void recordTop(const base::Error& err);

 private:
  // A map key or a list item the walk is inside.
  struct Frame {
    const Node* container;
    size_t index;
  };

  base::Error decodeBool(const Node& n, bool& out);
  base::Error decodeInt(const Node& n, int64_t lo, int64_t hi, int64_t& out, const base::TypeDesc& type);
  base::Error decodeUint(const Node& n, uint64_t hi, uint64_t& out, const base::TypeDesc& type);
  base::Error decodeDouble(const Node& n, double& out, const base::TypeDesc& type);
  base::Error decodeNumber(const Node& n, const base::TypeDesc& type, void* out);
  base::Error decodeList(const Node& n, const base::TypeDesc& type, void* out);
  base::Error decodeMap(const Node& n, const base::TypeDesc& type, void* out);
  base::Error decodeRecord(const Node& n, const base::FieldTable& table, void* out);
  base::Error enter(const Node& n);  // the depth guard
  base::Error outOfRange(const Node& n);
  void leave() { --depth_; }

  // Records in last_ the problem of error `err` (its message without the
  // position: `text`) made at value `n`, or at the innermost key for an
  // unknown field (`unknownKey`), placed by the frames the walk is in. A
  // `foreign` error (of a type's own decoding, without a position) is placed
  // at the innermost key.
  void place(const base::Error& err, std::string_view text, const Node& n, const base::Error& foreign,
             bool unknownKey);
  // Whether the error of the value under key `i` of map `m` was recorded and
  // the walk may go on with the next key.
  bool recover(const base::Error& err, const Node& m, size_t i);
  void record(const Problem& p);

  std::vector<Frame> frames_;
  int depth_ = 0;
  bool collecting_ = false;  // off inside a type's own decodeYAML: its errors return to it
  std::vector<Problem>* problems_ = nullptr;
  std::unordered_set<const Pos*> skip_;
  Problem last_;  // the problem of the last error this decoder made
  bool stopped_ = false;
};

// The first document of `raw`, decoded strictly into `record` (of type
// `type`). An empty text leaves the record as it was. A wrong type is
// returned as a KeyTypeError, anything else as the decoder's error
// ("[line:col] ...").
base::Error decodeDocument(std::string_view raw, const base::TypeDesc& type, void* record);

template <class T>
base::Error Decode(std::string_view raw, T& record) {
  return decodeDocument(raw, base::typeDesc<T>(), &record);
}

namespace detail {
// Every problem of a tree in one walk (see the top of this file); the key
// at `ignored` (a top-level format_version, say) is passed over.
struct TreeDecoding {
  std::vector<Decoder::Problem> problems;
  bool complete = true;
};
TreeDecoding decodeTree(const Node& root, const base::TypeDesc& type, void* record, const Pos* ignored = nullptr);
// The DecodeErrors of a tree decoding, or no error.
base::Error decodeErrors(TreeDecoding&& d);
}  // namespace detail

template <class T>
base::Error Node::Decode(T& record) const {
  return detail::decodeErrors(detail::decodeTree(*this, base::typeDesc<T>(), &record));
}

}  // namespace quorvelin::yamlx
