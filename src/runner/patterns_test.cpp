#include "runner/patterns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvelin::runner {
namespace {

// The groups of the first match, or nothing when the text does not match.
std::vector<std::string> groups(const platform::Regex& re, std::string_view text) {
  std::vector<std::string> out;
  std::vector<std::string_view> m = re.FindSubmatch(text);
  for (size_t i = 1; i < m.size(); ++i) out.emplace_back(m[i]);
  if (m.empty()) out.emplace_back("(no match)");
  return out;
}

TEST(Patterns, AgeBandsCellsLinesAndSensitivityNames) {
  using G = std::vector<std::string>;
  const G none = {"(no match)"};
  struct Case {
    const platform::Regex& re;
    std::string text;
    G want;
  } cases[] = {
      {ageBand(), "35-44", {"35", "44"}},
      {ageBand(), " 35 -\t44 ", {"35", "44"}},
      {ageBand(), "0-120", {"0", "120"}},
      {ageBand(), "35-", none},
      {ageBand(), "35-44-50", none},
      {ageBand(), "-5-10", none},
      {ageBand(), "35.5-44", none},
      {ageBand(), "age 35-44", none},
      {cellsLine(), "cells line 12: weight \"\" is not a number", {"12"}},
      {cellsLine(), "in.csv: cells line 3: account_value", {"3"}},
      {cellsLine(), "cells line x", none},
      {cellsLine(), "in-force line 12", none},
      {sensitivityName(), "lapse_up-2", {}},
      {sensitivityName(), "A", {}},
      {sensitivityName(), "", none},
      {sensitivityName(), "lapse up", none},
      {sensitivityName(), "lapse.up", none},
      {sensitivityName(), "lapse_up\n", none},
  };
  for (const Case& c : cases) EXPECT_EQ(groups(c.re, c.text), c.want) << c.re.String() << " on " << c.text;
}

}  // namespace
}  // namespace quorvelin::runner
