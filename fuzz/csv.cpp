// CSV reading and writing (base/csv.h) and the model's CSV tables
// (yamlx/csv.h).
//
// Input: one byte of reader options, then the CSV bytes.
//
// Promises checked: records the reader gives, written by the Writer, read
// back as the same records (for fields a round trip can keep: no carriage
// return, no record of one empty field); a record has as many fields as
// FieldsPerRecord asks; FieldPos stays within the input's lines. A table's
// comment header that WriteTo writes reads back as the same metadata; a
// headed table ends with ErrEOF or an error, within as many rows as lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/csv.h"
#include "fuzz_common.h"
#include "yamlx/csv.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

using Records = std::vector<std::vector<std::string>>;

std::string showRecords(const Records& rs) {
  std::string out;
  for (const auto& r : rs) {
    for (const auto& f : r) out += escaped(f) + " ";
    out += "\n";
  }
  return out;
}

bool roundTrips(const Records& rs) {
  for (const auto& r : rs) {
    if (r.size() == 1 && r[0].empty()) return false;
    for (const auto& f : r)
      if (f.find('\r') != std::string::npos) return false;
  }
  return true;
}

void readerRoundTrip(std::string_view bytes, uint8_t opts) {
  base::csv::Reader r(bytes);
  r.LazyQuotes = opts & 1;
  r.TrimLeadingSpace = opts & 2;
  r.FieldsPerRecord = (opts & 4) ? -1 : 0;
  r.Comment = (opts & 8) ? '#' : 0;
  if (opts & 16) r.Comma = ';';
  int lines = 1 + static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  Records rs;
  for (;;) {
    base::Result<std::vector<std::string>> rec = r.Read();
    if (!rec) {
      if (base::Is(rec.error(), base::ErrEOF())) break;
      return;
    }
    expect(r.FieldsPerRecord <= 0 || rec->size() == static_cast<size_t>(r.FieldsPerRecord),
           "every record has FieldsPerRecord fields", escaped(bytes));
    for (size_t i = 0; i < rec->size(); ++i) {
      auto [line, col] = r.FieldPos(static_cast<int>(i));
      expect(line >= 1 && line <= lines && col >= 1, "a field's position lies within the input",
             escaped(bytes) + "\nfield " + std::to_string(i) + " at " + std::to_string(line) + ":" +
                 std::to_string(col));
    }
    rs.push_back(std::move(*rec));
    expect(rs.size() <= static_cast<size_t>(lines), "no more records than lines", escaped(bytes));
  }
  if (!roundTrips(rs)) return;
  base::csv::Writer w;
  w.Comma = r.Comma;
  w.UseCRLF = opts & 32;
  base::Error err = w.WriteAll(rs);
  expect(!err, "records read can be written", escaped(bytes) + "\n" + (err ? err.Message() : ""));
  std::string written = w.Take();
  base::csv::Reader back(written);
  back.Comma = r.Comma;
  back.FieldsPerRecord = -1;
  base::Result<Records> again = back.ReadAll();
  std::string detail = escaped(bytes) + "\nread:\n" + showRecords(rs) + "written:\n" + escaped(written);
  expect(again.has_value(), "written records read back", detail + "\n" + (again ? "" : again.error().Message()));
  // A comment character only matters to the first reader: a written field
  // starting with it is not quoted, and the second reader takes no comments.
  expect(*again == rs, "written records read back as the same records", detail + "\nback:\n" + showRecords(*again));
}

void table(std::string_view bytes) {
  yamlx::TableHeader header;
  base::Error err = yamlx::TableMetadataReader(bytes, header);
  expect(header.Body.empty() || (header.Body.data() >= bytes.data() &&
                                 header.Body.data() + header.Body.size() <= bytes.data() + bytes.size()),
         "a table's body lies within its bytes", escaped(bytes));
  if (!err) {
    std::string out;
    base::Result<size_t> n = header.Meta.WriteTo(out);
    if (n) {
      expect(*n == out.size(), "WriteTo counts the bytes it writes", escaped(bytes));
      yamlx::TableHeader back;
      base::Error err2 = yamlx::TableMetadataReader(out, back);
      expect(!err2 && back.Meta == header.Meta, "a written table header reads back as the same metadata",
             escaped(bytes) + "\nwritten:\n" + escaped(out) + (err2 ? "\n" + err2.Message() : ""));
    }
  }
  yamlx::TableMetadata meta;
  base::Result<yamlx::HeadedCSV> t = yamlx::ReadHeadedTableCSV(bytes, "fuzz.csv", "age,rate", {"age", "rate"}, meta);
  if (!t) return;
  int lines = 1 + static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  for (int rows = 0;; ++rows) {
    expect(rows <= lines, "a table has no more rows than lines", escaped(bytes));
    base::Result<std::vector<std::string>> row = t->Next();
    if (!row) break;
    expect(t->Line() >= 1 && t->Line() <= lines, "a row's line lies within the file", escaped(bytes));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  readerRoundTrip(bytes, data[0]);
  table(bytes);
  return 0;
}
