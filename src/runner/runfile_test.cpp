#include "runner/runfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::HasSubstr;

using RunFileTest = testkit::TempDirTest;

TEST_F(RunFileTest, OptionsOfAFile) {
  struct Case {
    const char* name;
    const char* yaml;
    std::function<void(const Options&)> check;
  } cases[] = {
      {"load_report absent is yes", "projection: p.yaml\n", [](const Options& o) { EXPECT_TRUE(o.LoadReport); }},
      {"load_report false is no", "load_report: false\n", [](const Options& o) { EXPECT_FALSE(o.LoadReport); }},
      {"none and blank stay", "reserves: none\nnonforfeiture: \"\"\n",
       [](const Options& o) {
         EXPECT_EQ(o.Reserves, "none");
         EXPECT_EQ(o.Nonforfeiture, "");
         EXPECT_EQ(o.Financials, "");
       }},
      {"paths resolved against the run folder", "projection: /x//y/../p.yaml\nout: ../output\nstore: lcf\n",
       [](const Options& o) {
         EXPECT_EQ(o.Projection, "/x/p.yaml");
         EXPECT_EQ(o.Out, "/m/output");
         EXPECT_EQ(o.Store, "/m/config/lcf");
       }},
      {"lists joined, texts copied", "lines: [a, b]\nportfolios: [p]\nscenarios: 1-3\nstrategy: s\nworkers: 3\n",
       [](const Options& o) {
         EXPECT_EQ(o.Lines, "a,b");
         EXPECT_EQ(o.Portfolios, "p");
         EXPECT_EQ(o.Scenarios, "1-3");
         EXPECT_EQ(o.Strategy, "s");
         EXPECT_EQ(o.Workers, 3);
         EXPECT_EQ(o.RunFile, "/m/config/run.yaml");
       }},
      {"empty structure lists select nothing", "entities: []\nblocks: []\n",
       [](const Options& o) { EXPECT_EQ(o.Select, nullptr); }},
      {"one block selects with no entity", "blocks: [b1]\n",
       [](const Options& o) {
         ASSERT_NE(o.Select, nullptr);
         EXPECT_EQ(o.Select->Entities, "");
         EXPECT_EQ(o.Select->Blocks, "b1");
         EXPECT_FALSE(o.Select->Own);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<RunFile> rf = LoadRunFile(write("run.yaml", c.yaml));
    ASSERT_THAT(rf, IsOk());
    c.check(rf->Options("/m/config/run.yaml"));
  }
}

TEST_F(RunFileTest, TextHasTheHeadAndReadsBackEqual) {
  RunFile rf;
  rf.Projection = "projection.yaml";
  rf.Reserves = "none";
  rf.Detail = "no";
  base::Result<std::string> text = RunFileText("/m/config/run.yaml", rf);
  ASSERT_THAT(text, IsOk());
  EXPECT_EQ(*text,
            "# Quorvelin run. Paths are relative to this file; \"none\" turns off the\n"
            "# reserves, nonforfeiture or financials basis. lines: [] runs every line.\n"
            "# Run it with:  quorvelin -run run.yaml\n"
            "\n"
            "projection: projection.yaml\n"
            "reserves: none\n"
            "nonforfeiture: \"\"\n"
            "financials: \"\"\n"
            "out: \"\"\n"
            "lines: []\n"
            "detail: \"no\"\n"
            "policy_summary: false\n"
            "seriatim: false\n"
            "workers: 0\n");
  base::Result<RunFile> back = LoadRunFile(write("run.yaml", *text));
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(*back, rf);

  rf.Lines = {"a", "b"};
  rf.LoadReport = false;
  rf.RejectRows = true;
  rf.SensitivitiesRun = {"up"};
  text = RunFileText("run.yaml", rf);
  ASSERT_THAT(text, IsOk());
  back = LoadRunFile(write("run.yaml", *text));
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(*back, rf);
}

TEST_F(RunFileTest, RefusesWhatAPlainModelFileMayNotHold) {
  write("base.yaml", "projection: p.yaml\n");
  struct Case {
    const char* yaml;
    const char* want;
  } cases[] = {
      {"extends: base.yaml\nout: o\n", "extends"},
      {"projecton: p.yaml\n", "projecton"},
      {"workers: {times: 2}\n", "times"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_THAT(LoadRunFile(write("run.yaml", c.yaml)), HasMessage(HasSubstr(c.want)));
  }
}

}  // namespace
}  // namespace quorvelin::runner
