// The one decision of how a text goes out into YAML the program writes.
//
// A text is written plain only when a YAML reader reads it back as that same
// text; otherwise it is double-quoted (`quote`). So "null", "true", "no",
// "1.0", "0x1F", "~", "2024-01-31", "inf", texts with ": " or " #", texts
// that start a line as a document marker ("... x") and texts holding
// characters the reader refuses or takes for line breaks go out quoted, and
// in flow context (inside [...] or {...}) so does anything holding , [ ] { }.
// Quoted text escapes what cannot stand raw, so it reads back too.
//
//   EmitText("annual", false)   // annual
//   EmitText("no", false)       // "no"
//   EmitText("a, b", true)      // "a, b"
#pragma once

#include <string>
#include <string_view>

namespace quorvelin::yamlx {

// Whether the text may stand raw (unescaped) in a YAML text: valid UTF-8,
// every character printable for the reader and none that it takes for a line
// break or a byte-order mark; with `blockText` (the body of a literal block)
// line feeds and tabs too.
bool rawSafe(std::string_view text, bool blockText);
// Whether the text reads back as itself when written plain.
bool plainSafe(std::string_view text, bool flow);
// The text plain when that is safe, else double-quoted.
std::string EmitText(std::string_view text, bool flow);
// A key of a block map: plain when the tree reads it back as the same key
// text (a plain key keeps its written form, so "no" and "2024" stay plain).
// A reader takes a key before ": " only when it is written in at most 1024
// characters; a longer one does not read back in that form, so a writer
// checks what it wrote (Patch.Set refuses it).
std::string EmitKey(std::string_view key);

}  // namespace quorvelin::yamlx
