// What interest-rate and index-level scenario files share: the layout keys
// that name the data file and its scenario and time columns, the refusal of
// a data file chosen where its layout is wanted, and the contiguous storage
// of a loaded set.
//
//   if (const DataFileError* de = base::As<DataFileError>(err)) offerToDescribe(de->Path);
//   LooksLikeData("scenario,time,3m\n1,0,0.02\n")   // true
//
// A loaded set keeps every row (one value per tenor or index) in one array,
// and each scenario a month-to-row index into it: months the data file skips
// point at the row before them, so they cost no copy, and a lookup is two
// loads. Rows are never changed after loading, and a shifted set shares them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "layout/delimited.h"
#include "yamlx/csv.h"

namespace quorvelin::scenarios {

// A data file chosen where its layout (the description) is wanted. The
// pages word it themselves, so callers find it by type.
class DataFileError final : public base::ErrorNode {
 public:
  DataFileError(std::string path, std::string example) : Path(std::move(path)), Example(std::move(example)) {}
  // "<base name> is a scenario data file, not its description. Choose it in
  // the GUI to describe it, or write a description file that points at it",
  // then " (see <Example>)." or, without an example, ".".
  std::string Message() const override;

  std::string Path;     // the chosen path
  std::string Example;  // an example layout to point to, or empty
};

// Whether a text looks like delimited data rather than YAML: its first line
// that is not blank, a comment or "---" holds no ':', does not begin with
// '[', '{' or '-', and splits into more than two parts at ',', ';', a tab or
// '|'. A line over 1 MiB, or no such line, answers no.
bool LooksLikeData(std::string_view text);

// A growing array of doubles whose storage moves by realloc. The C library
// maps a large block by itself and grows or shrinks it in place in the
// address space, so loading a set of rows never holds two copies of them
// (a vector's growth copies, and its shrink copies again).
class ValueBuffer {
 public:
  ValueBuffer() = default;
  ~ValueBuffer();
  ValueBuffer(const ValueBuffer&) = delete;
  ValueBuffer& operator=(const ValueBuffer&) = delete;

  const double* data() const { return data_; }
  size_t size() const { return size_; }
  // Appends n values, not yet set, and returns the first; throws
  // std::bad_alloc when memory runs out.
  double* append(size_t n);
  // Drops the last n values (at most all).
  void drop(size_t n) { size_ -= std::min(n, size_); }
  // Gives back the capacity beyond the size.
  void fit();

 private:
  void reallocate(size_t capacity);

  double* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// The rows of every scenario of a loaded set.
struct ScenarioStore {
  int width = 0;                // values per row
  ValueBuffer values;           // row r at [r * width, (r + 1) * width)
  std::vector<uint32_t> rowOf;  // each scenario's months in turn: the row of each month
  std::vector<size_t> starts;   // scenario i's months at rowOf[starts[i], starts[i + 1])
};

// One scenario's months: a view into a ScenarioStore, which the set that
// holds the view keeps alive. Month m past the last month reads the last.
class ScenarioRows {
 public:
  // The last month the data gives (0 for a default-made view, which has none).
  int64_t LastMonth() const { return months_ - 1; }
  // The row of month `month`: every tenor's (or index's) value.
  std::span<const double> Row(int64_t month) const {
    const double* row = rowAt(month);
    return {row, static_cast<size_t>(width_)};
  }

 protected:
  ScenarioRows() = default;
  ScenarioRows(const ScenarioStore& store, size_t scenario)
      : rowOf_(store.rowOf.data() + store.starts[scenario]),
        months_(static_cast<int64_t>(store.starts[scenario + 1] - store.starts[scenario])),
        values_(store.values.data()),
        width_(store.width) {}

  // Entry k of month `month`: two loads. A negative month, a position
  // outside the row or a view without months is the caller's fault.
  double at(int64_t month, int k) const {
    if (k < 0 || k >= width_) outOfRange(month, k);
    return rowAt(month)[k];
  }
  // The same months less the first `drop` (at most all but the last).
  void dropFirst(int64_t drop) {
    drop = std::min(drop, months_ - 1);
    if (drop <= 0) return;
    rowOf_ += drop;
    months_ -= drop;
  }

 private:
  const double* rowAt(int64_t month) const {
    if (month < 0 || months_ == 0) outOfRange(month, 0);
    return values_ + static_cast<size_t>(rowOf_[std::min(month, months_ - 1)]) * static_cast<size_t>(width_);
  }
  [[noreturn]] void outOfRange(int64_t month, int k) const;

  const uint32_t* rowOf_ = nullptr;
  int64_t months_ = 0;
  const double* values_ = nullptr;
  int width_ = 0;
};

namespace detail {

// A column of a layout: exactly one of a header name or a 1-based position.
struct ColumnSpec {
  std::optional<std::string> Column{};
  std::optional<int64_t> Position{};

  template <class V>
  void visitFields(V&& v) {
    v("column", Column);
    v("position", Position, {.blank = "1", .blankclass = "feature"});
  }
};

// The `file` block of a scenario layout.
struct TableFileSpec {
  std::optional<std::string> Path{};
  std::optional<std::string> Delimiter{};
  std::optional<bool> Header{};
  std::optional<int64_t> SkipRows{};

  template <class V>
  void visitFields(V&& v) {
    v("path", Path);
    v("delimiter", Delimiter);
    v("header", Header);
    v("skip_rows", SkipRows, {.blank = "0", .blankclass = "feature"});
  }
};

// The keys every scenario layout has.
struct TableFile {
  std::optional<std::string> Name{};
  std::optional<TableFileSpec> File{};
  std::optional<ColumnSpec> Scenario{};
  std::optional<ColumnSpec> Time{};

  template <class V>
  void visitFields(V&& v) {
    v("name", Name);
    v("file", File);
    v("scenario", Scenario);
    v("time", Time);
  }
};

// A parsed layout: how to open the data file and which columns to read.
struct TableLayout {
  std::string path;      // the layout's path
  std::string dataPath;  // file.path as written
  layout::CSVSpec csv{.Delimiter = ',', .Header = true, .SkipRows = 0, .TrimLeadingSpace = true};
  layout::Column scenario{};
  layout::Column time{};
  std::vector<std::string> labels{};  // one per value column: the tenor label or index name
  std::vector<layout::Column> columns{};
  std::vector<double> scales{};
};

// The refusal of a data file chosen as the layout: by the path's extension
// (.csv or .txt, any case) or by its content.
base::Error checkLayoutBytes(std::string_view path, std::string_view raw, std::string_view example);
// By the extension alone.
base::Error checkLayoutPath(std::string_view path, std::string_view example);

// The data file and its scenario and time columns; each problem appended to
// `errs`. `hint` says what file.path names.
void buildTable(const TableFile& file, std::string_view hint, TableLayout& out, std::vector<base::Error>& errs);

// The value column of an entry, its problem appended to `errs` under `key`.
void addColumn(const ColumnSpec& spec, std::string_view key, TableLayout& out, std::vector<base::Error>& errs);

// The errors of a layout, one a line behind its path; no error for none.
base::Error layoutErrors(std::string_view path, std::vector<base::Error> errs);

// A check of one value: NonNegative, Positive, AboveMinusOne...
using ValueCheck = base::Error (*)(std::string_view key, double v);

// The rows of a data file and the SHA-256 of its bytes.
struct TableData {
  std::shared_ptr<const ScenarioStore> store;
  std::string sha256;
};

// Reads the data file the layout names, streaming it once: every row checked
// and placed, the bytes hashed as they pass. The first bad row ends it
// ("<data path>: line 7: ..."); a file that cannot be opened or read gives
// its FileError unwrapped. `word` names the values ("rate", "level").
base::Result<TableData> readTable(const std::string& dataPath, std::string_view word, ValueCheck check,
                                  const TableLayout& layout);

}  // namespace detail
}  // namespace quorvelin::scenarios
