#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/format.h"
#include "gui/server.h"
#include "platform/json.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testing::HasSubstr;
using testkit::IsOk;


class FileRoutes : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    write("m/config/projection.yaml", "lines_of_business: []\n");
    write("m/config/run.yaml", "projection: projection.yaml\nout: ../output\n");
    Options o;
    o.ConfigDir = path("cfg");
    o.HomeDir = path("home");
    o.Opener = [this](const std::string& p) {
      opened.push_back(p);
      return base::Error();
    };
    o.Revealer = [this](const std::string& p) {
      revealed.push_back(p);
      return base::Error();
    };
    auto s = Server::New(path("m/config/run.yaml"), o);
    ASSERT_THAT(s, IsOk());
    srv = std::move(*s);
    srv->OpenRunFile(path("m/config/run.yaml"));
  }
  Response call(const std::string& method, const std::string& route,
                const std::vector<std::pair<std::string, std::string>>& query, const std::string& body = "") {
    Request req;
    req.method = method;
    req.path = route;
    for (const auto& [k, v] : query) req.query.emplace(k, v);
    req.headers = {{"X-Token", srv->Token()}};
    req.body = body;
    Response res;
    srv->ServeHTTP(req, res);
    return res;
  }
  Response post(const std::string& route, const std::string& p, const std::string& extra = "") {
    return call("POST", route, {}, R"({"path":")" + p + "\"" + extra + "}");
  }
  csvResp csv(const std::vector<std::pair<std::string, std::string>>& query) {
    Response r = call("GET", "/api/csv", query);
    EXPECT_EQ(r.status, 200) << r.body;
    csvResp v;
    EXPECT_THAT(platform::DecodeJSON(r.body, v), IsOk());
    return v;
  }
  std::unique_ptr<Server> srv;
  std::vector<std::string> opened, revealed;
};

TEST_F(FileRoutes, TheEditorTakesFilesUpToTwoMegabytes) {
  const std::string exact = write("exact.yaml", std::string(2'097'152, 'a'));
  const std::string over = write("over.yaml", std::string(2'097'153, 'a'));
  EXPECT_EQ(call("GET", "/api/file", {{"path", exact}}).status, 200);
  Response refused = call("GET", "/api/file", {{"path", over}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_THAT(refused.body, HasSubstr("file is too large to edit here (over 2 MB)"));
}

TEST_F(FileRoutes, SavesWriteThenCheck) {
  Response rel = post("/api/file", "m/x.yaml", R"(,"content":"a: 1\n","kind":"")");
  EXPECT_EQ(rel.status, 400);
  EXPECT_THAT(rel.body, HasSubstr("internal error: path must be absolute"));
  EXPECT_FALSE(platform::Exists(path("m/x.yaml")));
  EXPECT_EQ(post("/api/file", path("new/x.yaml"), R"(,"content":"a: 1\n","kind":"other")").body.substr(0, 10),
            R"({"ok":true)");
  EXPECT_EQ(read("new/x.yaml"), "a: 1\n");
  Response bad = post("/api/file", path("m/config/projection.yaml"), R"(,"content":"horizon_years: [\n","kind":"projection")");
  EXPECT_EQ(bad.status, 200);
  EXPECT_THAT(bad.body, HasSubstr(R"("ok":false)"));
  EXPECT_EQ(read("m/config/projection.yaml"), "horizon_years: [\n");  // kept for the editor
}

TEST_F(FileRoutes, ThePreviewIsBounded) {
  std::string records = "id,state\n";
  for (int i = 1; i < 600; ++i) records += base::Sprintf("%d,%s\n", i, i % 2 == 0 ? "NY" : "CA");
  const std::string p = write("r.csv", records);
  csvResp all = csv({{"path", p}});
  ASSERT_TRUE(all.rows);
  EXPECT_EQ(all.rows->size(), 501u);
  EXPECT_TRUE(all.more);
  EXPECT_EQ(csv({{"path", p}, {"limit", "5001"}}).rows->size(), 501u);
  csvResp ny = csv({{"path", p}, {"limit", "5000"}, {"column", "state"}, {"value", "NY"}});
  EXPECT_EQ(ny.rows->size(), 300u);  // the header and 299 records
  EXPECT_FALSE(ny.more);
  EXPECT_THAT(call("GET", "/api/csv", {{"path", p}, {"column", "zip"}}).body, HasSubstr("r.csv has no column zip"));

  const std::string longLine = write("l.csv", "a,b\n1,2\n" + std::string(70'000, 'x') + "\n3,4\n");
  csvResp cut = csv({{"path", longLine}});
  EXPECT_EQ(cut.rows->size(), 2u);
  EXPECT_EQ(cut.note, "Line 3 is longer than 64 KB: the preview stops before it.");
  EXPECT_TRUE(cut.more);

  std::string big;
  while (big.size() < 2 * 1'048'576) big += "1234567,abcdefgh\n";
  csvResp start = csv({{"path", write("big.csv", big)}, {"limit", "5000"}});
  EXPECT_EQ(start.note, "The file is larger than 1 MB: this is its start.");
  EXPECT_TRUE(start.more);
}

TEST_F(FileRoutes, OutputsListAtMostFiveThousandFiles) {
  for (int i = 0; i < 6'000; ++i) write(base::Sprintf("out/d%d/f%04d.csv", i / 1000, i), "x");
  write("out/d0/partial.csv.tmp", "");
  Response r = call("GET", "/api/outputs", {{"dir", path("out")}});
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(std::count(r.body.begin(), r.body.end(), '{') - 1, 5'000);
  EXPECT_THAT(r.body, HasSubstr(R"({"path":"d0/f0000.csv","size":1})"));
  EXPECT_THAT(r.body, testing::Not(HasSubstr(".tmp")));
  EXPECT_THAT(r.body, testing::Not(HasSubstr("d5/")));
  EXPECT_EQ(call("GET", "/api/outputs", {{"dir", path("none")}}).status, 400);
}

TEST_F(FileRoutes, OnlyWorkbooksOfOutputFoldersOpen) {
  const std::string book = write("m/output/financial_statements.xlsx", "PK");
  write("elsewhere/keep.txt", "");
  ASSERT_EQ(symlink(path("m/output").c_str(), path("elsewhere/link").c_str()), 0);
  write("outside/book.xlsx", "PK");
  EXPECT_EQ(post("/api/open", book).status, 200);
  EXPECT_EQ(post("/api/open", path("elsewhere/link/financial_statements.xlsx")).status, 200);
  EXPECT_EQ(opened, (std::vector<std::string>{book, book}));
  Response csvFile = post("/api/open", path("m/output/a.csv"));
  EXPECT_EQ(csvFile.status, 400);
  EXPECT_THAT(csvFile.body, HasSubstr("is not a workbook (.xlsx)"));
  EXPECT_THAT(post("/api/open", path("outside/book.xlsx")).body, HasSubstr("is not in an output folder of this app"));
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(FileRoutes, RevealTakesOnlyAbsolutePaths) {
  Response rel = post("/api/reveal", "--help");
  EXPECT_EQ(rel.status, 400);
  EXPECT_THAT(rel.body, HasSubstr("internal error: path must be absolute"));
  EXPECT_EQ(post("/api/reveal", path("m")).status, 200);
  EXPECT_EQ(revealed, std::vector<std::string>{path("m")});
}

TEST_F(FileRoutes, BrowsingListsTheNearestFolder) {
  write("home/Documents/a.txt", "");
  write("home/.hidden", "");
  write("pick/B/x", "");
  write("pick/a.yaml", "");
  write("pick/C.yaml", "");
  Response f = call("GET", "/api/browse", {{"dir", path("pick/a.yaml")}});
  EXPECT_THAT(f.body, HasSubstr(R"("file":"a.yaml","entries":[{"name":"B","dir":true},{"name":"a.yaml","dir":false},{"name":"C.yaml","dir":false}])"));
  Response missing = call("GET", "/api/browse", {{"dir", path("pick/no/such")}});
  EXPECT_THAT(missing.body, HasSubstr(R"("dir":")" + path("pick") + R"(","parent")"));
  Response exact = call("GET", "/api/browse", {{"dir", path("pick/no")}, {"exact", "1"}});
  EXPECT_EQ(exact.status, 400);
  EXPECT_THAT(exact.body, HasSubstr("does not exist"));
  Response home = call("GET", "/api/browse", {{"dir", " ~ "}});
  EXPECT_THAT(home.body, HasSubstr(R"("entries":[{"name":"Documents","dir":true}])"));
  EXPECT_THAT(home.body, HasSubstr(R"({"label":"Documents","path":")" + path("home/Documents")));
  EXPECT_THAT(call("GET", "/api/browse", {{"dir", "/tmp"}}).body, HasSubstr(R"("parent":"/","parent_name":"/")"));
}

}  // namespace
}  // namespace quorvelin::gui
