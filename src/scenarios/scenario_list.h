// Scenario lists: the text by which a run, a sensitivity or a generator says
// which scenarios of a set to use.
//
//   ParseList(" ALL ")        // {.All = true}
//   ParseList("5,1-3,2")      // {.Numbers = {5, 1, 2, 3}}: first appearance order
//   ResolveList("all", 3, "rates.yaml")   // {1, 2, 3}
//   ResolveList("2,9", 5, "rates.yaml")   // "scenario 9 is not in rates.yaml (it has 5)"
//
// A list names at most MaxScenarios scenarios, every range counted whole.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quorvelin::scenarios {

// A parsed scenario list: all, or numbers (each 1 or more, no repeats, in the
// order they first appear in the text).
struct ScenarioList {
  bool All = false;
  std::vector<int64_t> Numbers{};
};

// Reads "all" (any case, blanks around) or numbers and ranges joined by
// commas (5,1-3); the first fault ends the parse.
base::Result<ScenarioList> ParseList(std::string_view text);

// The numbers of a list in a set of `count` scenarios (`file` names the set
// in messages): all gives 1 to count.
base::Result<std::vector<int64_t>> ResolveList(std::string_view text, int64_t count, std::string_view file);

}  // namespace quorvelin::scenarios
