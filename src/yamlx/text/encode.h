// Writing a record as the body of a YAML model file, key by key in the order
// of its field table.
//
//   struct Run { std::string Out; std::vector<std::string> Lines; bool Seriatim = false; ... };
//   QV_ASSIGN_OR_RETURN(std::string body, EncodeRecord(run));
//   // out: output
//   // lines: [term, whole_life]
//   // seriatim: false
//
// Texts go through EmitText, so every one reads back as itself; numbers in
// their shortest round-trip form. A field tagged omitempty is left out when
// it holds an empty text, an empty list, false, 0 or nothing. Lists of plain
// values are written in flow style ([] when empty); an empty optional that is
// not omitted is written as null. Nested records and maps are not part of
// this writer: a record holding one is refused, never written half.
#pragma once

#include <string>

#include "base/error.h"
#include "base/fields.h"

namespace quorvelin::yamlx {

// The YAML body of the record at `record` described by `table`.
base::Result<std::string> EncodeFields(const base::FieldTable& table, const void* record);

template <class T>
base::Result<std::string> EncodeRecord(const T& record) {
  return EncodeFields(base::fieldTable<T>(), &record);
}

}  // namespace quorvelin::yamlx
