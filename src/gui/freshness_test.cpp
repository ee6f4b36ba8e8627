#include "gui/freshness.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <tuple>
#include <filesystem>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/csv.h"
#include "base/format.h"
#include "gui/server.h"
#include "gui/valuations_home.h"
#include "platform/sha256.h"
#include "runner/manifest.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testkit::IsOk;

// The instant every recorded input was written at.
constexpr int64_t recordedAt = 1700000000;

void setModTime(const std::string& path, int64_t sec, int64_t nsec) {
  const timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A model folder with input files and a run folder that recorded them.
struct runFixture {
  testkit::TempDir d;
  std::string model = d.path("m");
  std::string out = d.path("m/output");
  std::string program = "quorvelin 1.0";
  std::vector<std::array<std::string, 5>> rows{};
  std::unique_ptr<Server> srv;

  runFixture() {
    Options o;
    o.ConfigDir = d.path("cfg");
    auto s = Server::New(d.path("m/run.yaml"), o);
    EXPECT_THAT(s, IsOk());
    srv = std::move(*s);
    d.write("m/output/aggregate_summary.csv", "x\n");
  }

  // Writes `name` in the model folder, recorded as the run read it.
  std::string input(const std::string& name, const std::string& content, const std::string& role = "inforce") {
    const std::string path = d.write("m/" + name, content);
    setModTime(path, recordedAt, 0);
    rows.push_back({role, path, std::to_string(content.size()), "2023-11-14T22:13:20Z", platform::SHA256Hex(content)});
    return path;
  }

  void writeInputs() {
    base::csv::Writer w;
    EXPECT_THAT(w.Write({"role", "file", "size_bytes", "modified", "sha256"}), IsOk());
    EXPECT_THAT(w.Write({"program", program, "", "", ""}), IsOk());
    EXPECT_THAT(w.Write({"scenarios", "curve text", "", "", std::string(64, 'a')}), IsOk());
    for (const auto& r : rows) EXPECT_THAT(w.Write({r[0], r[1], r[2], r[3], r[4]}), IsOk());
    d.write("m/output/run_inputs.csv", w.String());
  }

  // Writes run_manifest.yaml: each result with the inputs it read (by
  // index into rows) and the results it uses.
  void manifest(const std::vector<std::tuple<std::string, std::vector<size_t>, std::vector<std::string>>>& results) {
    runner::Manifest m;
    for (const auto& [id, reads, uses] : results) {
      runner::ManifestResult r;
      r.ID = id;
      r.Kind = id.starts_with("company") ? "company" : "lcf";
      for (size_t i : reads) r.Reads.push_back(rows[i][4]);
      r.Uses = uses;
      m.Results.push_back(r);
    }
    auto text = runner::encodeManifest(m);
    ASSERT_THAT(text, IsOk());
    d.write("m/output/run_manifest.yaml", *text);
  }

  std::optional<runFolder> last() {
    auto [rf, ok] = readRunFolder(out);
    EXPECT_TRUE(ok);
    return rf;
  }
};

struct freshCase {
  std::string name{};
  std::function<void(runFixture&)> setup{};  // records the run, then changes files
  std::string state{};
  std::vector<freshChange> changes{};
  int64_t more = 0;
  bool updated = false;
  std::string first{};
  std::string results{};
  std::string title{};
  int64_t hashed = 0;  // files hashed by the first check
};

std::string rewrite(runFixture& f, const std::string& path, const std::string& content) {
  return f.d.write(path.substr(f.d.dir().size() + 1), content);
}

TEST(Freshness, OfMadeRunFolders) {
  const std::vector<freshCase> cases = {
      {.name = "nothing changed",
       .setup =
           [](runFixture& f) {
             f.input("a.csv", "abc");
             f.writeInputs();
           },
       .state = "up_to_date"},
      {.name = "same-size rewrite within the recorded second is not read",
       .setup =
           [](runFixture& f) {
             const std::string p = f.input("a.csv", "abc");
             f.writeInputs();
             rewrite(f, p, "xyz");
             setModTime(p, recordedAt, 500000000);
           },
       .state = "up_to_date"},
      {.name = "touched with the same bytes is hashed once",
       .setup =
           [](runFixture& f) {
             const std::string p = f.input("a.csv", "abc");
             f.writeInputs();
             setModTime(p, recordedAt + 60, 0);
           },
       .state = "up_to_date",
       .hashed = 1},
      {.name = "deleted input and a folder in its place",
       .setup =
           [](runFixture& f) {
             const std::string a = f.input("a.csv", "abc");
             const std::string b = f.input("lob/b.yaml", "b: 1\n", "assumptions");
             f.writeInputs();
             std::filesystem::remove(a);
             std::filesystem::remove(b);
             std::filesystem::create_directory(b);
           },
       .state = "out_of_date",
       .changes = {{"a.csv", "inforce", "removed"}, {"lob/b.yaml", "assumptions", "changed"}},
       .first = "a.csv removed",
       .title = "a.csv removed\nlob/b.yaml changed"},
      {.name = "twelve changed inputs list ten",
       .setup =
           [](runFixture& f) {
             std::vector<std::string> paths{};
             for (int i = 0; i < 12; ++i) paths.push_back(f.input(base::Sprintf("in%02d.csv", i), "old"));
             f.writeInputs();
             for (const std::string& p : paths) rewrite(f, p, "new bytes");
           },
       .state = "out_of_date",
       .changes = {{"in00.csv", "inforce", "changed"},
                   {"in01.csv", "inforce", "changed"},
                   {"in02.csv", "inforce", "changed"},
                   {"in03.csv", "inforce", "changed"},
                   {"in04.csv", "inforce", "changed"},
                   {"in05.csv", "inforce", "changed"},
                   {"in06.csv", "inforce", "changed"},
                   {"in07.csv", "inforce", "changed"},
                   {"in08.csv", "inforce", "changed"},
                   {"in09.csv", "inforce", "changed"}},
       .more = 2,
       .first = "in00.csv changed",
       .title = "in00.csv changed\nin01.csv changed\nin02.csv changed\nin03.csv changed\nin04.csv changed\n"
                "in05.csv changed\nin06.csv changed\nin07.csv changed\nin08.csv changed\nin09.csv changed\n"
                "and 2 more",
       .hashed = 12},
      {.name = "only the version differs",
       .setup =
           [](runFixture& f) {
             f.program = "quorvelin 0.9";
             f.input("a.csv", "abc");
             f.writeInputs();
             f.manifest({{"line/term/scenario/0", {0}, {}}});
           },
       .state = "out_of_date",
       .updated = true,
       .first = "Quorvelin was updated",
       .title = "Quorvelin was updated"},
      {.name = "results reached through the manifest",
       .setup =
           [](runFixture& f) {
             const std::string p = f.input("shared.csv", "abc");
             f.input("own.csv", "d");
             f.writeInputs();
             f.manifest({{"line/a/scenario/0", {0}, {}},
                         {"line/b/scenario/0", {0}, {}},
                         {"line/c/scenario/0", {0, 1}, {}},
                         {"line/d/scenario/0", {1}, {}},
                         {"company/scenario/0", {}, {"line/a/scenario/0", "line/d/scenario/0"}},
                         {"sensitivity/up/line/a/scenario/0", {0}, {}},
                         {"sensitivity/down/line/a/scenario/0", {0}, {}},
                         {"sensitivity/flat/line/d/scenario/0", {1}, {}}});
             rewrite(f, p, "changed");
           },
       .state = "out_of_date",
       .changes = {{"shared.csv", "inforce", "changed"}},
       .first = "shared.csv changed",
       .results = "3 of 4 lines and the company statements and 2 sensitivities",
       .title = "shared.csv changed\nOut of date: 3 of 4 lines and the company statements and 2 sensitivities",
       .hashed = 1},
      {.name = "one line of a one-line run",
       .setup =
           [](runFixture& f) {
             const std::string p = f.input("a.csv", "abc");
             f.writeInputs();
             f.manifest({{"line/term/scenario/0", {0}, {}}});
             rewrite(f, p, "abcd");
           },
       .state = "out_of_date",
       .changes = {{"a.csv", "inforce", "changed"}},
       .first = "a.csv changed",
       .results = "1 of 1 line",
       .title = "a.csv changed\nOut of date: 1 of 1 line",
       .hashed = 1},
      {.name = "a missing manifest leaves no results",
       .setup =
           [](runFixture& f) {
             const std::string p = f.input("a.csv", "abc");
             f.writeInputs();
             rewrite(f, p, "abcd");
           },
       .state = "out_of_date",
       .changes = {{"a.csv", "inforce", "changed"}},
       .first = "a.csv changed",
       .title = "a.csv changed",
       .hashed = 1},
      {.name = "the projection file edited only in its valuations",
       .setup =
           [](runFixture& f) {
             const std::string text = "lines_of_business:\n  - name: term\n";
             const std::string p = f.input("projection.yaml", text, "projection");
             f.writeInputs();
             f.srv->OpenModel(p);
             rewrite(f, p, text + "valuations:\n  - {name: stat, file: stat.yaml}\n");
           },
       .state = "up_to_date",
       .hashed = 1},
      {.name = "a header-only run_inputs.csv",
       .setup = [](runFixture& f) { f.d.write("m/output/run_inputs.csv", "role,file,size_bytes,modified,sha256\n"); },
       .state = "untracked",
       .title = "run_inputs.csv: not a list of a run's inputs"},
      {.name = "a file row whose size is not a number",
       .setup =
           [](runFixture& f) {
             f.d.write("m/output/run_inputs.csv", "role,file,size_bytes,modified,sha256\nprogram,quorvelin 1.0,,,\n"
                                                  "inforce,/x.csv,ten,2023-11-14T22:13:20Z," +
                                                      std::string(64, 'a') + "\n");
           },
       .state = "untracked",
       .title = "run_inputs.csv: row 3 does not read"},
      {.name = "no run_inputs.csv",
       .setup = [](runFixture&) {},
       .state = "untracked",
       .title = "This run was made before Quorvelin recorded the files a run reads."},
      {.name = "a run that did not finish",
       .setup =
           [](runFixture& f) {
             f.d.write("m/output/RUN_INCOMPLETE.txt", "if this file is still here, the run did not finish: stopped\n");
           },
       .state = "failed",
       .title = "stopped"},
  };
  for (const freshCase& c : cases) {
    SCOPED_TRACE(c.name);
    runFixture f;
    c.setup(f);
    const freshness got = f.srv->freshnessOf(disk(), f.last(), f.model, "1.0");
    EXPECT_EQ(got.state, c.state);
    EXPECT_EQ(got.changes, c.changes);
    EXPECT_EQ(got.more, c.more);
    EXPECT_EQ(got.updated, c.updated);
    EXPECT_EQ(got.first, c.first);
    EXPECT_EQ(got.results, c.results);
    EXPECT_EQ(got.title, c.title);
    EXPECT_EQ(f.srv->hashes.hashed(), c.hashed);
    // The second check reads nothing: every stat now matches a record or
    // a cached hash.
    const freshness again = f.srv->freshnessOf(disk(), f.last(), f.model, "1.0");
    EXPECT_EQ(again.state, c.state);
    EXPECT_EQ(f.srv->hashes.hashed(), c.hashed);
  }
}

TEST(Freshness, ShowsPathsOutsideTheModelAsRecorded) {
  runFixture f;
  const std::string outside = f.d.write("elsewhere/x.csv", "abc");
  setModTime(outside, recordedAt, 0);
  f.rows.push_back({"table", outside, "3", "2023-11-14T22:13:20Z", platform::SHA256Hex("abc")});
  const std::string sibling = f.d.write("m2/y.csv", "abc");  // "../m2/y.csv" from the model
  setModTime(sibling, recordedAt, 0);
  f.rows.push_back({"table", sibling, "3", "2023-11-14T22:13:20Z", platform::SHA256Hex("abc")});
  f.writeInputs();
  std::filesystem::remove(outside);
  std::filesystem::remove(sibling);
  const freshness got = f.srv->freshnessOf(disk(), f.last(), f.model, "1.0");
  EXPECT_EQ(got.changes, (std::vector<freshChange>{{outside, "table", "removed"}, {sibling, "table", "removed"}}));
  // Without a model folder every path stays as recorded.
  EXPECT_EQ(f.srv->freshnessOf(disk(), f.last(), "", "1.0").first, outside + " removed");
}

TEST(Freshness, ConcurrentChecksShareTheCache) {
  runFixture f;
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) paths.push_back(f.input(base::Sprintf("in%02d.csv", i), std::string(4096, 'x')));
  f.writeInputs();
  for (const std::string& p : paths) setModTime(p, recordedAt + 60, 0);
  const std::optional<runFolder> last = f.last();
  std::vector<std::string> states(8);
  std::vector<std::thread> checks;
  for (size_t t = 0; t < states.size(); ++t) {
    checks.emplace_back([&, t] { states[t] = f.srv->freshnessOf(disk(), last, f.model, "1.0").state; });
  }
  for (std::thread& t : checks) t.join();
  EXPECT_EQ(states, std::vector<std::string>(8, "up_to_date"));
  // Two checks may hash one file at once, but never more often than there
  // are checks, and a later check hashes nothing.
  const int64_t hashed = f.srv->hashes.hashed();
  EXPECT_GE(hashed, 20);
  EXPECT_LE(hashed, 20 * 8);
  EXPECT_EQ(f.srv->freshnessOf(disk(), last, f.model, "1.0").state, "up_to_date");
  EXPECT_EQ(f.srv->hashes.hashed(), hashed);
}

TEST(Freshness, NoRunFolderIsNotRun) {
  runFixture f;
  const freshness got = f.srv->freshnessOf(disk(), std::nullopt, f.model, "");
  EXPECT_EQ(got.state, "not_run");
  EXPECT_TRUE(got.changes.empty());
}

TEST(Freshness, ScopeWhoseProductsChanged) {
  runFixture f;
  f.input("a.csv", "abc");
  f.writeInputs();
  f.manifest({{"line/term/scenario/0", {0}, {}}, {"line/wl/scenario/0", {0}, {}}});
  const freshness upToDate = f.srv->freshnessOf(disk(), f.last(), f.model, "1.0");
  ASSERT_EQ(upToDate.state, "up_to_date");

  freshness same = upToDate;
  scopeFreshness(disk(), same, f.last(), {"wl", "term"}, "General");
  EXPECT_EQ(same.state, "up_to_date");

  freshness other = upToDate;
  scopeFreshness(disk(), other, f.last(), {"term"}, "General");
  EXPECT_EQ(other.state, "out_of_date");
  EXPECT_EQ(other.first, "the products in General changed");
  EXPECT_EQ(other.title, "the products in General changed");
  EXPECT_EQ(other.changes, (std::vector<freshChange>{{"Structure › Mapping", "structure", "changed"}}));

  freshness stale{.state = "out_of_date", .first = "a.csv changed", .title = "a.csv changed\nand 2 more"};
  stale.changes.assign(10, freshChange{"a.csv", "inforce", "changed"});
  scopeFreshness(disk(), stale, f.last(), {"term", "ul"}, "");
  EXPECT_EQ(stale.first, "the products this projection runs changed");
  EXPECT_EQ(stale.title, "the products this projection runs changed\na.csv changed\nand 2 more");
  EXPECT_EQ(stale.changes.size(), 11u);
  EXPECT_EQ(stale.changes.front().file, "Structure › Mapping");

  freshness failed{.state = "failed", .title = "stopped"};
  scopeFreshness(disk(), failed, f.last(), {}, "General");
  EXPECT_EQ(failed.title, "stopped");
}

TEST(Freshness, BaseLine) {
  EXPECT_EQ(baseLine("line/term a/scenario/3"), std::make_pair(std::string("term a"), true));
  EXPECT_EQ(baseLine("line/term"), std::make_pair(std::string(), false));
  EXPECT_EQ(baseLine("sensitivity/up/line/term/scenario/0"), std::make_pair(std::string(), false));
}

}  // namespace
}  // namespace quorvelin::gui
