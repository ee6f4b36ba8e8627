#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "gui/running.h"
#include "gui/server.h"
#include "platform/files.h"
#include "platform/json.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testing::HasSubstr;
using testkit::IsOk;

class Models : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    write("m/config/projection.yaml", "lines_of_business: []\ncreated_with: \"0.0.1\"\n");
    write("m/config/run.yaml", "projection: projection.yaml\nout: ../output\n");
    Options o;
    o.ConfigDir = path("cfg");
    o.HomeDir = path("home");
    o.Version = "0.1.0";
    o.Opener = [](const std::string&) { return base::Error(); };
    auto s = Server::New(path("m/config/run.yaml"), o);
    ASSERT_THAT(s, IsOk());
    srv = std::move(*s);
    srv->openModelAt(path("m/config/projection.yaml"));
  }
  Response post(const std::string& route, const std::string& body) {
    Request req;
    req.method = "POST";
    req.path = route;
    req.headers = {{"X-Token", srv->Token()}};
    req.body = body;
    Response res;
    srv->ServeHTTP(req, res);
    return res;
  }
  Response make(const std::string& route, const std::string& name, const std::string& where) {
    return post(route, R"({"name":")" + name + R"(","where":")" + where + R"("})");
  }
  std::unique_ptr<Server> srv;
};

TEST_F(Models, OpeningFindsOneProjectionFile) {
  write("home/h/config/projection.yaml", "lines_of_business: []\n");
  const std::string want = path("m/config/projection.yaml");
  for (const std::string& p : {path("m"), path("m/config"), path("m/config/run.yaml"), want})
    EXPECT_THAT(post("/api/models/open", R"({"path":")" + p + R"(","dry":true})").body,
                HasSubstr(R"("projection":")" + want + "\",\"current\":true")) << p;
  EXPECT_THAT(post("/api/models/open", R"({"path":" ~/h ","dry":true})").body,
              HasSubstr(path("home/h/config/projection.yaml")));
  write("plain/projection.yaml", "valuation_date: 2025-12-31\n");
  EXPECT_EQ(post("/api/models/open", R"({"path":")" + path("plain/projection.yaml") + R"("})").body,
            R"({"not_model":true,"folder":")" + path("plain") + "\"}\n");
}

TEST_F(Models, OpeningPutsTheModelFirstInTheRecentList) {
  write("b/config/projection.yaml", "lines_of_business: []\n");
  Response r = post("/api/models/open", R"({"path":")" + path("b") + R"("})");
  EXPECT_THAT(r.body, HasSubstr(R"({"opened":true,"model":{"name":"b")"));
  EXPECT_EQ(srv->openModelPath(), path("b/config/projection.yaml"));
  EXPECT_EQ(srv->Prefs().recent,
            (std::vector<std::string>{path("b/config/projection.yaml"), path("m/config/projection.yaml")}));
  post("/api/models/open", R"({"path":")" + path("b") + R"("})");
  EXPECT_EQ(srv->Prefs().recent.size(), 2u);
  Response forgot = post("/api/models/recent", R"({"remove":")" + path("m/config/projection.yaml") + R"("})");
  EXPECT_THAT(forgot.body, testing::Not(HasSubstr(path("m/config"))));
}

TEST_F(Models, NewModelsHaveThreeLines) {
  write("where/keep", "");
  Response r = make("/api/models/new", "  fresh ", path("where"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"projection":")" + path("where/fresh/config/projection.yaml") + R"(","outside":[]})" "\n");
  EXPECT_EQ(read("where/fresh/config/projection.yaml"),
            "format_version: 2\ncreated_with: \"0.1.0\"\nlines_of_business: []\n");
  struct Case {
    std::string name, where;
    int status;
    std::string words;
  };
  const Case cases[] = {
      {"", path("where"), 400, "Give the model a name."},
      {"..", path("where"), 400, "A model's name cannot be . or .."},
      {"a/b", path("where"), 400, "A model's name cannot hold / or "},
      {"a\\tb", path("where"), 400, "A model's name cannot hold / or "},
      {"x", " ", 400, "Choose the folder the model goes in."},
      {"x", path("nowhere"), 400, "There is no folder nowhere."},  // the pages show the base name
      {"fresh", path("where"), 409, "There is already a folder named fresh there. Choose another name."},
      {"keep", path("where"), 409, "There is already a folder named keep there."},
  };
  for (const Case& c : cases) {
    Response bad = make("/api/models/new", c.name, c.where);
    EXPECT_EQ(bad.status, c.status) << c.name;
    EXPECT_THAT(bad.body, HasSubstr(c.words)) << c.name;
  }
  EXPECT_EQ(names("where"), (std::vector<std::string>{"fresh", "keep"}));
  for (const char* bad : {"a/b", "a\\b", "a\tb", "a\x7f", "a\u0085b"})
    EXPECT_EQ(modelNameProblem(bad), "A model's name cannot hold / or \\.") << bad;
  EXPECT_EQ(modelNameProblem("caf\u00e9 model"), "");
}

// The disk, but every write fails.
class failingWrites final : public Files {
 public:
  base::Result<std::string> Read(const std::string& p) override { return disk().Read(p); }
  base::Error Write(const std::string&, std::string_view) override { return base::New("disk full"); }
  base::Error MkdirAll(const std::string& d) override { return disk().MkdirAll(d); }
  base::Result<platform::File> Open(const std::string& p) override { return disk().Open(p); }
  base::Result<platform::FileInfo> Stat(const std::string& p) override { return disk().Stat(p); }
  base::Result<std::vector<platform::DirEntry>> ReadDir(const std::string& d) override { return disk().ReadDir(d); }
  base::Error Remove(const std::string& p) override { return disk().Remove(p); }
};

TEST_F(Models, AFailedNewModelKeepsOnlyTheEmptyFolderThatWasThere) {
  ASSERT_THAT(platform::MkdirAll(path("where/empty"), 0755), IsOk());
  Options o;
  o.ConfigDir = path("cfg2");
  o.FileLayer = std::make_shared<failingWrites>();
  auto s = Server::New(path("m/config/run.yaml"), o);
  ASSERT_THAT(s, IsOk());
  srv = std::move(*s);
  for (const char* name : {"empty", "fresh"}) {
    Response r = make("/api/models/new", name, path("where"));
    EXPECT_EQ(r.status, 400);
    EXPECT_THAT(r.body, HasSubstr("The model could not be made in " + std::string(name) + ": disk full"));
  }
  EXPECT_EQ(names("where"), std::vector<std::string>{"empty"});
  EXPECT_TRUE(names("where/empty").empty());
}

// Copies of made model folders: what each leaves on disk.
TEST_F(Models, CopiesRebaseTheirPathsAndLeaveTheHistoryBehind) {
  write("shared/table.csv", "a\n");
  write("m/config/run.yaml", "projection: projection.yaml\nout: ../../results  # beside the model\n");
  write("m/config/inside.yaml", "projection: projection.yaml\nout: ../output\n");
  write("m/config/basis.yaml", "# rates\ntables:\n  inside: '" + path("m/tables/q.csv") + "'  # kept comment\n"
                               "  outside: " + path("shared/table.csv") + "\n  climb: ../../shared/table.csv\n"
                               "  web: https://example.com/a/../b\n  gone: /no/such/file.csv\n");
  write("m/tables/q.csv", "q\n");
  write("m/output/aggregate_summary.csv", "old\n");
  write("m/periods/2025q4/period.yaml", "x: 1\n");
  write("m/config/store/cache.bin", "s");
  write("m/.DS_Store", "");
  write("m/config/partial.yaml.tmp", "");
  ASSERT_THAT(platform::MkdirAll(path("m/emptydir"), 0755), IsOk());
  write("linked/sub/l.yaml", "a: 1\n");
  ASSERT_EQ(symlink(path("linked/sub").c_str(), path("m/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(path("shared/table.csv").c_str(), path("m/filelink.csv").c_str()), 0);
  write("where/.keep", "");

  Response r = make("/api/models/copy", "copy", path("where"));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, R"({"projection":")" + path("where/copy/config/projection.yaml") + R"(","outside":[")" +
                        path("shared/table.csv") + R"("]})" "\n");
  EXPECT_EQ(read("where/copy/config/run.yaml"), "projection: projection.yaml\nout: ../output  # beside the model\n");
  EXPECT_EQ(read("where/copy/config/inside.yaml"), "projection: projection.yaml\nout: ../output\n");
  EXPECT_EQ(read("where/copy/config/basis.yaml"),
            "# rates\ntables:\n  inside: " + path("where/copy/tables/q.csv") + "  # kept comment\n"
            "  outside: " + path("shared/table.csv") + "\n  climb: " + path("shared/table.csv") + "\n"
            "  web: https://example.com/a/../b\n  gone: /no/such/file.csv\n");
  EXPECT_EQ(read("where/copy/config/projection.yaml"), "lines_of_business: []\ncreated_with: \"0.1.0\"\n");
  EXPECT_EQ(names("where/copy"), (std::vector<std::string>{"config", "dirlink", "emptydir", "filelink.csv", "tables"}));
  EXPECT_EQ(names("where/copy/config"),
            (std::vector<std::string>{"basis.yaml", "inside.yaml", "projection.yaml", "run.yaml"}));
  EXPECT_EQ(read("where/copy/dirlink/l.yaml"), "a: 1\n");  // a link to a folder is followed
  EXPECT_EQ(read("where/copy/filelink.csv"), "a\n");
  EXPECT_TRUE(names("where/copy/emptydir").empty());

  EXPECT_EQ(make("/api/models/copy", "sub", path("m/config")).body,
            R"({"error":"The copy cannot go inside the model's own folder. Choose another place."})" "\n");
}

TEST_F(Models, ALinkLoopStopsTheCopyAndUndoesIt) {
  write("m/a/b/x.yaml", "a: 1\n");
  ASSERT_EQ(symlink(path("m/a").c_str(), path("m/a/b/back").c_str()), 0);
  write("where/.keep", "");
  Response r = make("/api/models/copy", "copy", path("where"));
  EXPECT_EQ(r.status, 400);
  EXPECT_THAT(r.body, HasSubstr("The model could not be copied to copy: "));
  EXPECT_THAT(r.body, HasSubstr("leads back into a folder being copied"));
  EXPECT_EQ(names("where"), std::vector<std::string>{".keep"});
}

TEST_F(Models, NothingIsMadeWhileARunGoes) {
  runEntry saved = runProjection;
  std::atomic<bool> started{false};
  runProjection = [&](std::stop_token stop, const runner::Options&) -> base::Error {
    started = true;
    while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return base::Error();
  };
  write("where/.keep", "");
  ASSERT_EQ(post("/api/run", R"({"path":")" + path("m/config/run.yaml") + R"("})").status, 200);
  for (const char* route : {"/api/models/new", "/api/models/copy"}) {
    Response r = make(route, "x", path("where"));
    EXPECT_EQ(r.status, 409) << route;
    EXPECT_THAT(r.body, HasSubstr("A run is going. Stop it or wait for it to finish, then make the model."));
  }
  EXPECT_EQ(post("/api/models/open", R"({"path":")" + path("m") + R"("})").status, 409);
  EXPECT_EQ(names("where"), std::vector<std::string>{".keep"});
  srv->run.stop();
  while (srv->run.isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  runProjection = saved;
}

TEST(RebaseCopy, KeepsEveryPathNamingTheSameFile) {
  testkit::TempDir d;
  const std::vector<std::string> keys{"table", "tables.*"};
  const std::string commented = "# notes\ntable: ../tables/q.csv   # the rates\n";
  const std::string src = d.write("a/assets/c.yaml", commented);
  struct Case {
    std::string source, dest, want;
  };
  d.write("a/assets/abs.yaml", "table: /x/q.csv  # kept\n");
  d.write("a/assets/base.yaml", "x: 1\n");
  d.write("a/assets/ext.yaml", "extends: base.yaml\nname: e\n");
  const Case cases[] = {
      {src, d.path("a/assets/copy.yaml"), commented},
      {d.path("a/assets/abs.yaml"), d.path("b/abs.yaml"), "table: /x/q.csv  # kept\n"},
      {src, d.path("b/assets/c.yaml"), "table: \"../../a/tables/q.csv\"\n"},
      {d.path("a/assets/ext.yaml"), d.path("a/assets/sub/ext.yaml"), "extends: ../base.yaml\nname: e\n"},
  };
  for (const Case& c : cases) {
    base::Result<std::string> got = rebaseCopy(disk(), c.source, c.dest, keys);
    ASSERT_THAT(got, IsOk()) << c.dest;
    EXPECT_EQ(*got, c.want) << c.dest;
  }
  EXPECT_FALSE(rebaseCopy(disk(), d.path("a/none.yaml"), d.path("b/x.yaml"), keys).has_value());
}

TEST(ExtendStub, NamesWhoseValuesItTakes) {
  EXPECT_EQ(extendStub("/m/assets/fixed.yaml", "/m/assets/fixed_rate.yaml", "Reinvestment strategy", "fixed_rate", 3),
            "# Reinvestment strategy fixed_rate: every value is fixed.yaml's but those below.\n\n"
            "format_version: 3\nextends: fixed.yaml\n");
}

}  // namespace
}  // namespace quorvelin::gui
