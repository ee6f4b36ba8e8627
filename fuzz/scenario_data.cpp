// Interest-rate and index-level scenario sets (interest_rates.h,
// index_levels.h) read through a fixed layout from a fuzzed data file.
//
// Input: one byte choosing the layout (bit 0: an interest-rate set, else an
// index-level set; bit 1: columns by header name and ",", else by position,
// ";" and one skipped row), then the data file's bytes. The data file is
// written to a temporary folder beside its layout, so the reader sees only
// these two files.
//
// Promises checked, for a set that loads: scenarios are numbered 1, 2, ...,
// each with months 0 to its last (at most MaxMonths); every value of every
// scenario, month and column is readable, finite, and above -1 (a rate) or
// above 0 (a level) after scaling; a month past the end reads the last;
// Shift by j reads month m as month m + j. When the data is plain enough to
// read by hand (no quotes, comments, blank lines or spaces), the months of
// each scenario strictly increase in the file and every row reads back at
// its month as the file's values times the column's scale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "scenarios/index_levels.h"
#include "scenarios/interest_rates.h"
#include "yamlx/limits.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

// The layouts, by the input's first byte (bits 0 and 1).
constexpr std::string_view scenarioLayouts[4] = {
    // index levels, by position
    "file: {path: data.csv, delimiter: \";\", header: false, skip_rows: 1}\n"
    "scenario: {position: 1}\ntime: {position: 2}\n"
    "indices:\n  - {index: SP500, position: 3}\n  - {index: NDX, position: 4, scale: 0.001}\n",
    // interest rates, by position
    "file: {path: data.csv, delimiter: \";\", header: false, skip_rows: 1}\n"
    "scenario: {position: 1}\ntime: {position: 2}\n"
    "tenors:\n  - {tenor: 1y, position: 3}\n  - {tenor: 5y, position: 4, scale: 100}\n"
    "rates: {type: spot, compounding: annual}\n",
    // index levels, by header
    "file: {path: data.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
    "indices:\n  - {index: SP500, column: a}\n  - {index: NDX, column: b, scale: 0.001}\n",
    // interest rates, by header
    "file: {path: data.csv}\nscenario: {column: scenario}\ntime: {column: time}\n"
    "tenors:\n  - {tenor: 3m, column: a}\n  - {tenor: 10y, column: b, scale: 0.01}\n"
    "rates: {type: spot, compounding: annual}\n",
};
constexpr double scenarioScales[4][2] = {{1, 0.001}, {1, 100}, {1, 0.001}, {1, 0.01}};

// One row of a plain data file.
struct PlainRow {
  int64_t scenario = 0;
  int64_t time = 0;
  double values[2] = {0, 0};
};

bool plainWhole(std::string_view s, int64_t& out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return std::from_chars(s.data(), s.data() + s.size(), out).ec == std::errc();
}

bool plainNumber(std::string_view s, double& out) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

// The rows of a data file read by hand, or false when it is not plain: one
// line skipped (the header or the skipped row), then lines of exactly four
// fields split at `delim`, each a whole number or a decimal number. A
// `header` other than empty must be the first line as it stands.
bool plainRows(std::string_view data, char delim, std::string_view header, std::vector<PlainRow>& rows) {
  if (data.find_first_of("\"#\r \t") != std::string_view::npos) return false;
  if (!data.empty() && data.back() == '\n') data.remove_suffix(1);
  size_t nl = data.find('\n');
  if (nl == std::string_view::npos) return false;
  if (!header.empty() && data.substr(0, nl) != header) return false;
  data.remove_prefix(nl + 1);
  while (true) {
    size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
      size_t d = line.find(delim, start);
      fields.push_back(line.substr(start, d == std::string_view::npos ? std::string_view::npos : d - start));
      if (d == std::string_view::npos) break;
      start = d + 1;
    }
    PlainRow r;
    if (fields.size() != 4 || !plainWhole(fields[0], r.scenario) || !plainWhole(fields[1], r.time) ||
        !plainNumber(fields[2], r.values[0]) || !plainNumber(fields[3], r.values[1]))
      return false;
    rows.push_back(r);
    if (end == std::string_view::npos) return true;
    data.remove_prefix(end + 1);
  }
}

// What both kinds of set offer, for one check of both.
template <class Set>
struct SetView;

template <>
struct SetView<scenarios::InterestRates> {
  static int width(const scenarios::InterestRates& s) { return static_cast<int>(s.Tenors.size()); }
  static double value(const scenarios::Scenario& sc, int64_t m, int k) { return sc.Rate(m, k); }
  static bool inRange(double v) { return std::isfinite(v) && v > -1; }
};

template <>
struct SetView<scenarios::IndexLevels> {
  static int width(const scenarios::IndexLevels& s) { return static_cast<int>(s.Indices.size()); }
  static double value(const scenarios::IndexScenario& sc, int64_t m, int k) { return sc.Level(m, k); }
  static bool inRange(double v) { return std::isfinite(v) && v > 0; }
};

template <class Set>
void checkSet(const Set& set, const Set& shifted, int64_t shift, std::string_view data, int layout) {
  using View = SetView<Set>;
  const std::string detail = "layout " + std::to_string(layout) + "\n" + escaped(data);
  expect(View::width(set) == 2, "a loaded set has the layout's two columns", detail);
  expect(!set.Scenarios.empty(), "a loaded set has a scenario", detail);
  expect(shifted.Scenarios.size() == set.Scenarios.size(), "a shifted set has the same scenarios", detail);
  for (size_t i = 0; i < set.Scenarios.size(); ++i) {
    const auto& sc = set.Scenarios[i];
    expect(sc.Number == static_cast<int>(i) + 1, "scenarios are numbered 1, 2, ...", detail);
    const int64_t last = sc.LastMonth();
    expect(last >= 0 && last <= yamlx::MaxMonths, "a scenario has months 0 to at most MaxMonths", detail);
    const auto& sh = shifted.Scenarios[i];
    expect(sh.LastMonth() == std::max<int64_t>(0, last - shift), "a shifted scenario drops the months shifted",
           detail);
    for (int64_t m = 0; m <= last + 1; ++m) {
      for (int k = 0; k < 2; ++k) {
        const double v = View::value(sc, m, k);
        expectThen(View::inRange(v), "every value is finite and within its range after scaling", [&] {
          return detail + "\nscenario " + std::to_string(i + 1) + " month " + std::to_string(m) + ": " +
                 std::to_string(v);
        });
        expect(v == sc.Row(m)[static_cast<size_t>(k)], "Row gives the values of the month", detail);
        if (m > last) expect(v == View::value(sc, last, k), "a month past the end reads the last", detail);
        if (m <= std::max<int64_t>(0, last - shift)) {
          expect(View::value(sh, m, k) == View::value(sc, std::min(m + shift, last), k),
                 "a shifted scenario reads month m as month m + shift", detail);
        }
      }
    }
  }
  // The file read by hand, when it is plain.
  std::vector<PlainRow> rows;
  const bool byHeader = layout & 2;
  if (!plainRows(data, byHeader ? ',' : ';', byHeader ? "scenario,time,a,b" : "", rows)) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    const PlainRow& r = rows[i];
    expect(r.scenario >= 1 && r.scenario <= static_cast<int64_t>(set.Scenarios.size()),
           "every row's scenario is in the set", detail);
    if (i > 0 && rows[i - 1].scenario == r.scenario)
      expect(rows[i - 1].time < r.time, "a scenario's months strictly increase", detail);
    const auto& sc = set.Scenarios[static_cast<size_t>(r.scenario - 1)];
    for (int k = 0; k < 2; ++k) {
      expectThen(View::value(sc, r.time, k) == r.values[k] * scenarioScales[layout][k],
                 "a row reads back at its month as its values times the scale",
                 [&] { return detail + "\nrow " + std::to_string(i + 1); });
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int layout = data[0] & 3;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  writeTempFile("scenario_data", "data.csv", bytes);
  const std::string path = tempFolder("scenario_data") + "/layout.yaml";
  const int64_t shift = 1 + (data[0] >> 2) % 13;
  if (layout & 1) {
    base::Result<scenarios::InterestRatesPtr> set = scenarios::ParseInterestRates(path, scenarioLayouts[layout]);
    if (!set) return 0;
    expectThen(*set != nullptr, "a loaded set is present", [&] { return escaped(bytes); });
    scenarios::InterestRatesPtr later = scenarios::Shift(*set, shift);
    checkSet(**set, *later, shift, bytes, layout);
    for (int64_t s : {int64_t{0}, static_cast<int64_t>((*set)->Scenarios.size()) + 1}) {
      bool threw = false;
      try {
        (void)(*set)->Rate(s, 0, 0);
      } catch (const base::InternalError&) {
        threw = true;
      }
      expectThen(threw, "a scenario outside the set throws InternalError", [&] { return escaped(bytes); });
    }
  } else {
    base::Result<scenarios::IndexLevelsPtr> set = scenarios::ParseIndexLevels(path, scenarioLayouts[layout]);
    if (!set) return 0;
    expectThen(*set != nullptr, "a loaded set is present", [&] { return escaped(bytes); });
    scenarios::IndexLevelsPtr later = scenarios::Shift(*set, shift);
    checkSet(**set, *later, shift, bytes, layout);
    const auto& sc = (*set)->Scenarios[0];
    base::Result<double> ret = (*set)->TermReturn(1, 0, sc.LastMonth() + 2, 0);
    expectThen(ret.has_value() && *ret == sc.Level(sc.LastMonth(), 0) / sc.Level(0, 0) - 1,
               "TermReturn is level(min(start + term, L)) / level(start) - 1", [&] { return escaped(bytes); });
    expectThen(!(*set)->TermReturn(static_cast<int64_t>((*set)->Scenarios.size()) + 1, 0, 1, 0),
               "TermReturn refuses a scenario outside the set", [&] { return escaped(bytes); });
    expectThen(!(*set)->TermReturn(1, -1, 1, 0), "TermReturn refuses a negative start",
               [&] { return escaped(bytes); });
  }
  return 0;
}
