// Records to JSON and back, walking their field tables (base/fields.h), in
// the form Go's encoding/json gives:
//
//   struct Row {
//     std::string Name;
//     std::optional<std::vector<int>> Ids;   // absent: null; empty: []
//     std::map<std::string, double> By;      // keys in byte order
//     template <class V> void visitFields(V&& v) {
//       v("name", Name);
//       v("ids", Ids);
//       v("by", By, {.omitempty = true});
//     }
//   };
//   QV_ASSIGN_OR_RETURN(std::string text, EncodeJSON(row));   // {"name":"a","ids":null}\n
//   QV_TRY(DecodeJSON(body, row));
//
// Encoding: compact, one newline at the end; texts escaped as JSONWriter
// escapes them; record members in declared order under their keys, a member
// tagged `omitempty` left out when false, 0, "", an empty list or map, or
// absent; std::optional and pointers absent as null; maps with text keys in
// ascending byte order; base::Time as RFC 3339 with the fraction of the
// second only when it is not zero. A NaN or infinity fails the whole
// encoding ("json: unsupported value: NaN"), so nothing half-written escapes.
//
// Decoding (nlohmann json underneath): one JSON value is read and what
// follows it is not looked at; record keys match the field keys regardless
// of letter case, an exact match first; unknown keys are ignored; null
// leaves a field as it was; a value of the wrong type fails naming the
// field. An empty input fails with "EOF", as Go's decoder says.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/fields.h"

namespace quorvelin::platform {

base::Result<std::string> EncodeJSON(const base::TypeDesc& type, const void* value);
base::Error DecodeJSON(std::string_view text, const base::TypeDesc& type, void* target);

// Compact JSON (as EncodeJSON writes it) laid out as Go's json.Indent does:
// one member or element a line, `indent` per level, "[]" and "{}" kept
// whole, no newline after the last closing bracket.
std::string IndentJSON(std::string_view compact, std::string_view indent);

template <class T>
base::Result<std::string> EncodeJSON(const T& value) {
  return EncodeJSON(base::typeDesc<T>(), &value);
}

template <class T>
base::Error DecodeJSON(std::string_view text, T& target) {
  return DecodeJSON(text, base::typeDesc<T>(), &target);
}

}  // namespace quorvelin::platform
