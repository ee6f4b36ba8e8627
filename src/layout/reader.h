// Reading the rows of a delimited or fixed-width data file as records of a
// catalogue, through a Layout. The caller installs callbacks and calls Next
// until it returns an error; records are built inside Accept:
//
//   QV_ASSIGN_OR_RETURN(auto r, NewReader(source, layout));
//   r->Accept = [&](const Row& row) -> base::Error {
//     QV_TRY(r->Unique());
//     records.push_back(build(row.Fields));
//     return {};
//   };
//   r->Reject = [&](const Rejection& bad) { log(bad.Line, bad.Reason); };
//   for (;;) {
//     base::Error err = r->Next();
//     if (base::Is(err, base::ErrEOF())) break;
//     if (err) return err;   // every bad row (up to 50) or every unknown code
//   }
//
// Without Reject, bad rows end the read with a list of up to 50 of them,
// after the whole file has been read; unknown list codes always end the read
// with every field, code and count of the file. The reader reads its input
// chunk by chunk and reuses its row buffers: memory stays flat in the row
// count apart from the tallies and, with a key, the key texts of the rows
// remembered (each text once, with a hash table of offsets to it).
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
#include "layout/convert.h"
#include "layout/delimited.h"
#include "layout/field_errors.h"
#include "layout/id_set.h"
#include "layout/layout.h"
#include "yamlx/csv.h"

namespace quorvelin::layout {

// What Accept returns to pass a row over without counting it anywhere
// ("withheld"), or counting it as filtered ("filtered").
const base::Error& Withheld();
const base::Error& Filtered();

struct ReadStats {
  int64_t Read = 0;      // rows counted: not blank, not passed over by Skip
  int64_t Accepted = 0;  // rows Next delivered
  int64_t Rejected = 0;  // rows handed to Reject
  int64_t LeftOut = 0;   // rows the keep test left out
  int64_t Filtered = 0;  // rows Accept answered Filtered for
};

// An ignore code and how many entries of accepted rows it dropped.
struct IgnoredEntry {
  std::string Field;
  std::string Value;
  int64_t Entries = 0;
};

// A bad row as an error: "<records> line <line>: <reason>"; unwraps to the reason.
class rowError final : public base::ErrorNode {
 public:
  rowError(std::string records, int64_t line, base::Error err, std::optional<std::map<std::string, std::string>> values)
      : records(std::move(records)), line(line), err(std::move(err)), values(std::move(values)) {}
  std::string Message() const override;
  std::span<const base::Error> Causes() const override { return {&err, 1}; }

  std::string records;
  int64_t line;
  base::Error err;
  std::optional<std::map<std::string, std::string>> values;
};

// What Reject is told about one bad row.
struct Rejection {
  int64_t Line = 0;
  std::vector<std::string> Raw;  // the cells as read (fixed width: the line)
  std::string Reason;
  std::vector<std::string> Fields;  // the fields the reason names
  std::optional<std::map<std::string, std::string>> Values;
};

// The current row; overwritten by the next one.
class Row {
 public:
  std::vector<std::string> Fields;  // one converted text per catalogue field

  // Whether the field or attribute had a message in this row (set before Keep).
  bool Bad(std::string_view name) const;
  // The attribute's cell trimmed, else its default trimmed; false when the
  // layout has no such attribute.
  std::pair<std::string, bool> Attribute(std::string_view name) const;
  // Every attribute with its value; none when the layout has none.
  std::optional<std::map<std::string, std::string>> Attributes() const;
  // The number the field's text reads as (a finite number, whole text);
  // none for a blank or any other text. Read once by the conversion for a
  // number field, else parsed here.
  std::optional<double> Number(size_t num) const {
    if (numbers_ == nullptr || num >= numbers_->has.size()) return parseNumber(num);
    if (!numbers_->has[num]) return std::nullopt;
    return numbers_->value[num];
  }
  // The number the conversion read for the field, when `text` is still the
  // field's converted text; null otherwise (its reader parses `text`).
  const double* NumberOf(size_t num, std::string_view text) const {
    if (numbers_ == nullptr || num >= numbers_->has.size() || !numbers_->has[num]) return nullptr;
    if (Fields[num] != text) return nullptr;
    return &numbers_->value[num];
  }

 private:
  friend class Reader;
  std::optional<double> parseNumber(size_t num) const;
  const cellNumbers* numbers_ = nullptr;
  const Layout* l_ = nullptr;
  const std::vector<std::string_view>* attrs_ = nullptr;
  std::vector<std::string> bad_;
};

class Reader {
 public:
  ~Reader();
  std::function<base::Error(const Row&)> Accept;
  std::function<void(const Rejection&)> Reject;  // none: bad rows end the read
  std::function<bool(std::span<const std::string>)> Skip;
  std::function<base::Result<bool>(const Row&)> Keep;  // false: left out; an error: bad
  std::function<void(const Row&)> Observe;

  using Lookup = std::function<std::string_view(std::string_view)>;
  // Sees each counted, well-formed row's cells of a delimited file.
  void OnRow(std::function<void(std::span<const std::string>)> f) { onRow_ = std::move(f); }
  // Sees a lookup of converted values by field name for each row without messages.
  void OnRecord(std::function<void(const Lookup&)> f) { onRecord_ = std::move(f); }

  // Reads on to the next accepted row (the current Row). base::ErrEOF() at
  // the end; any other error ends the read.
  base::Error Next();

  ReadStats Stats() const { return stats_; }
  // Fixed width: the physical line; delimited: the record count.
  int64_t Line() const { return line_; }
  // Lines or records since the data began, the current one included.
  int64_t DataRow() const { return line_ - dataStart_; }
  // Makes Unique check the catalogue field at `index`; negative: no check.
  void SetKey(int index);
  // From Accept: refuses a row whose key value an earlier row held, and
  // remembers it otherwise.
  base::Error Unique();
  // The two halves of Unique, for a caller that runs further checks between
  // them: a row refused after the test must not block a later row with its
  // key. Remember adds the current row's key value.
  base::Error CheckUnique() const;
  void Remember();
  // Bytes held for the remembered key values.
  size_t KeyBytes() const;
  // The size of the whole input in bytes, when known: the key set is then
  // sized once, when it would first grow, for the keys the whole input holds
  // at the rate of keys to bytes read so far (delimited files only).
  void SetInputBytes(int64_t bytes) { inputBytes_ = bytes; }
  // Fills an unmapped catalogue field with prefix and DataRow in every row.
  void NameRows(int index, std::string prefix);
  // The ignored codes of accepted rows, in catalogue field order, then by code.
  std::optional<std::vector<IgnoredEntry>> Ignored() const;
  const Row& Current() const { return row_; }

 private:
  friend base::Result<std::unique_ptr<Reader>> NewReaderWithOptions(yamlx::ByteSource, std::shared_ptr<const Layout>,
                                                                    bool, bool);
  class lineReader;

  explicit Reader(std::shared_ptr<const Layout> l);

  base::Error open(yamlx::ByteSource source, bool trimLeadingSpace);
  base::Error next();
  base::Error nextDelimited();
  base::Error nextFixed();
  void planCells();
  base::Error duplicateKey(std::string_view value) const;
  void sizeKeys();
  void placeField(size_t i);
  // The delimited row's cell at a column; null past its end.
  const std::string_view* cellAt(int index) const;
  base::Error common();
  base::Error bad(base::Error reason);
  base::Error readOnForBad(base::Error first);
  base::Error readOnForCodes();
  base::Error unknownCodes() const;
  void tally(std::vector<codeCount>& into, std::unordered_map<std::string, size_t>& index,
             const codeCount& c);

  std::shared_ptr<const Layout> l_;
  std::string records_;
  std::vector<int> idx_;
  std::vector<std::vector<int>> multi_;
  std::vector<int> attrIdx_;
  // A delimited row's single-cell fields as (catalogue number, column): the
  // placing loop of nearly every field, kept off the wide field records.
  // Used for a row long enough to hold every one of those columns.
  struct cellSlot {
    uint32_t num;
    uint32_t col;
  };
  std::vector<cellSlot> cellSlots_;
  std::vector<size_t> otherFields_;  // the fields cellSlots_ leaves out, by position in the layout
  size_t slotsNeed_ = 0;             // the cells a row needs for cellSlots_ to apply
  bool slotsUsable_ = false;
  std::optional<CSV> csv_;
  std::unique_ptr<lineReader> lines_;
  std::vector<std::string> cells_;  // the fixed-width line, or the delimited row's texts where asked for
  std::vector<std::string_view> views_;  // the delimited row's cells, into the CSV reader's buffer
  int64_t line_ = 0;
  int64_t dataStart_ = 0;
  int key_ = -1;
  std::unique_ptr<IDSet> seen_;
  int64_t inputBytes_ = 0;
  int64_t dataOffset_ = 0;  // the input offset where the data rows begin
  int named_ = -1;
  std::string prefix_;
  ReadStats stats_;
  rowBuffers bufs_;
  std::optional<dropState> drop_;
  std::vector<codeCount> rowCodes_;
  std::vector<codeCount> codes_;
  std::unordered_map<std::string, size_t> codeIndex_;
  std::vector<codeCount> ignored_;
  std::unordered_map<std::string, size_t> ignoredIndex_;
  bool scanning_ = false;
  bool failFast_ = false;
  FieldErrs errs_;
  Row row_;
  cellNumbers numbers_;
  bool lastBad_ = false;
  base::Error badReason_;
  std::optional<std::map<std::string, std::string>> badValues_;
  std::function<void(std::span<const std::string>)> onRow_;
  std::function<void(const Lookup&)> onRecord_;
};

// A reader at the first data row: "<records> file: skipping row %d: %w",
// "<records> file: %w" (the header) or "<records> file header has no column ...".
base::Result<std::unique_ptr<Reader>> NewReaderWithOptions(yamlx::ByteSource source, std::shared_ptr<const Layout> l,
                                                           bool trimLeadingSpace, bool failFast);
base::Result<std::unique_ptr<Reader>> NewReader(yamlx::ByteSource source, std::shared_ptr<const Layout> l);

}  // namespace quorvelin::layout
