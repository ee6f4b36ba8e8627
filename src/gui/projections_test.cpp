#include "gui/projections.h"

#include <sys/stat.h>
#include <utime.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/models.h"
#include "gui/server.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testkit::IsOk;

std::unique_ptr<Server> serverAt(testkit::TempDir& d, const std::string& runFile) {
  Options o;
  o.ConfigDir = d.path("cfg");
  auto s = Server::New(runFile, o);
  EXPECT_THAT(s, IsOk());
  return std::move(*s);
}

TEST(ModelPath, FollowsTheChainToTheModel) {
  testkit::TempDir d;
  d.write("m/projection.yaml", "lines_of_business: []\nscenarios:\n  interest: rates_interest.yaml\n");
  d.write("m/projections/p2.projection.yaml", "extends: ../projection.yaml\nvaluation_date: 2024-12-31\n");
  d.write("m/projections/p2.yaml", "projection: p2.projection.yaml\n");
  d.write("loop/a.yaml", "extends: b.yaml\n");
  d.write("loop/b.yaml", "extends: a.yaml\n");
  Files& fs = disk();
  EXPECT_EQ(modelPath(fs, d.path("m/projections/p2.yaml"), ""), d.path("m/projection.yaml"));
  EXPECT_EQ(projectionChainOf(fs, d.path("loop/a.yaml")),
            (std::vector<std::string>{d.path("loop/a.yaml"), d.path("loop/b.yaml")}));
  EXPECT_EQ(modelOf(fs, d.path("loop/a.yaml")), d.path("loop/b.yaml"));  // none declares lines: the last
  // A run file not written yet beside a remembered model stands for it.
  EXPECT_EQ(modelPath(fs, d.path("m/run.yaml"), d.path("m/projection.yaml")), d.path("m/projection.yaml"));
  // Without a remembered model, a missing run file means projection.yaml beside it.
  EXPECT_EQ(runProjectionPath(fs, d.path("x/run.yaml"), ""), d.path("x/projection.yaml"));
  d.write("bad/run.yaml", "projection: [\n");
  EXPECT_EQ(modelPath(fs, d.path("bad/run.yaml"), ""), "");
  EXPECT_EQ(setName("/s/base_interest.yaml"), "base");
  EXPECT_EQ(setName("/s/_index.yaml"), "_index");
  EXPECT_TRUE(base::Is(mayWriteRunFile(fs, d.path("m/gone.yaml"), false), ErrProjectionGone()));
  EXPECT_THAT(mayWriteRunFile(fs, d.path("m/gone.yaml"), true), IsOk());
}

TEST(Projections, ListsTheModelsRunFiles) {
  testkit::TempDir d;
  d.write("m/projection.yaml", "lines_of_business: []\nscenarios:\n  run: 1-9\n");
  d.write("m/run.yaml", "projection: projection.yaml\nscenarios: \"\"\n");
  d.write("m/other.yaml", "lines: [a]\n");  // no run-file mark
  d.write("m/projections/p2.projection.yaml",
          "extends: ../projection.yaml\nvaluation_date: 2024-12-31\nscenarios:\n  interest: ../s/base_interest.yaml\n");
  d.write("m/projections/p2.yaml", "projection: p2.projection.yaml\nout: ../out\n");
  d.write("m/projections/p3.projection.yaml",
          "extends: ../projection.yaml\nlines_of_business: []\nscenarios:\n  interest: ../s/base_interest.yaml\n");
  d.write("m/projections/p3.yaml", "projection: p3.projection.yaml\n");
  d.write("m/projections/notes.projection.yaml", "projection: ../projection.yaml\n");
  d.write("elsewhere/projection.yaml", "lines_of_business: []\n");
  d.write("m/projections/foreign.yaml", "projection: ../../elsewhere/projection.yaml\n");

  auto srv = serverAt(d, d.path("m/projections/p2.yaml"));
  projectionsResp r = projections(*srv);
  EXPECT_EQ(r.model, d.path("m/projection.yaml"));
  ASSERT_EQ(r.projections.size(), 3u);
  const projectionRow& p2 = r.projections[0];
  EXPECT_EQ(p2.name, "p2");
  EXPECT_TRUE(p2.current);
  EXPECT_TRUE(p2.editable);
  EXPECT_EQ(p2.own_keys, (std::vector<std::string>{"scenarios", "valuation_date"}));
  EXPECT_EQ(p2.valuation_date, "2024-12-31");
  EXPECT_EQ(p2.scenarios, "1-9");
  EXPECT_EQ(p2.interest_file, d.path("m/s/base_interest.yaml"));
  EXPECT_EQ(p2.interest_set, "base");
  EXPECT_TRUE(p2.own_scenarios);
  EXPECT_EQ(p2.out, d.path("m/out"));
  EXPECT_FALSE(p2.last_run.has_value());
  EXPECT_EQ(r.projections[1].name, "p3");
  EXPECT_EQ(r.projections[1].warning, "p3.projection.yaml defines its own products; edit it as text");
  const projectionRow& run = r.projections[2];
  EXPECT_EQ(run.name, "run");
  EXPECT_FALSE(run.editable);
  EXPECT_TRUE(run.own_keys.empty());
  EXPECT_EQ(run.scenarios, "1-9");
  EXPECT_EQ(r.shared_with.at(p2.run_file), std::vector<std::string>{"p3"});
  EXPECT_EQ(r.shared_with.at(run.run_file), std::vector<std::string>{});

  base::Result<std::string> text = platform::EncodeJSON(r);
  ASSERT_THAT(text, IsOk());
  EXPECT_THAT(*text, testing::HasSubstr("\"last_run\":null"));
  EXPECT_THAT(*text, testing::Not(testing::HasSubstr("runFile")));
}

TEST(OpenModelAt, UsesTheRunFileBesideItElseAFreeName) {
  testkit::TempDir d;
  d.write("a/projection.yaml", "lines_of_business: []\n");
  d.write("a/run.yaml", "projection: projection.yaml\n");
  d.write("b/projection.yaml", "lines_of_business: []\n");
  d.write("b/run.yaml", "lines: []\n");  // no run-file mark: the name is taken, not a run file
  auto srv = serverAt(d, "run.yaml");
  srv->openModelAt(d.path("a/projection.yaml"));
  EXPECT_EQ(srv->RunFile(), d.path("a/run.yaml"));
  EXPECT_EQ(srv->openModelPath(), d.path("a/projection.yaml"));
  srv->openModelAt(d.path("b/projection.yaml"));
  EXPECT_EQ(srv->RunFile(), d.path("b/run_1.yaml"));
  EXPECT_EQ(srv->modelPath(), d.path("b/projection.yaml"));
  EXPECT_EQ(srv->openModelPath(), d.path("b/projection.yaml"));
}

void touchAt(const std::string& path, int64_t unixSeconds) {
  struct utimbuf t{static_cast<time_t>(unixSeconds), static_cast<time_t>(unixSeconds)};
  ASSERT_EQ(utime(path.c_str(), &t), 0);
}

TEST(RunFolders, ReadsWhatARunLeft) {
  testkit::TempDir d;
  d.write("o/aggregate_summary.csv", "x");
  touchAt(d.path("o/aggregate_summary.csv"), 1'700'000'000);
  for (std::string sub : {"scenario_3", "scenario_12", "scenario_x", ".hidden", "term"})
    d.write("o/" + sub + "/f.csv", "");
  d.write("o/sensitivities/up/f.csv", "");
  d.write("o/sensitivities/.skip/f.csv", "");
  auto [rf, ok] = readRunFolder(d.path("o"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(rf.lines, std::vector<std::string>{"term"});
  EXPECT_EQ(rf.scenarios, (std::vector<int64_t>{3, 12}));
  EXPECT_EQ(rf.sensitivities, std::vector<std::string>{"up"});
  EXPECT_EQ(rf.written.Unix(), 1'700'000'000);

  d.write("i/RUN_INCOMPLETE.txt", "started\nif this file is still here, the run did not finish: disk full \n");
  EXPECT_EQ(readRunFolder(d.path("i")).first.incomplete, "disk full");
  d.write("j/RUN_INCOMPLETE.txt", "  stopped  ");
  EXPECT_EQ(readRunFolder(d.path("j")).first.incomplete, "stopped");
  d.write("k/notes.txt", "");
  EXPECT_FALSE(readRunFolder(d.path("k")).second);
}

TEST(RunFolders, SpeedOnlyForWhatWasRecorded) {
  testkit::TempDir d;
  auto srv = serverAt(d, "run.yaml");
  const base::Time ended = base::Time::Unix(1'700'000'000, 0);
  srv->changePrefs([&](prefs& p) { p.output_speeds["/o"] = runSpeed{3000, 4.5, ended}; });
  struct Case {
    int64_t writtenAfter;
    std::string incomplete;
    int64_t want;
  };
  const Case cases[] = {{60, "", 3000}, {61, "", 0}, {0, "stopped", 0}};
  for (const Case& c : cases) {
    runFolder rf;
    rf.dir = "/o";
    rf.written = ended.Add(base::Second * c.writtenAfter);
    rf.incomplete = c.incomplete;
    srv->withSpeed(rf);
    EXPECT_EQ(rf.policy_projections, c.want) << c.writtenAfter;
  }
}

TEST(RunFolders, RemembersFiftyOutputsWithTheirRunsAndSpeeds) {
  testkit::TempDir d;
  auto srv = serverAt(d, d.path("run.yaml"));
  for (int i = 1; i <= 50; ++i) {
    const std::string o = d.path(base::Sprintf("o%d", i));
    srv->rememberOutput(o, d.path("run.yaml"));
    srv->changePrefs([&](prefs& p) { p.output_speeds[o] = runSpeed{1, 1, base::Now()}; });
  }
  srv->rememberOutput(d.path("o2"), "");  // already there: to the front, once
  prefs p = srv->Prefs();
  ASSERT_EQ(p.outputs.size(), 50u);
  EXPECT_EQ(p.outputs[0], d.path("o2"));
  EXPECT_EQ(p.outputs[1], d.path("o50"));
  srv->rememberOutput(d.path("o51"), d.path("r51.yaml"));
  p = srv->Prefs();
  ASSERT_EQ(p.outputs.size(), 50u);
  EXPECT_EQ(p.outputs.front(), d.path("o51"));
  EXPECT_EQ(p.outputs.back(), d.path("o3"));
  EXPECT_EQ(p.output_runs.count(d.path("o1")), 0u);
  EXPECT_EQ(p.output_speeds.count(d.path("o1")), 0u);
  EXPECT_EQ(p.output_runs[d.path("o51")], d.path("r51.yaml"));
}

TEST(RunFolders, RecordsSpeedCountingEverySensitivity) {
  testkit::TempDir d;
  auto srv = serverAt(d, d.path("run.yaml"));
  d.write("o/aggregate_summary.csv", "x");
  d.write("o/sensitivities/up/f.csv", "");
  d.write("o/sensitivities/down/f.csv", "");
  srv->recordSpeed(d.path("o"), 1000, 4 * base::Second);
  srv->recordSpeed(d.path("empty"), 0, 4 * base::Second);
  srv->recordSpeed(d.path("quick"), 10, base::Duration());
  const prefs p = srv->Prefs();
  ASSERT_EQ(p.output_speeds.size(), 1u);
  EXPECT_EQ(p.output_speeds.at(d.path("o")).policy_projections, 3000);
  EXPECT_EQ(p.output_speeds.at(d.path("o")).seconds, 4.0);
}

TEST(RunFolders, ListsEachRunFolderOnceNewestFirst) {
  testkit::TempDir d;
  d.write("m/config/projection.yaml", "lines_of_business: []\n");
  d.write("m/config/run.yaml", "projection: projection.yaml\nout: ../../out/main\n");
  auto srv = serverAt(d, d.path("m/config/run.yaml"));
  srv->OpenRunFile(d.path("m/config/run.yaml"));
  auto runAt = [&](const std::string& dir, int64_t t) {
    d.write(dir + "/aggregate_summary.csv", "x");
    touchAt(d.path(dir + "/aggregate_summary.csv"), t);
  };
  runAt("out/main", 1'700'000'100);
  runAt("out/main/nested", 1'700'000'300);  // a remembered output inside another run
  runAt("out/old", 1'700'000'000);
  runAt("elsewhere/kept", 1'700'000'200);
  srv->rememberOutput(d.path("out/main/nested"), d.path("m/config/nested.yaml"));
  srv->rememberOutput(d.path("elsewhere/kept"), "");
  srv->rememberOutput(d.path("gone"), d.path("m/config/gone.yaml"));
  srv->rememberOutput(d.path("out/main"), d.path("m/config/run.yaml"));
  d.write("plain/notes.txt", "");
  runsResp r = listRuns(*srv, d.path("plain"));
  EXPECT_EQ(r.latest, d.path("out/main"));
  EXPECT_EQ(r.dir, d.path("plain"));
  std::vector<std::string> dirs;
  for (const runFolder& f : r.runs) dirs.push_back(f.dir);
  EXPECT_EQ(dirs, (std::vector<std::string>{d.path("out/main/nested"), d.path("elsewhere/kept"),
                                            d.path("out/main"), d.path("out/old")}));
  EXPECT_EQ(r.runs[0].projection, "nested");
  EXPECT_EQ(r.runs[2].projection, "run");
  EXPECT_TRUE(r.runs[2].lines.empty());  // "nested" is a run of its own
  const prefs p = srv->Prefs();
  EXPECT_EQ(std::count(p.outputs.begin(), p.outputs.end(), d.path("gone")), 0);
  EXPECT_EQ(p.output_runs.count(d.path("gone")), 0u);
}

}  // namespace
}  // namespace quorvelin::gui
