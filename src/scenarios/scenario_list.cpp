#include "scenarios/scenario_list.h"

#include <unordered_set>

#include "base/format.h"
#include "base/strconv.h"
#include "base/strings.h"
#include "yamlx/limits.h"

namespace quorvelin::scenarios {
namespace {

// A bound of a list part: a whole number of 1 or more.
base::Result<int64_t> listBound(std::string_view text) {
  const std::string t = base::TrimSpace(text);
  base::Result<int64_t> n = base::Atoi(t);
  if (!n || *n < 1) return base::Errorf("%q must be a scenario number (1 or more), a range such as 1-3, or all", t);
  return *n;
}

}  // namespace

base::Result<ScenarioList> ParseList(std::string_view text) {
  const std::string list = base::TrimSpace(text);
  if (base::ToLower(list) == "all") return ScenarioList{.All = true};
  ScenarioList out;
  std::unordered_set<int64_t> seen;
  for (const std::string& part : base::Split(list, ",")) {
    const size_t dash = part.find('-');
    const std::string_view p = part;
    QV_ASSIGN_OR_RETURN(int64_t lo, listBound(dash == std::string::npos ? p : p.substr(0, dash)));
    QV_ASSIGN_OR_RETURN(int64_t hi, listBound(dash == std::string::npos ? p : p.substr(dash + 1)));
    if (hi < lo) return base::Errorf("range %s runs backwards", base::TrimSpace(part));
    // Both bounds are at least 1, so the size fits; the sum with the count
    // gathered may not, so it is taken unsigned (at most 2^63 + 10000).
    const uint64_t size = static_cast<uint64_t>(hi - lo) + 1;
    const uint64_t total = size + out.Numbers.size();
    if (total > static_cast<uint64_t>(yamlx::MaxScenarios)) {
      return yamlx::OverLimit(base::Sprintf("scenario list %q", list), base::Sprintf("%d scenarios", total),
                              yamlx::MaxScenarios, "run fewer scenarios at once");
    }
    for (int64_t n = lo;; ++n) {
      if (seen.insert(n).second) out.Numbers.push_back(n);
      if (n == hi) break;
    }
  }
  return out;
}

base::Result<std::vector<int64_t>> ResolveList(std::string_view text, int64_t count, std::string_view file) {
  QV_ASSIGN_OR_RETURN(ScenarioList list, ParseList(text));
  if (list.All) {
    std::vector<int64_t> all;
    for (int64_t n = 1; n <= count; ++n) all.push_back(n);
    return all;
  }
  for (int64_t n : list.Numbers) {
    if (n > count) return base::Errorf("scenario %d is not in %s (it has %d)", n, file, count);
  }
  return std::move(list.Numbers);
}

}  // namespace quorvelin::scenarios
