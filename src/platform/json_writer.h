// Compact JSON text in the form Go's encoding/json writes it, for texts that
// other code compares or hashes byte for byte (cache keys, stored overrides):
//
//   JSONWriter w;
//   w.beginObject();
//   w.key("rate");  QV_TRY(w.number(0.5));
//   w.key("tag");   w.string("<a&b>");
//   w.endObject();
//   w.text()   // {"rate":0.5,"tag":"\u003ca\u0026b\u003e"}
//
// Texts escape ", \ and the control characters (\b \f \n \r \t, others
// \u00XX), escape <, > and & as \u003c, \u003e, \u0026 and U+2028/U+2029 as
// \u2028/\u2029, and write each invalid UTF-8 byte as \ufffd. Numbers take
// the shortest form that reads back exactly, in exponent form below 1e-6 and
// from 1e21 on (1e-7, 1e+21). A NaN or an infinity has no JSON form: number()
// refuses it with "json: unsupported value: +Inf" (NaN, -Inf) and writes
// nothing. Object keys are written in the order given: a caller that wants
// Go's sorted map keys sorts them first. Commas are placed by the writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::platform {

class JSONWriter {
 public:
  void null();
  void boolean(bool v);
  void integer(int64_t v);
  void unsignedInteger(uint64_t v);
  [[nodiscard]] base::Error number(double v);
  void string(std::string_view s);
  // A value already written as JSON by another writer, taken as it is.
  void raw(std::string_view json);
  void beginArray();
  void endArray();
  void beginObject();
  // The key of the next value of the open object.
  void key(std::string_view k);
  void endObject();

  const std::string& text() const { return out_; }

 private:
  void separate();  // the comma before a value or key, when one is due
  std::string out_;
  std::vector<bool> first_;  // per open array or object: no element yet
  bool afterKey_ = false;
};

// s as a JSON string, quotes included, escaped as JSONWriter::string does.
std::string JSONString(std::string_view s);

}  // namespace quorvelin::platform
