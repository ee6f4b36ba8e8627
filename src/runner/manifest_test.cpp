#include "runner/manifest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/sha256.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/text/emit.h"

namespace quorvelin::runner {
namespace {

using testkit::HasMessage;
using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<projection::Line> manifestLines(std::initializer_list<const char*> names) {
  std::vector<projection::Line> out;
  for (const char* n : names) {
    projection::Line l;
    l.Name = n;
    out.push_back(l);
  }
  return out;
}

// A run's record over real files: the run file on the root, the projection
// under "run", one in-force file per line, the financials under "company".
class ManifestTest : public testkit::TempDirTest {
 protected:
  runInputs rec = runInputs::New();
  std::string sha(const char* name) { return platform::SHA256Hex(read(name)); }

  void record() {
    rec.add("run", write("run.yaml", "lines: [a, b]\n"));
    rec.scoped("run").add("projection", write("projection.yaml", "p: 1\n"));
    rec.scoped("line/a").add("inforce", write("a.csv", "a\n"));
    rec.scoped("line/b").add("inforce", write("b.csv", "b\n"));
    rec.scoped("company").add("financials", write("fin.yaml", "f: 1\n"));
  }
  Manifest built(std::initializer_list<const char*> lines, int64_t scenario = 0) {
    EXPECT_THAT(rec.write(dir(), ""), IsOk());
    std::vector<std::string> names(lines.begin(), lines.end());
    return rec.buildManifest("", names, scenario);
  }
};

TEST_F(ManifestTest, OneProjectionWritesEachLineThenTheCompany) {
  record();
  rec.keyResult("", "a", 0, "k-a", true);
  ASSERT_THAT(rec.write(dir(), "1.2"), IsOk());
  ASSERT_THAT(writeManifest(dir(), rec, "1.2", manifestLines({"a", "b"}), 3), IsOk());
  const std::string sorted2 = [&] {
    std::vector<std::string> h{sha("projection.yaml"), sha("a.csv")};
    std::sort(h.begin(), h.end());
    return yamlx::EmitText(h[0], true) + ", " + yamlx::EmitText(h[1], true);
  }();
  const std::string text = read("run_manifest.yaml");
  EXPECT_THAT(text, testing::StartsWith(
                        "# What each result of this run read, by input hash (run_inputs.csv lists the files).\n"
                        "format_version: 1\n"
                        "program: quorvelin 1.2\n"
                        "inputs:\n"
                        "  - hash: " +
                        yamlx::EmitText(sha("run.yaml"), false) + "\n    file: " + path("run.yaml") + "\n    role: run\n"));
  EXPECT_THAT(text, HasSubstr("results:\n"
                              "  - id: line/a/scenario/3\n"
                              "    kind: lcf\n"
                              "    key: k-a\n"
                              "    reads: [" +
                              sorted2 +
                              "]\n"
                              "    reused: true\n"
                              "  - id: line/b/scenario/3\n"));
  EXPECT_THAT(text, HasSubstr("  - id: company/scenario/3\n"
                              "    kind: company\n"
                              "    reads: [" +
                              yamlx::EmitText(std::min(sha("projection.yaml"), sha("fin.yaml")), true) + ", " +
                              yamlx::EmitText(std::max(sha("projection.yaml"), sha("fin.yaml")), true) +
                              "]\n"
                              "    uses: [line/a/scenario/3, line/b/scenario/3]\n"
                              "    reused: false\n"));

  base::Result<Manifest> back = ReadManifest(dir());
  ASSERT_THAT(back, IsOk());
  EXPECT_EQ(back->Program, "quorvelin 1.2");
  ASSERT_EQ(back->Inputs.size(), 5u);
  EXPECT_EQ(back->Inputs[0].Role, "run");
  ASSERT_EQ(back->Results.size(), 3u);
  EXPECT_EQ(back->Results[0].Key, "k-a");
  EXPECT_TRUE(back->Results[0].Reused);
  EXPECT_THAT(back->Results[2].Uses, ElementsAre("line/a/scenario/3", "line/b/scenario/3"));
}

TEST_F(ManifestTest, ScenariosAndSensitivities) {
  record();
  rec.setScenarios({1, 2, 3});
  rec.keyResult("", "a", 0, "k-a0", false);  // a line that reads no scenario
  rec.keyResult("", "b", 2, "k-b2", false);
  rec.setSensitivityLines("up", {"b"});
  rec.scoped("sensitivity/up/line/b").add("override", write("up.yaml", "x: 1\n"));
  Manifest m = built({"a", "b"});
  std::vector<std::string> ids;
  for (const ManifestResult& r : m.Results) ids.push_back(r.ID);
  EXPECT_THAT(ids, ElementsAre("line/a/scenario/1", "line/b/scenario/1", "company/scenario/1",  //
                               "line/a/scenario/2", "line/b/scenario/2", "company/scenario/2",  //
                               "line/a/scenario/3", "line/b/scenario/3", "company/scenario/3",  //
                               "sensitivity/up/line/b/scenario/1", "sensitivity/up/company/scenario/1",
                               "sensitivity/up/line/b/scenario/2", "sensitivity/up/company/scenario/2",
                               "sensitivity/up/line/b/scenario/3", "sensitivity/up/company/scenario/3"));
  EXPECT_EQ(m.Results[0].Key, "k-a0");
  EXPECT_EQ(m.Results[4].Key, "k-b2");
  EXPECT_EQ(m.Results[1].Key, "") << "no key for b in scenario 1, none in scenario 0";
  EXPECT_THAT(m.Results[10].Uses, ElementsAre("line/a/scenario/1", "sensitivity/up/line/b/scenario/1"));

  // A hash read only by line b's base results invalidates them and the base
  // companies; up's results of b read under their own scope.
  EXPECT_THAT(m.Invalidated({sha("b.csv")}),
              ElementsAre("line/b/scenario/1", "company/scenario/1", "line/b/scenario/2", "company/scenario/2",
                          "line/b/scenario/3", "company/scenario/3"));
  // Line a's file: a's results, every company, and the sensitivity
  // companies that use a's base results.
  EXPECT_THAT(m.Invalidated({sha("a.csv")}),
              ElementsAre("line/a/scenario/1", "company/scenario/1", "line/a/scenario/2", "company/scenario/2",
                          "line/a/scenario/3", "company/scenario/3", "sensitivity/up/company/scenario/1",
                          "sensitivity/up/company/scenario/2", "sensitivity/up/company/scenario/3"));
  EXPECT_EQ(m.Invalidated({sha("projection.yaml")}).size(), m.Results.size()) << "read in the run scope";
  EXPECT_TRUE(m.Invalidated({sha("run.yaml")}).empty()) << "the run file is in no scope";
}

TEST(Manifest, HashesListsSharedValuesOnce) {
  Manifest m;
  m.Inputs = {{"bb", "/x", "table"}, {"aa", "/y", "table"}};
  m.Results = {{"line/a/scenario/0", "lcf", "bb", {}, {}, false}, {"line/b/scenario/0", "lcf", "cc", {}, {}, true},
               {"company/scenario/0", "company", "", {}, {}, false}};
  EXPECT_THAT(m.Hashes(), ElementsAre("aa", "bb", "cc"));
}

TEST(Manifest, ParseIsStrictAndNamesThePath) {
  EXPECT_THAT(ParseManifest("format_version: 1\nprogram: x\nbogus: 1\n", "/o/run_manifest.yaml"),
              HasMessage(HasSubstr("/o/run_manifest.yaml")));
  base::Result<Manifest> m = ParseManifest(
      "# c\nformat_version: 1\nprogram: quorvelin dev\ninputs: []\nresults:\n  - id: company/scenario/0\n"
      "    kind: company\n    reads: []\n    reused: false\n",
      "m.yaml");
  ASSERT_THAT(m, IsOk());
  ASSERT_EQ(m->Results.size(), 1u);
  EXPECT_TRUE(m->Results[0].Reads.empty());
}

TEST(Manifest, NoRecordOrNoFolderWritesNothing) {
  testkit::TempDir d;
  EXPECT_THAT(writeManifest(d.dir(), runInputs(), "", {}, 0), IsOk());
  EXPECT_THAT(writeManifest("", runInputs::New(), "", {}, 0), IsOk());
  EXPECT_TRUE(d.names().empty());
}

}  // namespace
}  // namespace quorvelin::runner
