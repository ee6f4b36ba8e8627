// The groups table (settings/unitsfile.h): ReadUnits on a fuzzed
// groups.csv, then WriteUnits and ReadUnits again.
//
// Input: the file's bytes, the whole input. The same bytes are also read
// through a byte source handing out a few bytes at a time.
//
// Promises checked: both ways of reading agree (the same rows, or both
// refuse); a table that reads has Len rows, sorted by rules, line and id,
// none with a blank id, and no id in two lines under one rules' name; it
// writes without error, and what it writes reads back to the same rows and
// writes the same bytes again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "fuzz_common.h"
#include "settings/unitsfile.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

base::Result<projection::UnitTable> groupsReadInPieces(std::string_view bytes) {
  size_t at = 0;
  return projection::ReadUnits([bytes, at](std::span<char> buf) mutable -> base::Result<size_t> {
    const size_t n = std::min({buf.size(), bytes.size() - at, size_t{7}});
    if (n > 0) std::memcpy(buf.data(), bytes.data() + at, n);
    at += n;
    return n;
  });
}

std::string groupsWritten(const projection::UnitTable& t, const std::string& detail) {
  std::string out;
  base::Error err = projection::WriteUnits(
      [&out](std::string_view b) {
        out += b;
        return base::Error();
      },
      t);
  expect(!err, "a table that reads writes without error", detail + "\nerror: " + (err ? err.Message() : ""));
  return out;
}

std::string groupsShow(const std::vector<projection::UnitRow>& rows) {
  std::string s;
  for (const projection::UnitRow& r : rows)
    s += escaped(base::Join(std::vector<std::string>{r.Rules, r.Line, r.ID, r.Unit, r.Formed, r.Basis}, ",")) +
         "\n";
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string detail = "groups.csv:\n" + escaped(bytes);
  base::Result<projection::UnitTable> t = projection::ReadUnits(bytes);
  base::Result<projection::UnitTable> pieces = groupsReadInPieces(bytes);
  expect(t.has_value() == pieces.has_value(), "reading from a byte source accepts what reading the text does",
         detail + "\ntext: " + (t ? "read" : t.error().Message()) +
             "\nsource: " + (pieces ? "read" : pieces.error().Message()));
  if (!t) return 0;
  const std::vector<projection::UnitRow> rows = t->Rows();
  expect(pieces->Rows() == rows, "reading from a byte source gives the text's rows", detail);
  expect(rows.size() == t->Len(), "Len counts the rows", detail);
  std::map<std::pair<std::string, std::string>, std::string> lineOf;
  for (size_t i = 0; i < rows.size(); ++i) {
    const projection::UnitRow& r = rows[i];
    const std::string at = detail + "\nrows:\n" + groupsShow(rows);
    expect(!base::TrimSpace(r.ID).empty(), "no row has a blank id", at);
    if (i > 0) {
      const projection::UnitRow& p = rows[i - 1];
      expect(std::tie(p.Rules, p.Line, p.ID) < std::tie(r.Rules, r.Line, r.ID),
             "rows are sorted by rules, line and id, each key once", at);
    }
    auto [it, fresh] = lineOf.emplace(std::make_pair(r.Rules, r.ID), r.Line);
    expect(fresh || it->second == r.Line, "an id is in one line under one rules' name", at);
  }
  const std::string written = groupsWritten(*t, detail);
  const std::string at = detail + "\nwritten:\n" + escaped(written);
  base::Result<projection::UnitTable> back = projection::ReadUnits(written);
  expect(back.has_value(), "what a table writes reads back", at + "\nerror: " + (back ? "" : back.error().Message()));
  expect(back->Rows() == rows, "what a table writes reads back to the same rows",
         at + "\nrows:\n" + groupsShow(rows) + "read back:\n" + groupsShow(back->Rows()));
  expect(groupsWritten(*back, at) == written, "a table read back writes the same bytes", at);
  return 0;
}
