#include "runner/grouping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/synthetic_loop_test.h"
#include "platform/files.h"
#include "testkit/byte_source.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

namespace groupingSynth = engine::synthetic;
using testkit::HasMessage;
using testkit::IsOk;

std::vector<std::string> drainIDs(projection::Source& src) {
  std::vector<std::string> ids;
  for (base::Result<projection::ModelPoint> mp = src.Next(); mp; mp = src.Next()) ids.push_back(mp->ID);
  return ids;
}

// P1 and P2 project alike, K3 too but stays apart for detail, P4 differs.
std::vector<projection::ModelPoint> fourRecords() {
  std::vector<projection::ModelPoint> mps = {groupingSynth::record("P1"), groupingSynth::record("P2"), groupingSynth::record("K3"), groupingSynth::record("P4")};
  mps[3].Face = 5;
  return mps;
}

constexpr const char* groupedFour = "grouped     4 records into 3 model points (-seriatim projects each record)\n";

class GroupingTest : public testkit::TempDirTest {
 protected:
  std::string groupsPath() const { return dir() + "/model_point_groups.csv"; }
  bool exists(const std::string& p) const { return std::ifstream(p).good(); }

  const engine::Engine eng = engine::synthetic::termEngine(12);
};

TEST_F(GroupingTest, EachRecordMapsToItsModelPointAndDetailRecordsStandAlone) {
  groupingSynth::listSource src(fourRecords());
  std::ostringstream log;
  base::Result<groupedRecords> g = groupRecords(eng, src, " K3 ", dir(), log, nullptr);
  ASSERT_THAT(g, IsOk());
  EXPECT_EQ(drainIDs(*g->source), (std::vector<std::string>{"P1", "K3", "P4"}));
  EXPECT_TRUE(exists(groupsPath() + ".tmp"));  // not in place before the close
  EXPECT_FALSE(exists(groupsPath()));
  ASSERT_THAT(g->files.close(), IsOk());
  EXPECT_EQ(read("model_point_groups.csv"), "id,model_point\nP1,P1\nP2,P1\nK3,K3\nP4,P4\n");
  EXPECT_EQ(log.str(), groupedFour);
  g->files.abort();  // after the close: the file stays
  EXPECT_TRUE(exists(groupsPath()));
}

TEST_F(GroupingTest, NoFileWhenNothingMergedOrNoFolderOrAborted) {
  struct Case {
    const char* name;
    std::vector<projection::ModelPoint> records;
    bool folder, abort;
    const char* log;
  } cases[] = {
      {"all distinct", {groupingSynth::record("P1"), groupingSynth::record("P2", 1, 50)}, true, false,
       "grouped     2 records into 2 model points (-seriatim projects each record)\n"},
      {"no folder", fourRecords(), false, false,
       "grouped     4 records into 4 model points (-seriatim projects each record)\n"},
      {"aborted", fourRecords(), true, true, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    groupingSynth::listSource src(std::move(c.records));
    std::ostringstream log;
    base::Result<groupedRecords> g = groupRecords(eng, src, "K3,P1,P2,P4", c.folder ? dir() : "", log, nullptr);
    ASSERT_THAT(g, IsOk());
    (void)drainIDs(*g->source);
    if (c.abort) {
      g->files.abort();
    } else {
      ASSERT_THAT(g->files.close(), IsOk());
    }
    EXPECT_FALSE(exists(groupsPath()));
    EXPECT_FALSE(exists(groupsPath() + ".tmp"));
    EXPECT_EQ(log.str(), c.log);
  }
}

TEST_F(GroupingTest, AGroupingThatGivesUpSaysSo) {
  std::vector<projection::ModelPoint> mps;
  for (int i = 0; i <= engine::groupGiveUpAt; ++i) {
    mps.push_back(groupingSynth::record("D" + std::to_string(i)));
    mps.back().Face = 1000 + i;
  }
  groupingSynth::listSource src(std::move(mps));
  std::ostringstream log;
  base::Result<groupedRecords> g = groupRecords(eng, src, "", "", log, nullptr);
  ASSERT_THAT(g, IsOk());
  EXPECT_EQ(drainIDs(*g->source).size(), size_t(engine::groupGiveUpAt + 1));
  ASSERT_THAT(g->files.close(), IsOk());
  EXPECT_EQ(log.str(),
            "grouped     20001 records into 20001 model points; mostly unique, so the rest were projected one by one "
            "(-seriatim projects each record)\n");
}

TEST_F(GroupingTest, AFailingRecordAbortsTheGroupsFile) {
  // The first record's hook write is fine; a source error ends grouping.
  class failing final : public projection::Source {
   public:
    base::Result<projection::ModelPoint> Next() override {
      if (n_++ == 0) return groupingSynth::record("P1");
      return std::unexpected(base::New("row 3: bad face"));
    }

   private:
    int n_ = 0;
  } src;
  std::ostringstream log;
  EXPECT_THAT(groupRecords(eng, src, "", dir(), log, nullptr), HasMessage("row 3: bad face"));
  EXPECT_FALSE(exists(groupsPath()));
  EXPECT_FALSE(exists(groupsPath() + ".tmp"));
}

TEST_F(GroupingTest, HeldGroupsReplayByteForByteWithoutReading) {
  base::Result<std::unique_ptr<projection::InforceReader>> reader = projection::InforceReader::New(
      testkit::SourceOf("id\n"),
      *projection::ParseInforceLayout("name: admin\nfile: {type: delimited, header: true}\nfields:\n  id: {column: id}\n",
                                      "admin.yaml"));
  ASSERT_THAT(reader, IsOk());
  auto budget = std::make_shared<heldBudget>();
  preparedLine pl;
  std::ostringstream firstLog;
  const std::string first = dir() + "/first", second = dir() + "/second";
  ASSERT_THAT(platform::MkdirAll(first, 0755), IsOk());
  ASSERT_THAT(platform::MkdirAll(second, 0755), IsOk());
  {
    capture c("k", {}, false, budget);
    groupingSynth::listSource src(fourRecords());
    base::Result<groupedRecords> g = groupRecords(eng, src, "K3", first, firstLog, &c);
    ASSERT_THAT(g, IsOk());
    (void)drainIDs(*g->source);
    ASSERT_THAT(g->files.close(), IsOk());
    c.finish(pl, **reader);
  }
  ASSERT_NE(pl.held, nullptr);
  EXPECT_EQ(budget->bytes(), pl.held->bytes);
  EXPECT_EQ(pl.held->groupStats.Records, 4);

  std::ostringstream againLog;
  base::Result<groupedRecords> again = replayGroups(pl.held, second, againLog);
  ASSERT_THAT(again, IsOk());
  EXPECT_EQ(drainIDs(*again->source), (std::vector<std::string>{"P1", "K3", "P4"}));
  ASSERT_THAT(again->files.close(), IsOk());
  EXPECT_EQ(read("second/model_point_groups.csv"), read("first/model_point_groups.csv"));
  EXPECT_EQ(againLog.str(), firstLog.str());
  EXPECT_EQ(againLog.str(), groupedFour);
}

// A payout line over three benefit streams, P1 twice.
class DetailOptionsTest : public GroupingTest {
 protected:
  void SetUp() override {
    GroupingTest::SetUp();
    const std::string layout = write("layout.yaml",
                                     "name: admin\nfile: {type: delimited, header: true}\nfields:\n"
                                     "  id: {column: id}\n  sex: {column: sex}\n  issue_age: {column: age}\n"
                                     "  issue_date: {column: issued}\n  annuity_payment: {column: payment}\n");
    pl.line.Name = "spia";
    pl.line.Product = "spia";
    pl.line.InforceLayout = layout;
    pl.line.Inforce = write("inforce.csv",
                            "id,sex,age,issued,payment\nP1,M,40,2020-01-01,1000\nP1,F,41,2020-01-01,1000\n"
                            "P2,M,42,2020-01-01,1000\n");
    base::Result<projection::InforceLayout> l = projection::LoadInforceLayout(layout);
    ASSERT_THAT(l, IsOk());
    pl.layout = std::make_shared<const projection::InforceLayout>(std::move(*l));
    auto set = std::make_shared<projection::Settings>();
    set->ValuationDate = *base::Date::FromYMD(2024, 12, 31);
    sh.settings = set;
  }
  preparedLine pl;
  shared sh;
};

TEST_F(DetailOptionsTest, SizingHintsByKindOfSetting) {
  struct Case {
    const char* detail;
    bool duplicates, folder;
    bool detailOn;
    int64_t records, detailMax;
  } cases[] = {
      {" all ", false, true, true, 3, 0},
      {"all", true, false, false, 0, 0},    // no folder: the engine keeps no detail
      {"P9,P2", false, true, true, 3, 2},   // unique identifiers: the count of entries
      {"P1", true, true, true, 3, 2},       // repeated identifiers: the file is read
      {"P9", true, true, false, 0, 0},      // selecting nothing switches detail off
      {"P9", false, true, true, 3, 1},
      {"  ", false, true, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.detail) + (c.duplicates ? " duplicates" : "") + (c.folder ? "" : " no folder"));
    pl.line.AllowDuplicateIDs = c.duplicates;
    Options o;
    o.Detail = c.detail;
    engine::RunOptions opts;
    ASSERT_THAT(setDetailOptions(pl, o, sh, c.folder ? dir() : "", opts), IsOk());
    EXPECT_EQ(static_cast<bool>(opts.Detail), c.detailOn);
    EXPECT_EQ(static_cast<bool>(opts.OnDetail), c.detailOn);
    EXPECT_EQ(opts.Records, c.records);
    EXPECT_EQ(opts.DetailMax, c.detailMax);
  }
}

TEST_F(DetailOptionsTest, RecordCountsSkipRejectedRowsOnlyWhenAsked) {
  std::string data = read("inforce.csv") + "P3,M,notanage,2020-01-01,1000\n";
  pl.line.Inforce = write("bad.csv", data);
  pl.line.AllowDuplicateIDs = true;
  auto want = [](const projection::ModelPoint& mp) { return mp.ID == "P1"; };
  base::Result<std::pair<int64_t, int64_t>> counts = pl.detailRecordCounts(want, true, sh);
  ASSERT_THAT(counts, IsOk());
  EXPECT_EQ(*counts, std::make_pair(int64_t{3}, int64_t{2}));
  EXPECT_FALSE(pl.detailRecordCounts(want, false, sh).has_value());
}

TEST_F(DetailOptionsTest, EachDetailRecordGetsItsOwnFile) {
  Options o;
  o.Detail = "all";
  engine::RunOptions opts;
  ASSERT_THAT(setDetailOptions(pl, o, sh, dir(), opts), IsOk());
  ASSERT_TRUE(opts.OnDetail);
  for (const char* id : {"POL-1", "POL/1", "POL-1"}) {
    engine::Result r;
    r.ModelPointID = id;
    r.Flows = eng.NewCashFlows();
    ASSERT_THAT(opts.OnDetail(r), IsOk());
  }
  EXPECT_TRUE(exists(dir() + "/POL-1_cashflows.csv"));
  EXPECT_TRUE(exists(dir() + "/POL-1__record_2_cashflows.csv"));
  engine::Result noFlows;
  noFlows.ModelPointID = "P9";
  EXPECT_THAT(opts.OnDetail(noFlows), HasMessage("P9: the record's cash flows were not kept"));
}

}  // namespace
}  // namespace quorvelin::runner
