#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/server.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

class fakePicker final : public Picker {
 public:
  base::Result<std::string> Pick(const std::string& title, const std::string& mode, const std::string& start) override {
    calls.push_back(title + "|" + mode + "|" + start);
    if (fail) return base::New("no display");
    return std::string("/chosen");
  }
  std::vector<std::string> calls;
  bool fail = false;
};

class Bridge : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    Options o;
    o.ConfigDir = path("cfg");
    o.HomeDir = dir();
    o.Opener = [this](const std::string& url) {
      opened.push_back(url);
      return openerErr;
    };
    auto s = Server::New("run.yaml", o);
    ASSERT_THAT(s, testkit::IsOk());
    srv = std::move(*s);
  }
  Response post(const std::string& path, const std::string& body) {
    Request req;
    req.method = "POST";
    req.path = path;
    req.headers = {{"X-Token", srv->Token()}};
    req.body = body;
    Response res;
    srv->ServeHTTP(req, res);
    return res;
  }
  std::unique_ptr<Server> srv;
  std::vector<std::string> opened;
  base::Error openerErr;
};

TEST_F(Bridge, OpenLinkTakesOnlyWebAddresses) {
  struct Case {
    std::string url;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c", 200, "\"ok\"\n"},
      {"HTTP://example.com", 200, "\"ok\"\n"},
      {"mailto:someone@example.com", 200, "\"ok\"\n"},
      {"https:///nohost", 400, "{\"error\":\"\\\"https:///nohost\\\" is not a web address\"}\n"},
      {"ftp://example.com/f", 400, "{\"error\":\"\\\"ftp://example.com/f\\\" is not a web address\"}\n"},
      {"file:///etc/passwd", 400, "{\"error\":\"\\\"file:///etc/passwd\\\" is not a web address\"}\n"},
      {"-https://x", 400, "{\"error\":\"\\\"-https://x\\\" is not a web address\"}\n"},
      {"https://a b", 400, "{\"error\":\"\\\"https://a b\\\" is not a web address\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Response res = post("/api/open-link", "{\"url\":\"" + c.url + "\"}");
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(res.body, c.body);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a?b=c", "http://example.com",
                                              "mailto:someone@example.com"}));
  openerErr = base::New("exec: no xdg-open");
  EXPECT_EQ(post("/api/open-link", R"({"url":"https://example.com"})").body,
            "{\"error\":\"the browser could not be opened on https://example.com: exec: no xdg-open\"}\n");
  EXPECT_EQ(post("/api/open-link", "").status, 400);
}

TEST_F(Bridge, PickUsesTheWindowsDialogOnlyWhenThereIsOne) {
  EXPECT_EQ(post("/api/pick", R"({"mode":"folder"})").body, "{\"native\":false,\"path\":\"\"}\n");
  auto picker = std::make_shared<fakePicker>();
  srv->SetPicker(picker);
  EXPECT_TRUE(srv->inWindow());
  EXPECT_EQ(post("/api/pick", R"({"mode":"folder"})").body,
            "{\"error\":\"\\\"folder\\\" is not a picker mode (file or dir)\"}\n");
  write("docs/a.csv", "x");
  EXPECT_EQ(post("/api/pick", R"({"title":"Choose a file","start":" ~/docs/a.csv "})").body,
            "{\"native\":true,\"path\":\"/chosen\"}\n");
  EXPECT_EQ(picker->calls.back(), "Choose a file|file|" + path("docs"));
  EXPECT_EQ(post("/api/pick", R"({"mode":"dir","start":"/no/such/place"})").status, 200);
  EXPECT_EQ(picker->calls.back(), "|dir|");
  picker->fail = true;
  EXPECT_EQ(post("/api/pick", R"({})").body,
            "{\"error\":\"the system's file dialog could not open: no display\"}\n");
}

TEST_F(Bridge, UnsavedMarkReachesTheWindowAndPending) {
  std::vector<bool> marks;
  srv->OnUnsaved([&](bool m) { marks.push_back(m); });
  EXPECT_EQ(post("/api/unsaved", R"({"unsaved":true})").body, "\"ok\"\n");
  EXPECT_EQ(srv->Pending(), std::make_pair(false, true));
  EXPECT_EQ(post("/api/unsaved", R"({"unsaved":false})").status, 200);
  EXPECT_EQ(marks, (std::vector<bool>{true, false}));
  EXPECT_EQ(srv->windowNote(), "");
  srv->OpenedInBrowser();
  EXPECT_EQ(srv->windowNote(),
            "Quorvelin opened in your browser because its own window could not start on this computer.");
  const base::Time before = base::Now();
  EXPECT_TRUE(srv->StopAndWait(base::Second));
  EXPECT_LT(base::Now().Sub(before), base::Second / 10);  // nothing busy: no sleep
}

}  // namespace
}  // namespace quorvelin::gui
