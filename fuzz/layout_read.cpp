// Record layouts (layout/layout.h) built from a fuzzed layout file against a
// small catalogue, then reading a fuzzed data file (layout/reader.h) to its
// end with Reject collecting the bad rows.
//
// Input: the layout's YAML, then the data file as the last field (cut at
// "\n===\n"). The catalogue has one field of each kind: id (text, required),
// age (integer), face (number), issued (date), smoker (switch) and codes
// (list).
//
// Promises checked, for a layout that builds: nothing throws; the read ends
// with the end of data or another error, never after more accepted rows than
// the file has lines; every accepted row has one text per catalogue field,
// and a date field's text is blank or a calendar date written YYYY-MM-DD;
// the record hook sees each accepted row first, with the row's own texts;
// every rejection gives a reason and names only catalogue fields or layout
// attributes, on lines that do not go back; once the file is read to its end
// the counts add up (read = accepted + rejected); and a second read of the
// same file with the same layout gives the same rows and rejections.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.h"
#include "fuzz_common.h"
#include "layout/layout.h"
#include "layout/reader.h"
#include "testkit/byte_source.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

const std::shared_ptr<const layout::Catalogue>& layoutReadCatalogue() {
  static const auto cat = std::make_shared<const layout::Catalogue>(layout::Catalogue{
      .Record = "",
      .Name = "test field",
      .Records = "test",
      .Fields = {{.Name = "id", .Kind = layout::Kind::Text, .Required = true},
                 {.Name = "age", .Kind = layout::Kind::Integer},
                 {.Name = "face", .Kind = layout::Kind::Number},
                 {.Name = "issued", .Kind = layout::Kind::Date},
                 {.Name = "smoker", .Kind = layout::Kind::Switch},
                 {.Name = "codes", .Kind = layout::Kind::List}}});
  return cat;
}

// What one read of the file gave.
struct layoutReadResult {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> rejected;  // line and reason
  std::string end;                    // the error that ended the read
  bool atEOF = false;
  layout::ReadStats stats;

  bool operator==(const layoutReadResult& o) const {
    return rows == o.rows && rejected == o.rejected && end == o.end && atEOF == o.atEOF &&
           stats.Read == o.stats.Read && stats.Accepted == o.stats.Accepted && stats.Rejected == o.stats.Rejected;
  }
};

layoutReadResult readLayoutFile(const std::shared_ptr<const layout::Layout>& l, const std::string& file,
                                const std::string& detail) {
  layoutReadResult out;
  base::Result<std::unique_ptr<layout::Reader>> opened = layout::NewReader(testkit::SourceOf(file), l);
  if (!opened) {
    out.end = opened.error().Message();
    return out;
  }
  layout::Reader& r = **opened;
  const layout::Catalogue& cat = *layoutReadCatalogue();
  const std::vector<std::string> fieldNames = cat.FieldNames();
  std::set<std::string> names(fieldNames.begin(), fieldNames.end());
  for (const layout::field& a : l->attrs()) names.insert(a.name);
  int64_t lastLine = 0;
  r.Reject = [&](const layout::Rejection& bad) {
    const std::string at = detail + "\nline " + std::to_string(bad.Line) + ": " + escaped(bad.Reason);
    expect(!bad.Reason.empty(), "a rejection gives a reason", at);
    expect(bad.Line >= lastLine, "rejections come in line order", at);
    lastLine = bad.Line;
    for (const std::string& name : bad.Fields)
      expect(names.count(name) == 1, "a rejection names catalogue fields or attributes", at + "\nfield " + name);
    out.rejected.push_back(std::to_string(bad.Line) + ": " + bad.Reason);
  };
  // The record hook's view of the row, compared when Accept sees it.
  std::vector<std::string> hooked;
  bool hookedThisRow = false;
  r.OnRecord([&](const layout::Reader::Lookup& get) {
    hooked.clear();
    for (const layout::Field& fd : cat.Fields) hooked.emplace_back(get(fd.Name));
    hookedThisRow = true;
  });
  r.Accept = [&](const layout::Row& row) -> base::Error {
    expect(row.Fields.size() == cat.Fields.size(), "an accepted row has one text per catalogue field", detail);
    expect(hookedThisRow, "the record hook sees an accepted row before Accept", detail);
    for (const layout::field& fd : l->fields()) {
      const auto num = static_cast<size_t>(fd.num);
      expectThen(hooked.at(num) == row.Fields.at(num), "the record hook gives the row's own texts",
                 [&] { return detail + "\nfield " + fd.name; });
    }
    hookedThisRow = false;
    const std::string& issued = row.Fields.at(3);
    expectThen(issued.empty() || (issued.size() == 10 && base::ParseISODate(issued).has_value()),
               "a date field reads blank or as a calendar date YYYY-MM-DD",
               [&] { return detail + "\nissued " + escaped(issued); });
    out.rows.push_back(row.Fields);
    return {};
  };
  const size_t lines = static_cast<size_t>(std::count(file.begin(), file.end(), '\n')) + 1;
  for (;;) {
    base::Error err = r.Next();
    if (!err) {
      expect(out.rows.size() <= lines, "no more accepted rows than the file has lines", detail);
      continue;
    }
    out.atEOF = base::Is(err, base::ErrEOF());
    out.end = err.Message();
    break;
  }
  out.stats = r.Stats();
  expect(out.stats.Accepted == static_cast<int64_t>(out.rows.size()), "Accepted counts the rows Next gave", detail);
  expect(out.stats.Rejected == static_cast<int64_t>(out.rejected.size()), "Rejected counts the rows Reject saw",
         detail);
  if (out.atEOF)
    expect(out.stats.Read == out.stats.Accepted + out.stats.Rejected + out.stats.LeftOut + out.stats.Filtered,
           "a file read to its end: read = accepted + rejected + left out + filtered", detail);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  if (f.size() < 2) return 0;
  const std::string_view yaml = f.at(0);
  const std::string file(f.after(1));
  const std::string detail = "layout:\n" + escaped(yaml) + "\ndata:\n" + escaped(file);
  try {
    base::Result<layout::Layout> built = layout::Parse(yaml, "layout.yaml", layoutReadCatalogue());
    if (!built) {
      expect(!built.error().Message().empty(), "a refused layout says why", detail);
      return 0;
    }
    const auto l = std::make_shared<const layout::Layout>(std::move(*built));
    const layoutReadResult first = readLayoutFile(l, file, detail);
    const layoutReadResult second = readLayoutFile(l, file, detail);
    expect(first == second, "a second read of the file gives the same rows and rejections",
           detail + "\nfirst end: " + first.end + "\nsecond end: " + second.end);
  } catch (const std::exception& e) {
    fail("building a layout and reading a file do not throw", detail + "\nthrew: " + e.what());
  }
  return 0;
}
