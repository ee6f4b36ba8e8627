// The error vocabulary of the local server's handlers and the rewording of
// engine messages into the pages' words.
//
//   return notFound(base::Errorf("no run %q", name));          // answered 404
//   return httpError::Make(409, base::New("busy"));             // answered 409
//   message m = uiMessage(err);   // the texts joined with "; ", for a status line
//
// An error that carries no status is answered 400 by the handler frame.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace quorvelin::gui {

// An error that carries the HTTP status of its answer. Its message is the
// cause's, unchanged; the frame finds it anywhere in a chain of wraps.
class httpError final : public base::ErrorNode {
 public:
  httpError(int code, base::Error err) : code(code), err(std::move(err)) {}
  std::string Message() const override { return err.Message(); }
  std::span<const base::Error> Causes() const override { return {&err, 1}; }
  static base::Error Make(int code, base::Error err) { return base::MakeError<httpError>(code, std::move(err)); }

  int code;
  base::Error err;
};

base::Error notFound(base::Error err);

// One input a message names, and where the pages edit it.
struct messageRef {
  std::string key;
  std::string label;
  std::string where;
  std::string href;
  template <class V>
  void visitFields(V&& v) {
    v("key", key);
    v("label", label);
    v("where", where, {.omitempty = true});
    v("href", href, {.omitempty = true});
  }
};

struct message {
  std::string text;
  std::string title;  // the same with full paths; empty when equal to text
  std::vector<messageRef> refs;
  template <class V>
  void visitFields(V&& v) {
    v("text", text);
    v("title", title, {.omitempty = true});
    v("refs", refs, {.omitempty = true});
  }
};

// The check answer of a refused save or check: `ok` false with the messages.
struct checkResult {
  bool ok = false;
  std::vector<std::string> errors;
  std::vector<message> messages;
  template <class V>
  void visitFields(V&& v) {
    v("ok", ok);
    v("errors", errors);
    v("messages", messages);
  }
};

// The texts of an error, one per leaf: a join gives those of its parts in
// order, recursively; any other error its one (maybe several-line) text.
std::vector<std::string> splitErr(const base::Error& err);

// Where a key is edited on the pages.
struct keyPlace {
  std::string label;
  std::string where;
  std::string href;
};

// The key's place: the table's, else that of the key without a block prefix
// or without "projection."; nullopt when unknown.
std::optional<keyPlace> placeOf(std::string_view key);
// A label inside a sentence: its first letter in lower case, unless it
// starts the sentence, is a single character or is an abbreviation ("US").
std::string labelInSentence(std::string_view label, bool sentenceStart);
// The YAML decoder's phrases in the pages' words.
std::string decoderWords(std::string_view text);

// One line of an engine message in the pages' words.
message uiText(std::string_view line);
// Every message of an error in the pages' words, in order, without repeats.
std::vector<message> uiMessages(const base::Error& err);
// The messages of an error joined: texts and titles with "; ", references
// merged without repeating a key.
message uiMessage(const base::Error& err);

checkResult failed(const base::Error& err);

// The one-line status under which a failed job shows: a crash keeps its
// first line and points at the run log, which holds the stack.
std::string statusError(const base::Error& err);

}  // namespace quorvelin::gui
