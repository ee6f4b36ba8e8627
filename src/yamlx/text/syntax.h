// The syntax tree of a YAML text: what was written where, with its comments
// (internal to yamlx).
//
// Where the ordered `Node` tree keeps values, this tree keeps the writing:
// every node's byte span in the text, its style (block or inline, plain or
// quoted), anchors, tags and aliases as written, and the comments around it.
// The text patches that carry a regenerated text back onto a file (and the
// expansion of inline parents) work on it.
//
//   QV_ASSIGN_OR_RETURN(SynDoc doc, ParseSyntax(text));
//   const SynNode* top = doc.root();
//   for (const SynEntry& e : top->entries) ... e.key->text(doc.text) ... e.head ...
//   std::string again = PrintSyntax(doc);          // comments kept
//   Expansion work;                                // one budget per operation
//   QV_ASSIGN_OR_RETURN(bool same, plainEqual(a, b, work));  // as plain values
//
// Comments: a comment line belongs to the next map entry or list item (its
// `head`, or the list's `itemHead`), with empty strings standing for the blank
// lines inside the group; a comment at the end of a line belongs to the
// outermost entry or item that begins on that line (a second one for the same
// entry or item, possible in a block written inline over several lines, goes
// to its `foot`; one before the first entry or item, on the top node's tag or
// anchor line or after "---", joins that first one's `head`); a comment line
// between a key (or "-") and a value written on a later line that holds no
// entry or item after it, or after the last entry or item of an inline block,
// goes to that entry's or item's `foot`, as does the comment at the end of
// that value's (or block's) last line then; comments after the last entry or item of the document, and
// every comment of a document whose top node is a scalar or empty, are the
// top node's `foot`. A comment ends at any line break the parser knows (LF,
// CR, U+0085, U+2028, U+2029). Comment texts keep their "#" and lose their
// indentation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/build.h"
#include "yamlx/events.h"

namespace quorvelin::yamlx {

enum class SynKind : uint8_t { Map, Seq, Scalar, Alias };

struct SynNode;
using SynPtr = std::unique_ptr<SynNode>;

struct SynEntry {
  SynPtr key, value;
  std::vector<std::string> head;  // comment lines above the entry
  std::string line;               // the comment at the end of the entry's first line
  std::vector<std::string> foot;  // comment lines below the entry
};

struct SynNode {
  SynKind kind = SynKind::Scalar;
  bool flow = false;  // a map or list written inline
  Mark start;         // the event's start (an anchor or tag in front included)
  int64_t spanStart = 0, spanEnd = 0;  // the node's byte span in its text
  int64_t tokenEnd = 0;                // scalar and alias: the end of what the parser read
  std::string value;                   // scalar: the value; alias: the anchor's name
  ScalarStyle style = ScalarStyle::Plain;
  std::string tag, anchor;             // as the parser resolved them
  const SynNode* target = nullptr;     // alias: the anchored node
  std::vector<SynEntry> entries;       // map
  std::vector<SynPtr> items;           // list
  std::vector<std::vector<std::string>> itemHead;  // list: the comment group above each item
  std::vector<int64_t> dash;           // block list: the offset of each item's "-"
  std::string comment;                 // list item: the comment at the end of its first line
  std::vector<std::string> foot;       // map or list: comment lines below it

  // The bytes of the node's span.
  std::string_view text(std::string_view src) const {
    return src.substr(static_cast<size_t>(spanStart), static_cast<size_t>(spanEnd - spanStart));
  }
  // Whether the node is a text scalar (a quoted or block scalar, a plain one
  // that reads as text, or one tagged as text).
  bool isText() const;
  // Whether the node is a null scalar (empty, "~", "null", or tagged !!null).
  bool isNull() const;
  // The entry with this key text, or nullptr.
  const SynEntry* entry(std::string_view key) const;
  SynEntry* entry(std::string_view key);
};

struct SynComment {
  int64_t offset;    // of its "#"
  std::string text;  // from the "#" to the end of its line
};

struct SynDoc {
  std::string text;
  std::vector<SynComment> comments;  // every comment, in order
  std::vector<SynPtr> docs;  // one body per document (nullptr for an empty one)
  const SynNode* root() const { return docs.empty() ? nullptr : docs.front().get(); }
  SynNode* root() { return docs.empty() ? nullptr : docs.front().get(); }
};

// Parses the text (its bytes kept in the result) with its comments. A syntax
// error is the parser's "[line:col] ..." message.
base::Result<SynDoc> ParseSyntax(std::string_view text);

// The "&anchor !!tag " written in front of a node, or "".
std::string props(const SynNode& n);

// The work of following aliases and merge keys within one operation. A few
// hundred bytes of nested aliases stand for billions of nodes, so every node
// reached through an alias or a merge key counts here, and so does every byte
// rendered from such nodes. The limits are far below the decoder's
// (10 million nodes), which only builds shared nodes: a text tool compares,
// renders and parses again what it expands, and a settings file written by
// hand expands to a few thousand nodes at most. Past a limit each function
// below refuses with "[line:col] document contains excessive aliasing" and
// goes on refusing: one Expansion serves one operation, so its work is
// bounded however often it compares or renders.
//
//   Expansion work;
//   QV_ASSIGN_OR_RETURN(bool same, plainEqual(a.root(), b.root(), work));
inline constexpr int64_t maxTextExpandedNodes = 250'000;
inline constexpr int64_t maxTextExpandedBytes = 1 << 20;

// The limits one text operation works within, the production ones unless a
// caller (a test showing a refusal on a small input) passes smaller ones:
//
//   TextLimits small{.expandedNodes = 1'000, .expandedBytes = 16'384, .decodedNodes = 10'000};
//   base::Result<std::string> r = ExpandFlowParents(text, paths, small);
struct TextLimits {
  int64_t expandedNodes = maxTextExpandedNodes;  // nodes reached through aliases and merge keys
  int64_t expandedBytes = maxTextExpandedBytes;  // bytes rendered from them
  int64_t decodedNodes = maxExpandedNodes;       // the decoder's: nodes the text stands for
};

class Expansion {
 public:
  Expansion() = default;
  explicit Expansion(const TextLimits& limits) : limits_(limits) {}
  // Counts one node reached through an alias or merge key, with the bytes
  // rendered from it; false once past a limit.
  bool spend(const SynNode& at, int64_t bytes = 0);
  // Refuses from here on, as when a limit is passed at `at`.
  void refuse(const SynNode& at);
  bool over() const { return over_; }
  // The refusal once past a limit, else none.
  base::Error Err() const;

 private:
  TextLimits limits_;
  int64_t nodes_ = 0, bytes_ = 0;
  bool over_ = false;
  Mark at_;
};

// The text read as plain values: its syntax tree, after a reader's checks
// (repeated keys, unknown anchors, aliases standing for more nodes than
// `limits.decodedNodes`) passed.
base::Result<SynDoc> decodePlain(std::string_view text, const TextLimits& limits = {});

// Whether two nodes read as the same plain values: maps as sets of keys,
// lists in order, scalars by their core-schema value (1.0 equals 1.00, "a"
// equals a); aliases and merge keys are followed.
base::Result<bool> plainEqual(const SynNode* a, const SynNode* b, Expansion& work);

// A map's entries as a reader sees them: explicit keys over merged ones (<<).
base::Result<std::vector<std::pair<const SynNode*, const SynNode*>>> effectiveEntries(const SynNode& map,
                                                                                     Expansion& work);
// A key's plain value as one comparable text.
base::Result<std::string> plainKey(const SynNode* key, Expansion& work);

// The node written on one line in flow style, aliases and merge keys
// expanded: texts through the emitter (quoted unless they read back the
// same), other scalars as written, or with their tag when the text alone
// would read as another kind (!!float 2 gives 2.0).
base::Result<std::string> flowText(const SynNode& n, Expansion& work);

// The text of the document printed again from its tree, with its comments.
// Maps and lists keep their style, except inline ones holding comments,
// which are printed as blocks where a block may stand.
std::string PrintSyntax(const SynDoc& doc);

// Every comment line in the node and below it, in document order.
void gatherComments(const SynNode& n, std::vector<std::string>& out);
void gatherComments(const SynEntry& e, std::vector<std::string>& out);

// The start of the line holding the offset, and the end of that line (the
// offset of its line feed, or the text's end), in LF (or CRLF) lines: the
// text tools refuse to rewrite a text with other line breaks.
int64_t lineStartOf(std::string_view src, int64_t off);
int64_t lineEndOf(std::string_view src, int64_t off);

// The node an alias stands for (the node itself when it is no alias).
const SynNode* resolve(const SynNode* n);

}  // namespace quorvelin::yamlx
