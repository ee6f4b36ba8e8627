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

// A field derived by rules or from a table rather than read: its name and
// the rule list or {from_table, columns} spec, decoded by the catalogue's owner.
struct Derived {
  std::string Field{};
  yamlx::NodePtr Spec{};
};

// Where a layout takes one field or attribute from, in the words of the
// layout file (1-based positions and starts; 0 when not read that way).
struct FieldMapping {
  std::string Field{};
  std::string Column{};  // header name as written, trimmed
  int64_t Position = 0;
  int64_t Start = 0, Length = 0;
  std::optional<std::string> Constant{};  // absent for a derived field
  std::shared_ptr<const CodeTable> Values{};  // the layout's own table, read only
  double Scale = 1;
  std::optional<std::string> Blank{};
  std::string DateFormat{};  // date fields: YYYY, YY, MM, DD tokens
  std::string Separator{};   // list fields in one cell only
  std::vector<std::string> Columns{};
  std::vector<int64_t> Positions{};
  std::vector<std::pair<int64_t, int64_t>> Spans{};  // 1-based start, length
  std::optional<std::vector<std::string>> List{};
  std::vector<std::string> LeaveOut{};
  std::vector<std::string> Ignore{};
  yamlx::NodePtr Rules{};
  std::string FromTable{};
  std::optional<std::map<std::string, std::string>> TableColumns{};

  // A list whose several entries the layout gives (columns, spans or a list value).
  bool Multi() const { return !Columns.empty() || !Positions.empty() || !Spans.empty() || List.has_value(); }
};

// A catalogue field written into a column added at the end of the header.
struct AddedColumn {
  std::string Field{};
  std::string Column{};
};

// A layout file bound to a catalogue.
//
// Views, copies and edits: the questions below only read the layout. The
// edits (SetConstant, AddLeaveOut, SetBlank) change the layout they are
// called on, so a task makes them on its own Copy or Snapshot:
//
//   Layout mine = shared->Copy();
//   mine.SetBlank("sex", "F");   // shared's blank is unchanged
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

  std::vector<std::string> FieldNames() const;
  std::vector<std::string> Attributes() const;
  // The layout's own list of number attributes, in ascending order.
  std::span<const std::string> NumberAttributes() const { return numberAttrs_; }
  std::vector<std::string> DefaultsConfirmed() const { return confirmed_; }
  // Whether the catalogue field is mapped (read, constant or derived).
  bool Maps(std::string_view name) const;
  std::vector<layout::Derived> Derived() const;
  // The date pattern (2006-01-02 markers) of a mapped date field; "" otherwise.
  std::string DateLayout(std::string_view name) const;
  // A mapped date field without date_format: any date form will do.
  bool UsesDefaultDateFormat(std::string_view name) const;
  // For messages: `constant "X"`, `column Age`, `characters 11-12` or
  // `column 3`; "" when there is no such attribute.
  std::string AttributeSource(std::string_view name) const;
  std::vector<FieldMapping> Mappings() const;
  std::vector<FieldMapping> AttributeMappings() const;

  // Same settings, new field records; code tables stay shared (read only).
  Layout Copy() const;
  // A copy sharing nothing that can change, the catalogue included (only its
  // attribute check and the derived specs, which nothing changes, are shared).
  Layout Snapshot() const;
  // A Copy without the named catalogue fields; attributes are kept.
  Layout Without(std::span<const std::string> names) const;
  // A Copy keeping only the named fields and attributes.
  Layout Only(std::span<const std::string> names) const;

  // A mapped field becomes the constant `text`: nothing is read for it any
  // more (no column, code table, blank, scale, entries or list codes).
  void SetConstant(std::string_view name, std::string text);
  // Appends to the leave_out codes of a mapped list field.
  void AddLeaveOut(std::string_view name, std::span<const std::string> codes);
  // Sets the blank value of a mapped field.
  void SetBlank(std::string_view name, std::string text);

  // Writes a delimited file with a header row again from rows read through
  // this layout (`header` and `rows` as read) and one map of changed fields
  // (catalogue name to catalogue text) per row. A changed field goes back
  // into the column the reader reads it from, in the file's own codes,
  // scale and separator; a date, constant, derived or multi-column field,
  // one not mapped or whose column the header lacks, and one with a value
  // that has no text in the file's terms get a column added at the end
  // ("issue_date", else "rolled_issue_date", ...), returned in catalogue
  // order. Nothing is written when the arguments are refused; an error of
  // `out` ends the write.
  base::Result<std::vector<AddedColumn>> WriteRecords(
      const std::function<base::Error(std::string_view)>& out, std::span<const std::string> header,
      std::span<const std::vector<std::string>> rows,
      std::span<const std::map<std::string, std::string>> changes) const;

 private:
  friend class layoutBuilder;
  std::shared_ptr<const layout::Catalogue> cat_;
  std::vector<field> fields_;
  std::vector<field> attrs_;
  std::vector<std::string> numberAttrs_;
  std::vector<std::string> confirmed_;

  field* mapped(std::string_view name);
  const field* mapped(std::string_view name) const;
  Layout keepFields(const std::function<bool(const field&)>& keep, bool attrsToo) const;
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
