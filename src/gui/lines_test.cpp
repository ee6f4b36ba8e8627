#include "gui/lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/server.h"
#include "platform/json.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"
#include "yamlx/node.h"

namespace quorvelin::gui {
namespace {

using testkit::IsOk;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TreatyPaths, ReadsTextsListsAndFileMaps) {
  struct Case {
    std::string yaml;  // the value of `r`
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"r: none", {}},
      {"r: '   '", {}},
      {"r: ' q.yaml '", {"q.yaml"}},
      {"r: [a.yaml, {file: b.yaml, allowance_overrides: {}}, '', {other: c.yaml}, 3]", {"a.yaml", "b.yaml"}},
      {"r: {file: a.yaml}", {}},
      {"r: ~", {}},
  };
  for (const Case& c : cases) {
    base::Result<yamlx::NodePtr> top = yamlx::ParseText(c.yaml, "");
    ASSERT_TRUE(top) << c.yaml;
    EXPECT_EQ(treatyPaths((*top)->Get("r")), c.want) << c.yaml;
  }
}

TEST(LinesOf, PassesOverUnknownKeysAndFillsNewSalesLines) {
  auto [lines, err] = linesOf(R"(valuation_date: 2025-12-31
lines_of_business:
  - name: term
    product: term
    inforce: inforce/term.csv
    inforce_layout: inforce/term.yaml
    assumptions: basis/term.yaml
    reinsurance: [reinsurance/quota.yaml]
    tags: [a]
  - name: term_sales
    new_sales_of: term
    new_business: sales_term.yaml
    assumptions: basis/sales.yaml
)");
  ASSERT_THAT(err, IsOk());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Product, "term");
  EXPECT_EQ(lines[1].InforceLayout, "inforce/term.yaml");
  EXPECT_EQ(lines[1].Assumptions, "basis/sales.yaml");  // its own stays
  EXPECT_EQ(lines[1].Inforce, "");
  EXPECT_THAT(treatyPaths(lines[1].Reinsurance), ElementsAre("reinsurance/quota.yaml"));
}

TEST(LinesOf, KeepsWhatDecodesBesideAnError) {
  auto [lines, err] = linesOf("lines_of_business:\n  - name: a\n    product: [x]\n  - name: b\n");
  EXPECT_FALSE(err.ok());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].Name, "b");
  auto [none, bad] = linesOf("lines_of_business: [\n");
  EXPECT_FALSE(bad.ok());
  EXPECT_THAT(none, IsEmpty());
}

TEST(LoadRunFileOrDefault, MissingGivesTheDefaultOtherFailuresTheError) {
  testkit::TempDir d;
  auto [rf, err] = loadRunFileOrDefault(d.path("config/run.yaml"));
  ASSERT_THAT(err, IsOk());
  EXPECT_EQ(rf, defaultRunFile());
  EXPECT_EQ(rf.Out, "../output");
  EXPECT_TRUE(rf.PolicySummary);
  auto [bad, badErr] = loadRunFileOrDefault(d.write("config/bad.yaml", "projection: [\n"));
  EXPECT_FALSE(badErr.ok());
  EXPECT_EQ(bad, runner::RunFile{});
}

struct runFileView {
  std::string path;
  bool exists = false;
  runner::RunFile run;
  std::optional<projectionForm> projection;
  std::string projection_path;
  std::string projection_error;
  bool projection_missing = false;
  std::vector<std::string> layouts;
  std::map<std::string, std::vector<std::string>> basis_files;
  template <class V>
  void visitFields(V&& v) {
    v("path", path);
    v("exists", exists);
    v("run", run);
    v("projection", projection);
    v("projection_path", projection_path);
    v("projection_error", projection_error);
    v("projection_missing", projection_missing);
    v("layouts", layouts);
    v("basis_files", basis_files);
  }
};

class RunFileRoutes : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    write("m/config/projection.yaml", R"(valuation_date: 2025-12-31
horizon_years: 30
lines_of_business:
  - name: term
    product: term
    reinsurance: [{file: ../reinsurance/quota.yaml}]
)");
    write("m/config/run.yaml", "projection: projection.yaml\nout: ../output\n");
    write("m/config/inforce/term.yaml", "");
    write("m/config/reserves/b.yaml", "");
    write("m/config/reserves/a.yaml", "");
    Options o;
    o.ConfigDir = path("cfg");
    o.HomeDir = dir();
    o.Opener = [](const std::string&) { return base::Error(); };
    auto s = Server::New(path("m/config/run.yaml"), o);
    ASSERT_THAT(s, IsOk());
    srv = std::move(*s);
    srv->OpenModel(path("m/config/projection.yaml"));
  }
  Response call(const std::string& method, const std::string& target, const std::string& query = "",
                const std::string& body = "") {
    Request req;
    req.method = method;
    req.path = target;
    if (!query.empty()) req.query.emplace("path", query);
    if (!projectionQuery.empty()) req.query.emplace("projection", projectionQuery);
    req.headers = {{"X-Token", srv->Token()}};
    req.body = body;
    Response res;
    srv->ServeHTTP(req, res);
    return res;
  }
  runFileView view(const Response& res) {
    runFileView v;
    EXPECT_EQ(res.status, 200) << res.body;
    EXPECT_THAT(platform::DecodeJSON(res.body, v), IsOk());
    return v;
  }
  std::unique_ptr<Server> srv;
  std::string projectionQuery;
};

TEST_F(RunFileRoutes, ReadsTheRunFileWithItsModel) {
  Response res = call("GET", "/api/run-file", path("m/config/run.yaml"));
  runFileView v = view(res);
  EXPECT_TRUE(v.exists);
  EXPECT_EQ(v.run.Out, "../output");
  EXPECT_EQ(v.projection_path, path("m/config/projection.yaml"));
  ASSERT_TRUE(v.projection);
  EXPECT_EQ(v.projection->HorizonYears, 30);
  EXPECT_EQ(v.layouts, std::vector<std::string>{"inforce/term.yaml"});
  EXPECT_EQ(v.basis_files["reserves"], (std::vector<std::string>{"reserves/a.yaml", "reserves/b.yaml"}));
  EXPECT_TRUE(v.basis_files["reinsurance"].empty());
  EXPECT_THAT(res.body, testing::HasSubstr(R"("lines":[{"name":"term","product":"term","inforce":"",)"));
  EXPECT_THAT(res.body, testing::HasSubstr(R"("reinsurance":[{"file":"../reinsurance/quota.yaml"}])"));
  EXPECT_THAT(res.body, testing::HasSubstr(R"("cash_flow_timing":null)"));
}

TEST_F(RunFileRoutes, ANewRunFileOfTheOpenModelTakesItsProjection) {
  runFileView v = view(call("GET", "/api/run-file", path("m/config/projections/new.yaml")));
  EXPECT_FALSE(v.exists);
  EXPECT_EQ(v.run.Projection, "../projection.yaml");
  EXPECT_EQ(v.run.Out, "../output");
  EXPECT_TRUE(v.run.PolicySummary);
  ASSERT_TRUE(v.projection);
  // Elsewhere the default run file stays as it is, and its projection is missing.
  runFileView other = view(call("GET", "/api/run-file", path("elsewhere/run.yaml")));
  EXPECT_EQ(other.run.Projection, "projection.yaml");
  EXPECT_TRUE(other.projection_missing);
  EXPECT_FALSE(other.projection);
  EXPECT_EQ(other.projection_error, "");
}

TEST_F(RunFileRoutes, AnotherProjectionIsShownAndNothingIsWritten) {
  write("m/config/projections/p2.yaml", "extends: ../projection.yaml\nvaluation_date: 2026-06-30\n");
  projectionQuery = path("m/config/projections/p2.yaml");
  runFileView v = view(call("GET", "/api/run-file", path("m/config/run.yaml")));
  EXPECT_EQ(v.run.Projection, "projections/p2.yaml");
  EXPECT_EQ(v.projection_path, path("m/config/projections/p2.yaml"));
  EXPECT_EQ(read("m/config/run.yaml"), "projection: projection.yaml\nout: ../output\n");
}

TEST_F(RunFileRoutes, ChoosingARunFileKeepsItOnlyWhenItReads) {
  const std::string other = write("m/config/other.yaml", "projection: projection.yaml\nout: ../o2\n");
  view(call("POST", "/api/run-file", "", R"({"path":")" + other + R"("})"));
  EXPECT_EQ(srv->Prefs().run_file, other);
  const std::string bad = write("m/config/bad.yaml", "projection: [\n");
  EXPECT_EQ(call("POST", "/api/run-file", "", R"({"path":")" + bad + R"("})").status, 400);
  EXPECT_EQ(srv->Prefs().run_file, other);
  srv->changePrefs([](prefs& p) { p.run_file.clear(); });
  EXPECT_EQ(call("GET", "/api/run-file").status, 400);  // the working folder is no run file
}

}  // namespace
}  // namespace quorvelin::gui
