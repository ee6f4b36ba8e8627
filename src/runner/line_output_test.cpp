#include "runner/line_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;

class LineOutput : public testkit::TempDirTest {};

TEST_F(LineOutput, AReplayWithoutStreamedFilesIsRefused) {
  preparedLine pl;
  pl.line.Name = "term";
  pl.line.Inforce = "term.csv";
  lineResult lr;
  lr.replay = true;
  EXPECT_THAT(writeStreamed(pl, dir(), lr, Options{}),
              HasMessage("the line's result holds no streamed files: project the line"));
}

TEST_F(LineOutput, AReplayWritesItsStreamedFilesAndDropsStaleOnes) {
  write("term/rejected_records.csv", "old\n");
  write("term/model_point_groups.csv", "old\n");
  write("term/policy_summary.csv", "kept\n");
  write("term/groups.csv", "id,model_point\nP1,P1\n");
  preparedLine pl;
  pl.line.Inforce = "term.csv";
  lineResult kept;
  ASSERT_THAT(keepStreamed(kept, path("term"), {"groups.csv", "missing.csv"}), IsOk());
  ASSERT_TRUE(kept.streamed);
  ASSERT_EQ(kept.streamed->size(), 1u);
  ASSERT_THAT(writeStreamed(pl, path("term"), kept, Options{}), IsOk());
  EXPECT_EQ(names("term"), (std::vector<std::string>{"groups.csv", "policy_summary.csv"}));
  EXPECT_EQ(read("term/groups.csv"), "id,model_point\nP1,P1\n");
}

TEST_F(LineOutput, AStoredLoadReportTakesItsRowsBackInPlace) {
  const std::string text = "section,key,value\ncount,records,3\ntotal,face,10\n";
  const size_t mid = text.find("total");
  struct Case {
    std::string name;
    int64_t groupsAt, notAppliedAt;
    std::string groups;
    std::vector<std::string> notApplied;
    std::string want;
  } cases[] = {
      {"as stored", 5, 9, "", {}, text},
      {"both in place", static_cast<int64_t>(mid), static_cast<int64_t>(text.size()), "too many", {"a.b", "c"},
       text.substr(0, mid) + "warning,groups,too many\n" + text.substr(mid) +
           "warning,sensitivity,a.b\nwarning,sensitivity,c\n"},
      {"positions past the text and out of order", 1000, 2, "g", {"x"},
       text + "warning,groups,g\nwarning,sensitivity,x\n"},
      {"not applied before the groups", static_cast<int64_t>(mid), 0, "g", {"x"},
       text.substr(0, mid) + "warning,groups,g\nwarning,sensitivity,x\n" + text.substr(mid)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lineResult lr;
    lr.loadReportCSV = text;
    lr.groupsAt = c.groupsAt;
    lr.notAppliedAt = c.notAppliedAt;
    ASSERT_THAT(writeLoadReport(lr, path("load_report.csv"), c.groups, c.notApplied), IsOk());
    EXPECT_EQ(read("load_report.csv"), c.want);
  }
  EXPECT_THAT(writeLoadReport(lineResult{}, path("none.csv"), "", {}),
              HasMessage("the line's result holds no load report"));
}

}  // namespace
}  // namespace quorvelin::runner
