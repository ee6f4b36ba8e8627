#include "gui/lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/node.h"

namespace quorvelin::gui {
namespace {

using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TreatyPaths, ReadsTextsListsAndFileMaps) {
  struct Case {
    std::string yaml;  // the value of `r`
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"r: none", {}},
      {"r: '   '", {}},
      {"r: ' q.yaml '", {"q.yaml"}},
      {"r: [a.yaml, {file: b.yaml, allowance_overrides: {}}, '', {other: c.yaml}, 3]", {"a.yaml", "b.yaml"}},
      {"r: {file: a.yaml}", {}},
      {"r: ~", {}},
  };
  for (const Case& c : cases) {
    base::Result<yamlx::NodePtr> top = yamlx::ParseText(c.yaml, "");
    ASSERT_TRUE(top) << c.yaml;
    EXPECT_EQ(treatyPaths((*top)->Get("r")), c.want) << c.yaml;
  }
}

TEST(LinesOf, PassesOverUnknownKeysAndFillsNewSalesLines) {
  auto [lines, err] = linesOf(R"(valuation_date: 2025-12-31
lines_of_business:
  - name: term
    product: term
    inforce: inforce/term.csv
    inforce_layout: inforce/term.yaml
    assumptions: basis/term.yaml
    reinsurance: [reinsurance/quota.yaml]
    tags: [a]
  - name: term_sales
    new_sales_of: term
    new_business: sales_term.yaml
    assumptions: basis/sales.yaml
)");
  ASSERT_THAT(err, IsOk());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Product, "term");
  EXPECT_EQ(lines[1].InforceLayout, "inforce/term.yaml");
  EXPECT_EQ(lines[1].Assumptions, "basis/sales.yaml");  // its own stays
  EXPECT_EQ(lines[1].Inforce, "");
  EXPECT_THAT(treatyPaths(lines[1].Reinsurance), ElementsAre("reinsurance/quota.yaml"));
}

TEST(LinesOf, KeepsWhatDecodesBesideAnError) {
  auto [lines, err] = linesOf("lines_of_business:\n  - name: a\n    product: [x]\n  - name: b\n");
  EXPECT_FALSE(err.ok());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Name, "b");
  auto [none, bad] = linesOf("lines_of_business: [\n");
  EXPECT_FALSE(bad.ok());
  EXPECT_THAT(none, IsEmpty());
}

TEST(LoadRunFileOrDefault, MissingGivesTheDefaultOtherFailuresTheError) {
  testkit::TempDir d;
  auto [rf, err] = loadRunFileOrDefault(d.path("config/run.yaml"));
  ASSERT_THAT(err, IsOk());
  EXPECT_EQ(rf, defaultRunFile());
  EXPECT_EQ(rf.Out, "../output");
  EXPECT_TRUE(rf.PolicySummary);
  auto [bad, badErr] = loadRunFileOrDefault(d.write("config/bad.yaml", "projection: [\n"));
  EXPECT_FALSE(badErr.ok());
  EXPECT_EQ(bad, runner::RunFile{});
}

}  // namespace
}  // namespace quorvelin::gui
