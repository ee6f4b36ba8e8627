// Record catalogues and layouts: a layout file says how a data file of one
// kind of record is written (delimited or fixed-width, which column or byte
// span gives each catalogue field, how values are coded, which extra columns
// ride along as attributes), and Parse builds it against the catalogue.
//
//   static const auto cat = std::make_shared<const Catalogue>(Catalogue{
//       .Name = "in-force field", .Records = "in-force",
//       .Fields = {{.Name = "policy_id", .Kind = Kind::Text, .Required = true}, ...}});
//   QV_ASSIGN_OR_RETURN(Layout l, Load("layouts/admin.yaml", cat));
//
// Building reports every problem of the file together, one per line after
// the source name:
//
//   admin.yaml: missing required key "name"
//   fields.issue_date: date_format "D/M/YYYY": only YYYY, YY, MM, DD and separators are allowed
//
// A built Layout never changes; readers on many tasks share it. Its code
// tables are shared read-only between copies.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "yamlx/blank.h"
#include "yamlx/node.h"

namespace quorvelin::layout {

// The kind of a catalogue field.
enum class Kind : int {
  Text = 0,     // any text
  Integer = 1,  // a whole number
  Number = 2,   // a number
  Date = 3,     // a date, YYYY-MM-DD once read
  Switch = 4,   // yes or no, Y or N once read
  List = 5,     // entries held as one text with "|" between them
};

// "text", "integer", "number", "date", "switch", "list".
std::string_view String(Kind k);

// One field of a catalogue.
struct Field {
  std::string Name{};            // lower snake case; the key under `fields`
  layout::Kind Kind = layout::Kind::Text;
  bool Required = false;         // a layout must map it
  std::string Default{};         // the value of a record whose layout does not map it
  yamlx::BlankDefault Blank{};   // what a blank means, shown by the pages
  std::string Label{}, Help{};
  std::vector<std::string> Choices{};
  std::vector<std::string> Aliases{};  // other header names the wizard matches
};

// The fields of one kind of record, defined by the subsystem that reads such
// files; read-only once defined.
struct Catalogue {
  std::string Record{};   // the record key a layout names; empty means in_force
  std::string Name{};     // one field in messages: "in-force field"
  std::string Records{};  // the records in messages about a file: "in-force"
  std::vector<layout::Field> Fields{};
  // The owner's check of an attribute name; may be empty.
  std::function<base::Error(std::string_view)> CheckAttribute{};
  // Example field names of a kind, for messages about keys only it takes.
  std::map<layout::Kind, std::string> KindExamples{};
  // Fields no longer in the catalogue, with what a layout mapping one is told.
  std::map<std::string, std::string> Retired{};
  // Groups of list fields whose entries line up by position.
  std::vector<std::vector<std::string>> Aligned{};

  // Record, or "in_force" when it is empty.
  std::string RecordName() const;
  std::vector<std::string> FieldNames() const;
  // The 0-based place of the field with exactly this name, or -1.
  int Field(std::string_view name) const;
};

// One column of a list field read from several columns.
struct entry {
  std::string column{};   // header key
  std::string heading{};  // header name as written, trimmed
  int index = -1;         // 0-based column, or -1
  int64_t start = 0, length = 0;  // fixed-width byte span
};

// A code table: the code as written in the file, trimmed, to its value.
// Looked up by string_view, so a cell is never copied to be found.
struct codeHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using CodeTable = std::unordered_map<std::string, std::string, codeHash, std::equal_to<>>;

// One built field or attribute: what the reader and the conversion work on.
struct field {
  std::string name{};
  layout::Kind kind = layout::Kind::Text;
  int num = -1;            // slot in a read row; -1 for an attribute
  std::string column{};    // HeaderKey of the header name; empty when not by name
  std::string heading{};   // that header name, trimmed
  int index = -1;          // 0-based column when by position
  int64_t start = 0, length = 0;  // fixed-width byte span
  std::optional<std::string> constant{};  // every record's value; "" for a derived field
  std::shared_ptr<const CodeTable> values{};  // nullptr: no code table
  double scale = 1;
  std::optional<std::string> blank{};
  std::string layout{};    // the date pattern (2006-01-02 markers)
  bool anyDate = false;    // no date_format: any date form the reader accepts
  std::string separator = "|";
  std::vector<entry> entries{};
  std::optional<std::vector<std::string>> consts{};  // a list value's entries (never empty)
  std::vector<std::string> leaveOut{};
  std::vector<std::string> ignore{};
  std::vector<int> dropWith{};
  yamlx::NodePtr derived{};  // the rule list or {from_table, columns}, for the owner

  // Read entry by entry: from several columns or a list value.
  bool multi() const { return !entries.empty() || consts.has_value(); }
};

// A layout file bound to a catalogue.
class Layout {
 public:
  std::string Name{};
  bool FixedWidth = false;
  char32_t Delimiter = ',';
  bool Header = false;
  int64_t SkipRows = 0;
  std::string SourceFile{};
  std::string SourceSHA256{};

  const layout::Catalogue& Catalogue() const { return *cat_; }
  // The mapped catalogue fields, in catalogue order.
  std::span<const field> fields() const { return fields_; }
  // The attributes, in ascending order of name.
  std::span<const field> attrs() const { return attrs_; }
  std::span<const std::string> numberAttrs() const { return numberAttrs_; }
  // The defaults_confirmed names, in the order given.
  std::span<const std::string> confirmed() const { return confirmed_; }

 private:
  friend class layoutBuilder;
  std::shared_ptr<const layout::Catalogue> cat_;
  std::vector<field> fields_;
  std::vector<field> attrs_;
  std::vector<std::string> numberAttrs_;
  std::vector<std::string> confirmed_;
};

// Decodes a layout file (its decoding errors come back unchanged) and builds
// it against `cat`: "<source>: <problems, one per line>" when any.
base::Result<Layout> Parse(std::string_view data, std::string_view source,
                           std::shared_ptr<const Catalogue> cat);
// ReadFile (its FileError unchanged), then Parse with the path as source.
base::Result<Layout> Load(const std::string& path, std::shared_ptr<const Catalogue> cat);
// Parse against the first catalogue whose RecordName is the file's record
// (trimmed; absent means in_force); none: "<source>: record %q must be ...".
base::Result<Layout> ParseFor(std::string_view data, std::string_view source,
                              std::span<const std::shared_ptr<const Catalogue>> cats);
base::Result<Layout> LoadFor(const std::string& path,
                             std::span<const std::shared_ptr<const Catalogue>> cats);

// "an " before a phrase starting with a lower-case vowel, else "a ".
std::string article(std::string_view phrase);

}  // namespace quorvelin::layout
