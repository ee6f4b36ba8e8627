// The YAML event stream of one text, as the tree builder and the scans read it.
//
// A thin layer over libyaml's event parser (the libyaml header stays in
// events.cpp). Every event carries exact marks: 1-based line and column (in
// characters) and the byte offset into the text given, for its start and end.
//
//   EventReader r(text);
//   for (;;) {
//     QV_ASSIGN_OR_RETURN(const Event& e, r.Next());   // a syntax error: "[3:5] ..."
//     if (e.type == EventType::StreamEnd) break;
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quorvelin::yamlx {

enum class EventType : uint8_t {
  StreamStart,
  StreamEnd,
  DocumentStart,
  DocumentEnd,
  Alias,
  Scalar,
  SequenceStart,
  SequenceEnd,
  MappingStart,
  MappingEnd,
};

enum class ScalarStyle : uint8_t { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

struct Mark {
  int line = 0;        // 1-based
  int column = 0;      // 1-based, in characters
  int64_t offset = 0;  // bytes from the start of the text
};

struct Event {
  EventType type = EventType::StreamStart;
  Mark start, end;
  std::string value;   // scalar: its value (quotes removed, escapes applied)
  std::string anchor;  // "&name" given before the node (without "&"); alias: the name
  std::string tag;     // the tag as resolved by the parser ("tag:yaml.org,2002:str", "!x"); empty when none
  ScalarStyle style = ScalarStyle::Plain;  // scalar
  bool flow = false;   // sequence or mapping start: written in flow style ([...] or {...})
  bool implicitDocument = true;  // document start/end: no "---" / "..." marker
};

// The byte-order marks (U+FEFF) the parser passes over at the start of a
// line: the text's first line may open with two (one taken for the text's
// encoding mark, then one as on any line), every other line with one; a mark
// after those is content. Each mark passed over counts as a column of the
// line, except the text's encoding mark. Every tool that looks for keys or
// comments at the start of a line skips what this says, so that it sees the
// line as the parser does.
//
//   MarksAtLineStart("\ufeff\ufeffa:", true)    // {6 bytes, 1 column}: key `a` at column 1
//   MarksAtLineStart("\ufeffa:", false)          // {3 bytes, 1 column}
struct LineMarks {
  size_t bytes = 0;
  int columns = 0;
};
LineMarks MarksAtLineStart(std::string_view line, bool textStart);

class EventReader {
 public:
  explicit EventReader(std::string_view text);
  ~EventReader();
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // The next event; after StreamEnd or an error it keeps returning the same.
  // A syntax error reads "[line:col] problem (context)".
  base::Result<const Event*> Next();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvelin::yamlx
