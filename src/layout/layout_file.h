// The layout file as decoded, before it is built against a catalogue. Values
// whose form the builder judges (a scalar or a list, header names or
// {start, length} spans, a rule list or a mapping) keep enough of their form
// for it; every scalar given as a value is already text:
//
//   true / false -> "Y" / "N"     1000000.0 -> "1e+06"     0x10 -> "16"
//   a null list element -> ""     text as written
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "yamlx/decode.h"
#include "yamlx/node.h"

namespace quorvelin::layout {

// One scalar given as a value, as text.
struct Scalar {
  std::string Text;
  bool Null = false;                // an explicit null or an empty value
  std::optional<double> Number{};   // the value of an integer or number scalar

  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// A value that is one scalar or a list of scalars (`value` of a field).
struct ScalarOrList {
  std::optional<Scalar> One{};
  std::optional<std::vector<Scalar>> List{};

  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// `columns`: a list of header names or {start, length} spans, or with
// from_table a mapping of the table's headers to field names.
struct ColumnsSpec {
  struct Item {
    bool IsMap = false;
    Scalar Name{};                     // a scalar element
    bool Span = false;                 // a mapping of exactly start and length, whole numbers
    int64_t Start = 0, Length = 0;
  };
  enum class Form { List, Map, Other };
  Form Shape = Form::Other;
  std::vector<Item> Items{};                                            // Form::List
  std::vector<std::pair<std::string, std::optional<std::string>>> Pairs{};  // Form::Map; a text value or none

  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

// A field entry given as a mapping.
struct FieldMap {
  std::optional<std::string> Column{};
  std::optional<int64_t> Position{};
  std::optional<int64_t> Start{};
  std::optional<int64_t> Length{};
  std::optional<ColumnsSpec> Columns{};
  std::optional<std::vector<int64_t>> Positions{};
  std::optional<ScalarOrList> Value{};
  std::optional<std::map<std::string, Scalar>> Values{};
  std::optional<double> Scale{};
  std::optional<Scalar> Blank{};
  std::optional<std::string> DateFormat{};
  std::optional<std::string> Separator{};
  std::optional<std::vector<Scalar>> LeaveOut{};
  std::optional<std::vector<Scalar>> Ignore{};
  std::optional<std::string> FromTable{};

  template <class V>
  void visitFields(V&& v) {
    v("column", Column);
    v("position", Position, {.blank = "0", .blankclass = "feature"});
    v("start", Start, {.blank = "0", .blankclass = "feature"});
    v("length", Length, {.blank = "0", .blankclass = "feature"});
    v("columns", Columns);
    v("positions", Positions, {.blank = "0", .blankclass = "feature"});
    v("value", Value);
    v("values", Values);
    v("scale", Scale, {.blank = "0", .blankclass = "feature"});
    v("blank", Blank);
    v("date_format", DateFormat);
    v("separator", Separator);
    v("leave_out", LeaveOut);
    v("ignore", Ignore);
    v("from_table", FromTable);
  }
};

// A field entry: a rule list (kept whole for the catalogue's owner) or a mapping.
struct FieldEntry {
  yamlx::NodePtr Rules{};  // set when the entry was a list
  FieldMap Map{};

  base::Error decodeYAML(const yamlx::Node& n, yamlx::Decoder& d);
};

struct AttributeEntry {
  std::optional<std::string> Column{};
  std::optional<int64_t> Position{};
  std::optional<int64_t> Start{};
  std::optional<int64_t> Length{};
  std::optional<Scalar> Value{};
  std::optional<Scalar> Default{};
  std::optional<std::string> Kind{};

  template <class V>
  void visitFields(V&& v) {
    v("column", Column);
    v("position", Position, {.blank = "0", .blankclass = "feature"});
    v("start", Start, {.blank = "0", .blankclass = "feature"});
    v("length", Length, {.blank = "0", .blankclass = "feature"});
    v("value", Value);
    v("default", Default);
    v("kind", Kind);
  }
};

struct FileSpec {
  std::optional<std::string> Type{};
  std::optional<std::string> Delimiter{};
  std::optional<bool> Header{};
  std::optional<int64_t> SkipRows{};

  template <class V>
  void visitFields(V&& v) {
    v("type", Type);
    v("delimiter", Delimiter);
    v("header", Header);
    v("skip_rows", SkipRows, {.blank = "0", .blankclass = "feature"});
  }
};

struct LayoutFile {
  std::optional<std::string> Name{};
  std::optional<std::string> Record{};
  std::optional<FileSpec> File{};
  std::map<std::string, FieldEntry> Fields{};
  std::map<std::string, AttributeEntry> Attributes{};
  std::vector<std::string> DefaultsConfirmed{};

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("record", Record);
    v("file", File);
    v("fields", Fields);
    v("attributes", Attributes);
    v("defaults_confirmed", DefaultsConfirmed);
  }
};

}  // namespace quorvelin::layout
