// CSV rate tables (assumptions/ratetable.h): readRows on a fuzzed table
// file, then tableCombos over its records, under a few fixed table settings.
//
// Input: one byte choosing the settings (a one-value input, a list by policy
// year, a list table, a text table, a one-value input doubling every value,
// a list table whose `Gender` column maps to sex), then the CSV bytes.
//
// Promises checked: the records come with one line number each, increasing;
// for a table that groups, the combinations are unique by their key cells,
// each with one cell per key column, and every value, key number and index
// value is finite; a failing table reports at most 50 problems, then one
// "... and %d more" line with the number left out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/ratetable.h"
#include "base/strings.h"
#include "fuzz_common.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

constexpr int rateTableSettings = 6;

assumptions::rateTable rateTableFor(int which) {
  assumptions::rateTable t;
  t.key = "lapse.rates";
  t.file = "rates.csv";
  switch (which) {
    case 0:  // a one-value input
      t.scalar = true;
      t.firstOnly = true;
      t.unbounded = true;
      break;
    case 1:  // a list by policy year, rates from 0 to 1
      break;
    case 2:  // a list table
    case 5:
      t.unbounded = true;
      break;
    case 3:  // a text table
      t.scalar = true;
      t.firstOnly = true;
      t.text = true;
      break;
    case 4:  // a one-value input doubling every value
      t.scalar = true;
      t.firstOnly = true;
      t.unbounded = true;
      t.ops = {yamlx::Op{.Times = true, .Operand = 2, .Text = "2"}};
      break;
  }
  return t;
}

bool allFinite(const std::vector<double>& xs) {
  for (double x : xs)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int which = data[0] % rateTableSettings;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string detail = "settings " + std::to_string(which) + "\n" + escaped(bytes);
  assumptions::rateTable t = rateTableFor(which);
  base::Result<assumptions::tableRecords> rows = t.readRows(bytes);
  if (!rows) return 0;
  expect(rows->lines.size() == rows->records.size(), "one line number per record", detail);
  for (size_t i = 1; i < rows->lines.size(); ++i)
    expect(rows->lines[i - 1] < rows->lines[i], "records' lines increase", detail);

  std::map<std::string, std::string> columns;
  if (which == 5) columns["Gender"] = "sex";
  base::Result<std::vector<assumptions::tableCombo>> combos =
      assumptions::tableCombos(t, columns, rows->records, rows->lines);
  if (!combos) {
    std::vector<base::Error> problems = base::Unjoin(combos.error());
    std::string all = detail + "\nproblems:\n" + combos.error().Message();
    expect(problems.size() <= static_cast<size_t>(assumptions::maxTableErrors) + 1,
           "a table reports at most 50 problems and the \"... and %d more\" line", all);
    for (size_t i = 0; i < problems.size(); ++i) {
      const bool more = base::HasPrefix(problems[i].Message(), "... and ");
      expect(more == (i == static_cast<size_t>(assumptions::maxTableErrors)),
             "\"... and %d more\" comes after the 50th problem only", all);
    }
    return 0;
  }
  std::set<std::vector<std::string>> seen;
  for (const assumptions::tableCombo& c : *combos) {
    std::string at = detail + "\ncombination " + base::Join(c.cells, "/");
    expect(seen.insert(c.cells).second, "combinations are unique by their key cells", at);
    expect(c.cells.size() == t.cols.size(), "a combination has one cell per key column", at);
    expect(c.nums.size() == c.cells.size(), "a combination has one number per key cell", at);
    expect(allFinite(c.nums), "every key number is finite", at);
    expect(allFinite(c.rates), "every value is finite", at);
    for (const assumptions::indexedRow& r : c.irows) expect(std::isfinite(r.value), "every value is finite", at);
    expect(allFinite(c.at) && allFinite(c.at2), "every index value is finite", at);
    expect(!c.rates.empty() || !c.texts.empty() || !c.irows.empty() || c.std, "a combination has a row", at);
  }
  return 0;
}
