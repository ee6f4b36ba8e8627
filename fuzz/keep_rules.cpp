// Keep-records rules (settings/keep.h): ParseKeepRecords on fuzzed YAML,
// then every rule tested on the values of a fuzzed row.
//
// Input: the row's values, one a field, then the rules' YAML as the last
// field (fields cut at "\n===\n"); rule i tests value i (the values taken
// again from the first when the row is shorter). An input of one field is
// the YAML alone, tested on a blank value.
//
// Promises checked, for rules that parse: each has a trimmed field and one
// test of KeepTests; left_out belongs to an `in` rule only and shares no
// value with its `in` list; every bound is finite and between's low is at
// most its high; KeepRulesText is the rules' texts joined by "; ". On a
// value: `in` keeps a listed value, leaves out a left_out value and refuses
// any other; `not_in` keeps exactly the values it does not list; `blank`
// keeps a blank value exactly when it says true; a number test refuses a
// blank value and a non-number, and otherwise compares as its name says.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "fuzz_common.h"
#include "settings/keep.h"
#include "yamlx/numbers.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

bool listed(const std::vector<std::string>& list, std::string_view v) {
  for (const std::string& x : list)
    if (x == v) return true;
  return false;
}

bool isKeepTest(std::string_view test) {
  for (std::string_view t : projection::KeepTests)
    if (t == test) return true;
  return false;
}

void checkRuleOn(const projection::KeepRule& r, std::string_view value, const std::string& detail) {
  base::Result<bool> got = r.test("L1", value);
  const std::string at = detail + "\nrule " + escaped(r.String()) + " on " + escaped(value) + ": " +
                         (got ? (*got ? "kept" : "left out") : got.error().Message());
  if (r.Test == "in") {
    if (listed(r.Values, value)) expect(got && *got, "in keeps a listed value", at);
    else if (listed(r.LeftOut, value)) expect(got && !*got, "in leaves out a left_out value", at);
    else expect(!got, "in refuses a value in neither list", at);
    return;
  }
  if (r.Test == "not_in") {
    expect(got && *got == !listed(r.Values, value), "not_in keeps exactly the values it does not list", at);
    return;
  }
  if (r.Test == "blank") {
    expect(got && *got == (value.empty() == r.Blank), "blank keeps a blank value exactly when it says true", at);
    return;
  }
  base::Result<double> x = yamlx::ParseFinite(value);
  if (value.empty() || !x) {
    expect(!got, "a number test refuses a blank value or a non-number", at);
    return;
  }
  expect(got.has_value(), "a number test decides a number", at);
  bool want = false;
  if (r.Test == "above") want = *x > r.Number;
  else if (r.Test == "at_least") want = *x >= r.Number;
  else if (r.Test == "below") want = *x < r.Number;
  else if (r.Test == "at_most") want = *x <= r.Number;
  else if (r.Test == "between") want = r.Low <= *x && *x <= r.High;
  expect(*got == want, "a number test compares as its name says", at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  const size_t nValues = f.size() > 1 ? f.size() - 1 : 0;
  std::string_view yaml = f.after(nValues);
  std::vector<std::string_view> row;
  for (size_t i = 0; i < nValues; ++i) row.push_back(f.at(i));
  if (row.empty()) row.push_back("");

  base::Result<std::vector<projection::KeepRule>> rules = projection::ParseKeepRecords(yaml);
  if (!rules) return 0;
  const std::string detail = "rules:\n" + escaped(yaml);
  std::vector<std::string> texts;
  for (const projection::KeepRule& r : *rules) {
    const std::string at = detail + "\nrule " + escaped(r.String());
    expect(!r.Field.empty() && r.Field == base::TrimSpace(r.Field), "a rule has a trimmed field", at);
    expect(isKeepTest(r.Test), "a rule has one test of KeepTests", at);
    expect(r.LeftOut.empty() || r.Test == "in", "left_out belongs to an in rule only", at);
    for (const std::string& v : r.LeftOut)
      expect(!listed(r.Values, v), "no value is in both in and left_out", at + "\nvalue " + escaped(v));
    expect(std::isfinite(r.Number) && std::isfinite(r.Low) && std::isfinite(r.High), "every bound is finite", at);
    expect(r.Low <= r.High, "between's low is at most its high", at);
    texts.push_back(r.String());
  }
  expect(projection::KeepRulesText(*rules) == base::Join(texts, "; "),
         "KeepRulesText joins the rules' texts with \"; \"", detail);
  for (size_t i = 0; i < rules->size(); ++i) checkRuleOn((*rules)[i], row[i % row.size()], detail);
  return 0;
}
