#include "runner/outputs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include <unistd.h>

#include "platform/sha256.h"

#include "platform/files.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using base::Error;
using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;

TEST(Fixed, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double x;
    int d;
    std::string want;
  } cases[] = {
      {-4e-7, 6, "0.000000"},
      {-0.04, 1, "0.0"},
      {-0.06, 1, "-0.1"},
      {1e-10, 2, "0.00"},
      {3e-10, 10, "0.0000000000"},
      {-1e-10, 6, "0.000000"},
      {-0.4, 0, "0"},
      {-0.6, 0, "-1"},
      {2.5, 0, "2"},  // ties to even
      {0.125, 2, "0.12"},
      {1e21, 6, "1000000000000000000000.000000"},
      {123456789.5, 1, "123456789.5"},
      {nan, 6, "NaN"},
      {inf, 6, "+Inf"},
      {-inf, 6, "-Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(fixed(c.x, c.d), c.want);
    std::string s = "x,";
    appendFixed(s, c.x, c.d);
    EXPECT_EQ(s, "x," + c.want);
  }
}

class OutputsTest : public testkit::TempDirTest {};

// The protocol: what each way of ending an output leaves at the path and
// beside it.
TEST(FileNameOf, Cases) {
  const std::string long101(101, 'a');
  struct Case {
    std::string id;
    std::string want;  // ending "-": followed by the identifier's first eight digest digits
  } cases[] = {
      {"POL-001.A", "POL-001.A"}, {"POL 001", "POL_001-"},  {"con", "con-"},   {"LPT1.csv", "LPT1.csv-"},
      {"COM0", "COM0"},           {"COMX", "COMX"},         {"é", "__-"},       {long101, std::string(100, 'a') + "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string want = c.want;
    if (want.ends_with("-")) want += platform::SHA256Hex(c.id).substr(0, 8);
    EXPECT_EQ(fileNameOf(c.id), want);
  }
  EXPECT_EQ(pcts(std::vector<double>{1e-7, 0.5, 1}), "0.0000001|0.5|1");
}

TEST_F(OutputsTest, Protocol) {
  struct {
    std::string name;
    std::string earlier;  // the file at the path before, "" for none
    bool staleTmp;
    std::function<Error(const std::string& path)> act;
    std::string wantErr;  // "" for success
    std::string want;     // the file at the path afterwards
  } cases[] = {
      {"rows fail: earlier file kept", "old,bytes\r\n1,2\n", false,
       [](const std::string& p) {
         return writeCSV(p, {"a", "b"}, [](base::csv::Writer& w) -> Error {
           (void)w.Write({"1", "2"});
           return base::New("rows broke");
         });
       },
       "rows broke", "old,bytes\r\n1,2\n"},
      {"stale tmp truncated and reused", "", true,
       [](const std::string& p) {
         return writeCSV(p, {"a", " b", "\\."}, [](base::csv::Writer& w) { return w.Write({"x,y", "", "1"}); });
       },
       "", "a,\" b\",\"\\.\"\n\"x,y\",,1\n"},
      {"close twice, abort after close", "old\n", false,
       [](const std::string& p) -> Error {
         QV_ASSIGN_OR_RETURN(outFile f, createOutput(p));
         QV_TRY(f.Write("new\n"));
         QV_TRY(f.Close());
         QV_TRY(f.Close());
         f.Abort();
         return {};
       },
       "", "new\n"},
      {"abort keeps the earlier file", "old\n", false,
       [](const std::string& p) -> Error {
         QV_ASSIGN_OR_RETURN(outFile f, createOutput(p));
         QV_TRY(f.Write("new\n"));
         f.Abort();
         QV_TRY(f.Close());  // nothing left to do
         return {};
       },
       "", "old\n"},
      {"dropped without close", "old\n", false,
       [](const std::string& p) -> Error {
         QV_ASSIGN_OR_RETURN(outFile f, createOutput(p));
         return f.Write("new\n");
       },
       "", "old\n"},
      {"comments before the header", "", false,
       [](const std::string& p) { return WriteCSVFile(p, {"a", "b"}, {"h1", "h2"}, {{"1", "2"}}); }, "",
       "# a\n# b\nh1,h2\n1,2\n"},
      {"csvOut: close then abort", "", false,
       [](const std::string& p) -> Error {
         QV_ASSIGN_OR_RETURN(auto o, newCSVOut(p));
         QV_TRY(o->writer().Write({"h"}));
         QV_TRY(o->close());
         o->abort();
         return o->close();
       },
       "", "h\n"},
      {"csvOut: abort then close", "old\n", false,
       [](const std::string& p) -> Error {
         QV_ASSIGN_OR_RETURN(auto o, newCSVOut(p));
         QV_TRY(o->writer().Write({"h"}));
         o->abort();
         return o->close();
       },
       "", "old\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = path("out.csv");
    (void)platform::Remove(p);
    if (!c.earlier.empty()) write("out.csv", c.earlier);
    if (c.staleTmp) write("out.csv.tmp", std::string(10000, 'z'));
    Error err = c.act(p);
    if (c.wantErr.empty()) {
      EXPECT_THAT(err, IsOk());
    } else {
      EXPECT_THAT(err, HasMessage(c.wantErr));
    }
    if (c.want.empty()) {
      EXPECT_FALSE(platform::Exists(p));
    } else {
      EXPECT_EQ(read("out.csv"), c.want);
    }
    EXPECT_FALSE(platform::Exists(p + ".tmp"));
  }
}

TEST_F(OutputsTest, FailuresNameTheFileAndLeaveNoTemporary) {
  Error err = writeCSV(path("nope/a.csv"), {"h"}, [](base::csv::Writer&) { return Error(); });
  EXPECT_THAT(err, HasMessage(::testing::HasSubstr("nope/a.csv.tmp: no such file or directory")));

  // A folder in the way of the rename: the temporary file goes, the folder stays.
  write("busy.csv/keep", "k");
  err = writeCSV(path("busy.csv"), {"h"}, [](base::csv::Writer&) { return Error(); });
  EXPECT_THAT(err, HasMessage(::testing::HasSubstr("rename")));
  EXPECT_FALSE(platform::Exists(path("busy.csv.tmp")));
  EXPECT_EQ(read("busy.csv/keep"), "k");

  // A temporary name that links elsewhere is refused; the linked file keeps its bytes.
  write("precious.txt", "keep me");
  ASSERT_EQ(::symlink(path("precious.txt").c_str(), path("linked.csv.tmp").c_str()), 0);
  err = writeCSV(path("linked.csv"), {"h"}, [](base::csv::Writer&) { return Error(); });
  EXPECT_THAT(err, HasMessage(::testing::HasSubstr("linked.csv.tmp")));
  EXPECT_EQ(read("precious.txt"), "keep me");
  EXPECT_FALSE(platform::Exists(path("linked.csv")));
}

TEST_F(OutputsTest, WatchRecordsOnlyUnderItsFolder) {
  auto [w, stop] = watchOutputs(path("out/scenario_3/"));
  auto [other, stopOther] = watchOutputs(path("out/scenario_3"));
  seeOutput(path("out/scenario_3/a.csv"));
  seeOutput(path("out/scenario_3/line1/./b.csv"));
  seeOutput(path("out/scenario_30/a.csv"));
  seeOutput(path("out/scenario_3"));
  stop();
  seeOutput(path("out/scenario_3/late.csv"));
  stopOther();
  EXPECT_THAT(w->paths(), ElementsAre(path("out/scenario_3/a.csv"), path("out/scenario_3/line1/b.csv")));
  EXPECT_THAT(other->paths(), ElementsAre(path("out/scenario_3/a.csv"), path("out/scenario_3/line1/b.csv"),
                                          path("out/scenario_3/late.csv")));
}

TEST_F(OutputsTest, RemoveDeletesWhatTheWorkWrote) {
  ASSERT_THAT(platform::MkdirAll(path("out/kept_empty"), 0755), IsOk());
  write("out/earlier.csv", "e");
  const std::string sc = path("out/s1");
  auto before = existing({path("out"), path("out/kept_empty"), sc, sc + "/line1", sc + "/line2"});
  EXPECT_EQ(before.at(sc), false);
  EXPECT_EQ(before.at(path("out/kept_empty")), true);

  auto [w, stop] = watchOutputs(sc);
  ASSERT_THAT(platform::MkdirAll(sc + "/line1", 0755), IsOk());
  ASSERT_THAT(platform::MkdirAll(sc + "/line2", 0755), IsOk());
  ASSERT_THAT(writeCSV(sc + "/line1/a.csv", {"h"}, [](base::csv::Writer&) { return Error(); }), IsOk());
  ASSERT_THAT(writeCSV(sc + "/top.csv", {"h"}, [](base::csv::Writer&) { return Error(); }), IsOk());
  auto half = createOutput(sc + "/line2/half.csv");  // still open: only its ".tmp" exists
  ASSERT_THAT(half, IsOk());
  write("out/s1/line2/foreign.txt", "not through the outputs");
  stop();

  ASSERT_THAT(w->remove(before), IsOk());
  EXPECT_FALSE(platform::Exists(sc + "/line1"));
  EXPECT_FALSE(platform::Exists(sc + "/top.csv"));
  EXPECT_FALSE(platform::Exists(sc + "/line2/half.csv.tmp"));
  EXPECT_THAT(names("out/s1"), ElementsAre("line2"));
  EXPECT_THAT(names("out/s1/line2"), ElementsAre("foreign.txt"));
  EXPECT_TRUE(platform::Exists(path("out/kept_empty")));
  EXPECT_EQ(read("out/earlier.csv"), "e");
  half->Abort();
}

// Many tasks beginning outputs while watches come and go (run under the
// sanitizers).
TEST_F(OutputsTest, WatchesAcrossThreads) {
  for (int t = 0; t < 8; ++t) ASSERT_THAT(platform::MkdirAll(path("t" + std::to_string(t)), 0755), IsOk());
  auto [w, stop] = watchOutputs(dir());
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        auto [mine, stopMine] = watchOutputs(path("t" + std::to_string(t)));
        const std::string p = path("t" + std::to_string(t) + "/f" + std::to_string(i) + ".csv");
        EXPECT_THAT(writeCSV(p, {"h"}, [](base::csv::Writer& cw) { return cw.Write({"1"}); }), IsOk());
        stopMine();
        EXPECT_EQ(mine->paths().size(), 1u);
      }
    });
  }
  threads.clear();
  stop();
  EXPECT_EQ(w->paths().size(), 400u);
  EXPECT_THAT(w->remove(existing({})), IsOk());
  EXPECT_THAT(names("t7"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorvelin::runner
