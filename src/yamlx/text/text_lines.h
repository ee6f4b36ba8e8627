// Where each key of a YAML text lies, line by line (internal to yamlx).
//
// The text patches edit a model file as lines and leave every other line as
// written; the ordered tree only tells where each key is. A `textLines` holds
// both: the text cut at every line break, as the parser counts lines (the
// carriage return of a CRLF stays at the end of the line it ends), and the
// tree parsed from it. The lines are written back joined by line feeds, so a
// text with other line breaks (a lone CR, U+0085, U+2028, U+2029) can be
// read but not rewritten: `unwritable` says why. Lines count from 0 here; the
// tree's `KeyPos` counts from 1.
//
//   QV_ASSIGN_OR_RETURN(textLines t, textLines::make(text));
//   QV_ASSIGN_OR_RETURN(std::optional<entry> e, t.find("lapse.rate"));
//   if (e) ... t.lines[e->keyLine] ...
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "yamlx/node.h"

namespace quorvelin::yamlx {

// Where one key of a map lies in the lines.
struct entry {
  std::string key;
  int keyLine = 0;  // the key's line
  int start = 0;    // the first line: the key line or the first comment line above it that belongs to it
  int end = 0;      // the last line of the entry's value
  int col = 0;      // the key line's indent as the parser counts it (keyColumn)
};

struct textLines {
  std::vector<std::string> lines;
  NodePtr doc;
  // The refusal of checkLineBreaks for the text made from: such a text can be
  // read (its lines are the parser's lines) but not written back.
  base::Error unwritable;

  // Cuts the text into lines and parses its tree (under an empty file name).
  static base::Result<textLines> make(std::string_view text);
  // Parses the tree of a new set of lines; on an error nothing changes. A
  // text that is `unwritable` refuses every new set of lines.
  base::Error reset(std::vector<std::string> newLines);

  // The lines joined by line feeds; an unwritable text as it was made.
  std::string joined() const;
  int count() const { return static_cast<int>(lines.size()); }

  // The entries of a map's keys, in order; `last` is the last line the map
  // may reach. A map with two keys on one line is refused.
  base::Result<std::vector<entry>> entries(const Node& map, int last) const;
  // The entry of a dotted key path through maps; nullopt when absent. A path
  // through a parent written inline on its key's line is refused.
  base::Result<std::optional<entry>> find(std::string_view path) const;

 private:
  std::string unwritableText_;
};

// Whether two trees hold the same values: keys in any order, scalars as
// written (a plain 0.050 is not 0.05).
bool sameValues(const Node& a, const Node& b);
// Whether two trees hold the same values once the key at `path` is taken
// out of both, together with the parents on its path that hold nothing else:
// what a patch of that one key must leave as it was.
bool sameValuesBesides(const Node& before, const Node& after, std::string_view path);

// The node at a dotted path through the maps of a tree, or nullptr.
const Node* blockNode(const Node& root, std::string_view path);

// Where a line's trailing comment begins: the run of white space before a
// "#" that no quote character follows on the line. `hash` is the "#".
struct trailingComment {
  size_t start = std::string::npos;
  size_t hash = std::string::npos;
  explicit operator bool() const { return hash != std::string::npos; }
};
trailingComment findTrailingComment(std::string_view line);

// Refuses a text with a line break other than LF or CRLF (a lone CR, U+0085,
// U+2028, U+2029): the parser ends lines there too, and the line patches
// write back only the line ends that model files use.
base::Error checkLineBreaks(std::string_view text);

// Spaces at the head of a line.
int leadingSpaces(std::string_view line);
// The column of a line's first character that is neither a space nor a
// byte-order mark the parser passes over (`textStart`: the text's first
// line), counted from 0 as the parser counts it: a key on that line is
// indented this far.
int keyColumn(std::string_view line, bool textStart);
// Whether a line, trimmed of white space, is empty or begins with "#".
bool blankOrComment(std::string_view line);
// The dotted path cut at every ".".
std::vector<std::string> splitPath(std::string_view path);

// White space as the line patches count it: blank, tab, line ends, form feed, vertical tab.
inline bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace quorvelin::yamlx
