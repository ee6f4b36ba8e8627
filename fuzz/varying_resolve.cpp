// Inputs that vary by record (assumptions/varying/varying.h): a fuzzed
// block of three inputs (a number, a text and a list by policy year)
// decoded, its tables read, then resolved for a fixed set of policies.
//
// Input: the bytes of t.csv (a table an input may name), then the block's
// YAML as the last field (cut at "\n===\n"; one field is the YAML alone,
// with an empty t.csv). Both are written to a temporary folder; a YAML that
// holds "/" is skipped, so every table it names lies in that folder.
//
// Promises checked: resolving is a pure function of the input and the
// policy: the same input resolved twice, and a copy of it resolved, give
// the same value (bit for bit) or the same refusal, for every policy and
// starting month; and an input whose load left no table pending resolves
// without throwing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assumptions/varying/varying.h"
#include "assumptions/varying/varying_tables.h"
#include "fuzz_common.h"
#include "yamlx/decode.h"

using namespace quorvelin;
using namespace quorvelin::fuzz;

namespace {

struct fuzzVaryingBlock {
  assumptions::Varying<double> Scalar;
  assumptions::Varying<std::string> Label;
  assumptions::Varying<std::vector<double>> Rates;
  template <class V>
  void visitFields(V&& v) {
    v("scalar", Scalar, {.blank = "1", .blankclass = "multiplicative"});
    v("label", Label);
    v("rates", Rates, {.indexes = "policy_year", .blankclass = "rate"});
  }
};

// The policies every input is resolved for: both sexes, ages at and past
// the usual ends, a few plans, classes, cohorts and attribute values (one
// a number, one a text), with and without a clock.
std::vector<assumptions::Policy> varyingPolicies() {
  std::vector<assumptions::Policy> out;
  const auto numbers = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"band"});
  int k = 0;
  for (assumptions::Sex sex : {assumptions::Sex::Male, assumptions::Sex::Female}) {
    for (int age : {0, 35, 70, 121}) {
      assumptions::Policy p;
      p.Sex = sex;
      p.IssueAge = age;
      p.PlanCode = k % 3 == 0 ? "A" : k % 3 == 1 ? "B" : "";
      p.UWClass = k % 2 == 0 ? "standard" : "preferred";
      p.Smoker = k % 4 == 0 ? "smoker" : "nonsmoker";
      p.Cohort = k % 2 == 0 ? "2020" : "";
      p.Attrs = assumptions::MakeAttrs({{"band", std::to_string(k % 5)}, {"state", k % 2 ? "NY" : "CA"}});
      p.Numbers = numbers;
      p.Clock = {.Start = k % 2 ? 12 * 2025 : 0, .Duration = 7 * k};
      p.LevelMonths = k % 3 == 0 ? 120 : 0;
      out.push_back(std::move(p));
      ++k;
    }
  }
  return out;
}

bool sameValue(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameValue(const std::string& a, const std::string& b) { return a == b; }
bool sameValue(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!sameValue(a[i], b[i])) return false;
  return true;
}

template <class T>
bool sameAnswer(const base::Result<assumptions::Resolved<T>>& a, const base::Result<assumptions::Resolved<T>>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return a.error().Message() == b.error().Message();
  return sameValue(**a, **b);
}

template <class T>
void checkVarying(const assumptions::Varying<T>& v, std::string_view key, const std::string& detail) {
  const assumptions::Varying<T> copy = v;
  static const std::vector<assumptions::Policy> policies = varyingPolicies();
  for (size_t i = 0; i < policies.size(); ++i) {
    for (int64_t from : {int64_t{0}, int64_t{13}}) {
      auto at = [&] { return detail + "\n" + std::string(key) + " policy " + std::to_string(i) +
                             " from month " + std::to_string(from); };
      base::Result<assumptions::Resolved<T>> first = v.ForFrom(policies[i], from);
      base::Result<assumptions::Resolved<T>> again = v.ForFrom(policies[i], from);
      base::Result<assumptions::Resolved<T>> copied = copy.ForFrom(policies[i], from);
      expectThen(sameAnswer(first, again), "an input resolved twice gives the same answer", at);
      expectThen(sameAnswer(first, copied), "a copy of an input resolves as the input", at);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFields f(data, size);
  std::string_view yaml = f.size() > 1 ? f.after(1) : f.at(0);
  std::string_view csv = f.size() > 1 ? f.at(0) : std::string_view();
  if (yaml.find('/') != std::string_view::npos) return 0;
  writeTempFile("varying_resolve", "t.csv", csv);
  const std::string base = writeTempFile("varying_resolve", "base.yaml", yaml);
  const std::string detail = "table:\n" + escaped(csv) + "\nyaml:\n" + escaped(yaml);

  fuzzVaryingBlock block;
  if (base::Error err = yamlx::Decode(yaml, block)) return 0;
  if (!assumptions::resolveTables(block, base).empty()) return 0;
  if (!assumptions::PendingTables(block).empty()) return 0;
  try {
    checkVarying(block.Scalar, "scalar", detail);
    checkVarying(block.Label, "label", detail);
    checkVarying(block.Rates, "rates", detail);
  } catch (const std::exception& e) {
    fail("a loaded input resolves without throwing", detail + "\nthrew: " + e.what());
  }
  return 0;
}
