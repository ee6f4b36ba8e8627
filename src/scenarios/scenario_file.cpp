#include "scenarios/scenario_file.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "base/format.h"
#include "base/path.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "platform/sha256.h"
#include "yamlx/checks.h"
#include "yamlx/errors.h"
#include "yamlx/limits.h"
#include "yamlx/numbers.h"
#include "yamlx/open.h"

namespace quorvelin::scenarios {
namespace {

// The longest line LooksLikeData reads before giving up.
constexpr size_t kMaxDataTestLine = 1 << 20;

// A cell without surrounding white space; Unicode white space is trimmed
// only when an end of the cell is not ASCII (rare), into `scratch`.
std::string_view trimDataCell(std::string_view cell, std::string& scratch) {
  std::string_view t = base::TrimASCIISpace(cell);
  if (!t.empty() && (static_cast<unsigned char>(t.front()) >= 0x80 ||
                     static_cast<unsigned char>(t.back()) >= 0x80)) {
    scratch = base::TrimSpace(t);
    return scratch;
  }
  return t;
}

// A whole number of 0 or more, as the scenario and time columns hold.
std::optional<int64_t> wholeNumberCell(std::string_view text) {
  base::Result<int64_t> n = base::ParseInt(text, 10, 64);
  if (!n || *n < 0) return std::nullopt;
  return *n;
}

// The extension of a path's last element, dot included; empty for none.
std::string_view pathExt(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (path[i - 1] == '/') break;
    if (path[i - 1] == '.') return path.substr(i - 1);
  }
  return {};
}

}  // namespace

std::string DataFileError::Message() const {
  std::string msg = base::Sprintf(
      "%s is a scenario data file, not its description. Choose it in the GUI to describe it, or write a "
      "description file that points at it",
      base::filepath::Base(Path));
  if (!Example.empty()) return msg + " (see " + Example + ").";
  return msg + ".";
}

bool LooksLikeData(std::string_view text) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (nl == std::string_view::npos ? line.size() > kMaxDataTestLine : nl + 1 > kMaxDataTestLine) return false;
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    const std::string trimmed = base::TrimSpace(line);
    if (trimmed.empty() || trimmed.starts_with('#') || trimmed == "---") continue;
    if (trimmed.find(':') != std::string::npos || trimmed.starts_with('[') || trimmed.starts_with('{') ||
        trimmed.starts_with('-')) {
      return false;
    }
    for (char sep : {',', ';', '\t', '|'}) {
      if (std::count(trimmed.begin(), trimmed.end(), sep) >= 2) return true;
    }
    return false;
  }
  return false;
}

ValueBuffer::~ValueBuffer() { std::free(data_); }

void ValueBuffer::reallocate(size_t capacity) {
  if (capacity == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    return;
  }
  if (capacity > std::numeric_limits<size_t>::max() / sizeof(double)) throw std::bad_alloc();
  void* p = std::realloc(data_, capacity * sizeof(double));
  if (!p) throw std::bad_alloc();
  data_ = static_cast<double*>(p);
  capacity_ = capacity;
}

double* ValueBuffer::append(size_t n) {
  if (n > capacity_ - size_) {
    if (n > std::numeric_limits<size_t>::max() - size_) throw std::bad_alloc();
    reallocate(std::max(size_ + n, capacity_ < 1024 ? size_t(1024) : capacity_ * 2));
  }
  double* at = data_ + size_;
  size_ += n;
  return at;
}

void ValueBuffer::fit() {
  if (capacity_ > size_) reallocate(size_);
}

void ScenarioRows::outOfRange(int64_t month, int k) const {
  throw base::InternalError(base::Sprintf(
      "scenarios: month %d, position %d read from a scenario of %d months and %d values a month", month, k,
      months_, width_));
}

namespace detail {

base::Error checkLayoutPath(std::string_view path, std::string_view example) {
  const std::string ext = base::ToLower(pathExt(path));
  if (ext == ".csv" || ext == ".txt") {
    return base::MakeError<DataFileError>(std::string(path), std::string(example));
  }
  return {};
}

base::Error checkLayoutBytes(std::string_view path, std::string_view raw, std::string_view example) {
  QV_TRY(checkLayoutPath(path, example));
  if (LooksLikeData(raw)) return base::MakeError<DataFileError>(std::string(path), std::string(example));
  return {};
}

namespace {

// The column a layout names; a name blank after trimming names no column
// and is refused here, so that the reader never looks for it.
base::Result<layout::Column> layoutColumn(const std::optional<ColumnSpec>& spec, bool header) {
  static const ColumnSpec none;
  const ColumnSpec& s = spec ? *spec : none;
  QV_ASSIGN_OR_RETURN(layout::Column c, layout::ColumnAt(s.Column, s.Position, header));
  if (s.Column && c.Heading.empty()) return base::New("column is blank");
  return c;
}

}  // namespace

void buildTable(const TableFile& file, std::string_view hint, TableLayout& out, std::vector<base::Error>& errs) {
  if (!file.File || !file.File->Path || file.File->Path->empty()) {
    errs.push_back(yamlx::Missing("file.path", hint));
  } else {
    const TableFileSpec& f = *file.File;
    out.dataPath = *f.Path;
    if (f.Delimiter) {
      base::Result<char32_t> d = layout::Delimiter(*f.Delimiter);
      if (d) out.csv.Delimiter = *d;
      else errs.push_back(d.error());
    }
    if (f.Header) out.csv.Header = *f.Header;
    if (f.SkipRows) {
      if (*f.SkipRows < 0) errs.push_back(yamlx::NonNegativeInt("file.skip_rows", *f.SkipRows));
      else out.csv.SkipRows = *f.SkipRows;
    }
  }
  base::Result<layout::Column> scenario = layoutColumn(file.Scenario, out.csv.Header);
  if (scenario) out.scenario = *scenario;
  else errs.push_back(base::Errorf("%s: %w", "scenario", scenario.error()));
  base::Result<layout::Column> time = layoutColumn(file.Time, out.csv.Header);
  if (time) out.time = *time;
  else errs.push_back(base::Errorf("%s: %w", "time", time.error()));
}

void addColumn(const ColumnSpec& spec, std::string_view key, TableLayout& out, std::vector<base::Error>& errs) {
  base::Result<layout::Column> c = layoutColumn(spec, out.csv.Header);
  if (!c) errs.push_back(base::Errorf("%s: %w", key, c.error()));
  out.columns.push_back(c ? *c : layout::Column{});
}

base::Error layoutErrors(std::string_view path, std::vector<base::Error> errs) {
  if (errs.empty()) return {};
  return base::Errorf("%s: %w", path, base::Join(std::move(errs)));
}

namespace {

// Builds a store row by row, in file order.
class StoreBuilder {
 public:
  StoreBuilder(int width) { store_->width = width; }

  // The current row's values, to be filled before place().
  double* newRow() { return store_->values.append(static_cast<size_t>(store_->width)); }
  void dropRow() { store_->values.drop(static_cast<size_t>(store_->width)); }

  // Places the row last made as month `time` of scenario `scenario`.
  base::Error place(int64_t scenario, int64_t time) {
    ScenarioStore& s = *store_;
    const int64_t n = static_cast<int64_t>(s.starts.size());
    const size_t rows = s.values.size() / static_cast<size_t>(std::max(s.width, 1));
    if (rows > std::numeric_limits<uint32_t>::max()) {
      return base::Errorf("scenario %d: a scenario set holds at most %d rows", scenario,
                          std::numeric_limits<uint32_t>::max());
    }
    const uint32_t row = static_cast<uint32_t>(rows - 1);
    if (n > 0 && scenario == n) {
      const int64_t months = static_cast<int64_t>(s.rowOf.size() - s.starts.back());
      if (time < months) {
        return base::Errorf("scenario %d time %d comes after time %d; times must increase", scenario, time,
                            months - 1);
      }
      const uint32_t last = s.rowOf.back();
      s.rowOf.insert(s.rowOf.end(), static_cast<size_t>(time - months), last);
      s.rowOf.push_back(row);
      return {};
    }
    if (scenario != n + 1) {
      const std::string expected = n > 0 ? base::Sprintf("%d or %d", n, n + 1) : std::string("1");
      return base::Errorf(
          "scenario %d; expected scenario %s (scenarios are numbered 1, 2, ... with each one's rows together)",
          scenario, expected);
    }
    if (time != 0) {
      return base::Errorf("scenario %d starts at time %d; each scenario must start at time 0", scenario, time);
    }
    s.starts.push_back(s.rowOf.size());
    s.rowOf.push_back(row);
    return {};
  }

  int64_t scenarios() const { return static_cast<int64_t>(store_->starts.size()); }

  std::shared_ptr<const ScenarioStore> finish() {
    store_->starts.push_back(store_->rowOf.size());
    store_->values.fit();
    store_->rowOf.shrink_to_fit();
    return std::move(store_);
  }

 private:
  std::shared_ptr<ScenarioStore> store_ = std::make_shared<ScenarioStore>();
};

// The rows of an open data file into `build`; the first bad row's error.
base::Error readRows(layout::CSV& csv, std::string_view word, ValueCheck check, const TableLayout& lay,
                     StoreBuilder& build) {
  const size_t width = lay.columns.size();
  // The names values are checked under ("10y rate"), made once.
  std::vector<std::string> names;
  for (const std::string& label : lay.labels) names.push_back(base::Sprintf("%s %s", label, word));
  std::vector<std::string> row;
  std::string scratch;
  for (;;) {
    base::Error err = csv.Next(row);
    if (base::Is(err, base::ErrEOF())) break;
    if (err) return err;
    const int line = csv.Line();
    QV_ASSIGN_OR_RETURN(std::string_view scenCell, layout::Cell(row, lay.scenario.Index), "line %d", line);
    const std::string_view scenText = trimDataCell(scenCell, scratch);
    std::optional<int64_t> scenario = wholeNumberCell(scenText);
    if (!scenario) return base::Errorf("line %d: %s %q must be a whole number", line, "scenario", scenText);
    QV_ASSIGN_OR_RETURN(std::string_view timeCell, layout::Cell(row, lay.time.Index), "line %d", line);
    const std::string_view timeText = trimDataCell(timeCell, scratch);
    std::optional<int64_t> time = wholeNumberCell(timeText);
    if (!time) return base::Errorf("line %d: %s %q must be a whole number", line, "time", timeText);
    if (*time > yamlx::MaxMonths) {
      return base::Errorf(
          "line %d: %w", line,
          yamlx::OverLimit("time", *time, yamlx::MaxMonths,
                           base::Sprintf("a projection runs at most %d months; check the time column",
                                         yamlx::MaxMonths)));
    }
    double* values = build.newRow();
    for (size_t k = 0; k < width; ++k) {
      base::Result<std::string_view> cell = layout::Cell(row, lay.columns[k].Index);
      base::Error bad;
      if (!cell) {
        bad = base::Errorf("line %d: %w", line, cell.error());
      } else {
        const std::string_view text = trimDataCell(*cell, scratch);
        base::Result<double> v = yamlx::ParseFinite(text);
        if (!v) {
          bad = base::Errorf("line %d: %s %s %q is not a %s", line, lay.labels[k], word, text,
                             yamlx::Number(v.error()));
        } else {
          values[k] = *v * lay.scales[k];
          if (base::Error c = check(names[k], values[k]); c) {
            bad = base::Errorf("line %d: %w", line, c);
          }
        }
      }
      if (bad) {
        build.dropRow();
        return bad;
      }
    }
    if (base::Error e = build.place(*scenario, *time)) return base::Errorf("line %d: %w", line, e);
  }
  if (build.scenarios() == 0) return base::Errorf("no %ss (at least one row)", word);
  return {};
}

}  // namespace

base::Result<TableData> readTable(const std::string& dataPath, std::string_view word, ValueCheck check,
                                  const TableLayout& lay) {
  QV_ASSIGN_OR_RETURN(platform::File opened, yamlx::Open(dataPath));
  // The reader pulls the file chunk by chunk; each chunk is hashed as it
  // passes, so the bytes are read once and never held whole.
  struct Feed {
    platform::File file;
    platform::SHA256 sha;
    base::Error readErr;
  };
  auto feed = std::make_shared<Feed>(Feed{std::move(opened), platform::SHA256(), base::Error()});
  yamlx::ByteSource source = [feed](std::span<char> buf) -> base::Result<size_t> {
    base::Result<size_t> n = feed->file.Read(buf);
    if (!n) {
      feed->readErr = n.error();
      return n;
    }
    feed->sha.Update(std::string_view(buf.data(), *n));
    return n;
  };
  base::Result<layout::CSV> csv = layout::OpenCSV(std::move(source), lay.csv);
  auto fail = [&](const base::Error& err) -> base::Error {
    if (feed->readErr) return base::MakeError<yamlx::FileError>(dataPath, feed->readErr);
    return base::Errorf("%s: %w", dataPath, err);
  };
  if (!csv) return fail(base::Errorf("scenario file: %w", csv.error()));

  // Columns by heading are found in the header; one by position needs none.
  std::vector<std::string> missing;
  auto find = [&](layout::Column& col, std::string_view forWhat) {
    if (!csv->Find(col)) missing.push_back(base::Sprintf("%q (for %s)", col.Heading, forWhat));
  };
  TableLayout cols = lay;
  find(cols.scenario, "scenario");
  find(cols.time, "time");
  for (size_t k = 0; k < cols.columns.size(); ++k) find(cols.columns[k], cols.labels[k] + " " + std::string(word));
  if (!missing.empty()) return fail(layout::MissingColumns("scenario", missing));

  StoreBuilder build(static_cast<int>(cols.columns.size()));
  if (base::Error err = readRows(*csv, word, check, cols, build)) return fail(err);
  return TableData{.store = build.finish(), .sha256 = feed->sha.Hex()};
}

}  // namespace detail
}  // namespace quorvelin::scenarios
