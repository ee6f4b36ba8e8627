#include "runner/stored.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"

namespace quorvelin::runner {
namespace {

TEST(StreamedFiles, ByRunAndLine) {
  struct Case {
    bool seriatim, policySummary, rejectRows;
    const char* detail;
    bool fromPlan;
    std::vector<std::string> files;
    bool streams;
  } cases[] = {
      {false, false, false, "", false, {"rejected_records.csv", "model_point_groups.csv"}, true},
      {true, false, false, "", false, {"rejected_records.csv"}, false},
      {true, false, true, "", false, {"rejected_records.csv"}, true},
      {true, true, false, "", false, {"rejected_records.csv", "policy_summary.csv"}, true},
      {true, false, false, " P1 ", false, {"rejected_records.csv"}, true},
      {true, false, false, "  ", false, {"rejected_records.csv"}, false},
      {false, false, true, "", true, {}, false},
      {false, true, false, "", true, {"policy_summary.csv"}, true},
  };
  for (const Case& c : cases) {
    Options o;
    o.Seriatim = c.seriatim;
    o.PolicySummary = c.policySummary;
    o.RejectRows = c.rejectRows;
    o.Detail = c.detail;
    SCOPED_TRACE(testing::Message() << c.seriatim << c.policySummary << c.rejectRows << "[" << c.detail << "]"
                                    << c.fromPlan);
    EXPECT_EQ(streamedFiles(o, c.fromPlan), c.files);
    EXPECT_EQ(lineStreams(o, c.fromPlan), c.streams);
  }
}

TEST(ThroughStore, WithoutAStoreProjectsOnceAndPassesItsError) {
  shared sh;
  int calls = 0;
  base::Result<int> r = throughStore<int>(sh, [&]() -> base::Result<int> { return ++calls; });
  ASSERT_THAT(r, testkit::IsOk());
  EXPECT_EQ(*r, 1);
  EXPECT_THAT(throughStore<int>(sh, []() -> base::Result<int> { return base::Errorf("line term: boom"); }),
              testkit::HasMessage("line term: boom"));
}

}  // namespace
}  // namespace quorvelin::runner
