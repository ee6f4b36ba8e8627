#include "gui/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "base/format.h"
#include "platform/files.h"
#include "testkit/matchers.h"
#include "testkit/temp_dir.h"

namespace quorvelin::gui {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testkit::IsOk;

Options testOptions(const std::string& configDir) {
  Options o;
  o.ConfigDir = configDir;
  o.Opener = [](const std::string&) { return base::Error(); };
  return o;
}

// Sends `request` byte for byte (no client library normalises the path)
// and gives the answer's status and body.
struct rawAnswer {
  int status = 0;
  std::string head;
  std::string body;
};

rawAnswer rawRequest(int port, const std::string& request) {
  rawAnswer a;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return a;
  }
  (void)!write(fd, request.data(), request.size());
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
  close(fd);
  const size_t split = all.find("\r\n\r\n");
  a.head = all.substr(0, split);
  a.body = split == std::string::npos ? "" : all.substr(split + 4);
  if (all.size() > 12) a.status = std::stoi(all.substr(9, 3));
  return a;
}

class LiveServer : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    auto s = Server::New(path("run.yaml"), testOptions(path("cfg")));
    ASSERT_THAT(s, IsOk());
    srv = std::move(*s);
    auto l = srv->Listen();
    ASSERT_THAT(l, IsOk());
    listener = std::move(l->http);
    const std::string addr = listener->Addr();
    port = std::stoi(addr.substr(addr.rfind(':') + 1));
    serving = std::thread([this] { (void)srv->Serve(*listener); });
  }
  void TearDown() override {
    listener->Stop();
    serving.join();
  }
  rawAnswer send(const std::string& method, const std::string& target, const std::string& token,
                 const std::string& body = "") {
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!token.empty()) req += "X-Token: " + token + "\r\n";
    req += base::Sprintf("Content-Length: %d\r\n\r\n", int(body.size())) + body;
    return rawRequest(port, req);
  }
  std::unique_ptr<Server> srv;
  std::unique_ptr<platform::HTTPServer> listener;
  std::thread serving;
  int port = 0;
};

TEST_F(LiveServer, GateRefusesEveryAPIPathWithoutItsToken) {
  const std::string tok = srv->Token();
  std::string upper = tok;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string method, target, header;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"GET", "/api/state", "", 403, "forbidden\n"},
      {"GET", "/api/state?t=" + tok, "", 403, "forbidden\n"},
      {"GET", "/api/state", upper, 403, "forbidden\n"},
      {"GET", "/api/state", tok + "0", 403, "forbidden\n"},
      {"POST", "/api/bye?id=x", tok, 403, "forbidden\n"},
      {"POST", "/api/bye?t=" + tok + "&id=x", "", 200, "\"ok\"\n"},
      {"GET", "/api", "", 404, "404 page not found\n"},
      {"GET", "/api/nothing", tok, 404, "404 page not found\n"},
      // Paths that only the decoding or the cleaning turns into an API path
      // still never reach a handler without the token.
      {"GET", "/%61pi/state", "", 403, "forbidden\n"},
      {"GET", "/api%2Fstate", "", 403, "forbidden\n"},
      {"GET", "//api/state", "", 301, ""},
      {"GET", "/x/../api/state", "", 301, ""},
      {"POST", "/api/state", tok, 405, "Method Not Allowed\n"},
      {"GET", "/", "", 200, ""},
      {"GET", "/app.js", "", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " " + c.header);
    rawAnswer a = send(c.method, c.target, c.header);
    EXPECT_EQ(a.status, c.status);
    if (c.status == 301) {
      EXPECT_THAT(a.head, HasSubstr("Location: /api/state"));
    } else if (c.status != 200 || c.target.starts_with("/api")) {
      EXPECT_EQ(a.body, c.body);
    }
  }
  rawAnswer ok = send("GET", "/api/state", tok);
  EXPECT_EQ(ok.status, 200);
  EXPECT_THAT(ok.body, StartsWith("{\"run_file\":"));
  EXPECT_THAT(ok.body, HasSubstr("\"hidden_routes\":[]"));
  EXPECT_THAT(ok.body, HasSubstr("\"window\":false}\n"));
  EXPECT_THAT(send("GET", "/", "").head, HasSubstr("Content-Type: text/html"));
}

TEST_F(LiveServer, BodiesReachTheHandlers) {
  rawAnswer a = send("POST", "/api/open-link", srv->Token(), R"({"url":"ftp://x"})");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "{\"error\":\"\\\"ftp://x\\\" is not a web address\"}\n");
}

TEST_F(LiveServer, PingReleasesTheFirstPingAndCountsABadBody) {
  auto first = srv->FirstPing();
  EXPECT_FALSE(first->fired());
  rawAnswer a = send("POST", "/api/ping", srv->Token(), "not json");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "\"ok\"\n");
  EXPECT_TRUE(first->waitFor(base::Duration()));
}

TEST(ServerNew, TokenAndInstanceAreFreshEachStart) {
  testkit::TempDir d;
  std::set<std::string> tokens;
  for (int i = 0; i < 3; ++i) {
    auto s = Server::New("run.yaml", testOptions(d.path("cfg")));
    ASSERT_THAT(s, IsOk());
    const std::string& t = (*s)->Token();
    EXPECT_EQ(t.size(), 32u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ((*s)->run.instance.size(), 26u);
    EXPECT_EQ((*s)->run.instance.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"), std::string::npos);
    tokens.insert(t);
  }
  EXPECT_EQ(tokens.size(), 3u);
}

// A model folder with its projection file and, when asked, run files.
std::string makeModel(testkit::TempDir& d, const std::string& dir, bool withRun) {
  d.write(dir + "/config/projection.yaml", "lines_of_business: []\n");
  if (withRun) d.write(dir + "/config/run.yaml", "projection: projection.yaml\n");
  return d.path(dir + "/config/projection.yaml");
}

TEST(OpenAtStart, ChoosesInOrder) {
  testkit::TempDir d;
  const std::string cfg = d.path("cfg");
  const std::string modelA = makeModel(d, "a", true);
  d.write("b/config/projection.yaml", "valuation_date: 2024-12-31\n");  // no lines_of_business
  const std::string modelC = makeModel(d, "c", false);
  const std::string modelP = makeModel(d, "p", false);
  d.write("p/config/projections/z.yaml", "projection: ../projection.yaml\n");
  d.write("p/config/projections/y.yaml", "projection: ../projection.yaml\n");

  struct Case {
    std::string name;
    std::string prefsText;  // the preferences file before the start; empty: none
    std::string runFlag;
    std::vector<std::string> dirs;
    std::string wantRun;
    bool saved;
  };
  const Case cases[] = {
      {"run flag, missing file", "", d.path("nowhere.yaml"), {d.path("a")}, d.path("nowhere.yaml"), false},
      {"launch run file wins over its projection", "", "", {d.path("a")}, d.path("a/config/run.yaml"), true},
      {"projection without lines_of_business", "", "", {d.path("b")}, d.path("default.yaml"), false},
      {"launch model gets a free run-file name", "", "", {d.path("c")}, d.path("c/config/run.yaml"), true},
      {"only run files in projections: first by name", "", "", {d.path("p")},
       d.path("p/config/projections/y.yaml"), true},
      {"remembered run file reopens", "{\"run_file\":\"" + d.path("a/config/run.yaml") + "\"}", "", {d.path("c")},
       d.path("a/config/run.yaml"), false},
      {"remembered unsaved run file of the model stays",
       "{\"run_file\":\"" + d.path("c/config/run.yaml") + "\",\"model\":\"" + modelC + "\"}", "", {},
       d.path("c/config/run.yaml"), false},
      {"run file in a deleted folder falls through", "{\"run_file\":\"" + d.path("gone/run.yaml") + "\"}", "", {},
       d.path("default.yaml"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)platform::RemoveAll(cfg);
    if (!c.prefsText.empty()) d.write("cfg/Quorvelin/gui.json", c.prefsText);
    auto s = Server::New(d.path("default.yaml"), testOptions(cfg));
    ASSERT_THAT(s, IsOk());
    (*s)->OpenAtStart(c.runFlag, c.dirs);
    EXPECT_EQ((*s)->RunFile(), c.wantRun);
    const bool written = platform::Exists(d.path("cfg/Quorvelin/gui.json"));
    EXPECT_EQ(written && c.prefsText.empty(), c.saved);
  }
  (void)modelA;
  (void)modelP;
}

TEST(Preferences, OnlyTheRunFileWritesThatMemberAlone) {
  testkit::TempDir d;
  auto s = Server::New(d.path("x/run.yaml"), testOptions(d.path("cfg")));
  ASSERT_THAT(s, IsOk());
  (*s)->savePrefs();
  EXPECT_EQ(d.read("cfg/Quorvelin/gui.json"), "{\n  \"run_file\": \"" + d.path("x/run.yaml") + "\"\n}");
}

TEST(Preferences, LoadDropsWhatIsGone) {
  testkit::TempDir d;
  const std::string m1 = makeModel(d, "m1", false);
  const std::string m3 = makeModel(d, "m3", false);
  d.write("cfg/Quorvelin/gui.json", "{\"run_file\":\"" + d.path("m1/config/new.yaml") + "\",\"recent\":[\"" + m1 +
                                        "\",\"" + d.path("m2/config/projection.yaml") + "\",\"" + m3 +
                                        "\"],\"unknown\":1,\"outputs\":[\"/o\"]}");
  auto s = Server::New("run.yaml", testOptions(d.path("cfg")));
  ASSERT_THAT(s, IsOk());
  prefs p = (*s)->Prefs();
  EXPECT_EQ(p.run_file, d.path("m1/config/new.yaml"));  // its folder exists
  EXPECT_EQ(p.recent, (std::vector<std::string>{m1, m3}));
  EXPECT_EQ(p.outputs, std::vector<std::string>{"/o"});

  d.write("cfg/Quorvelin/gui.json", "{\"run_file\": 3");
  auto broken = Server::New("run.yaml", testOptions(d.path("cfg")));
  ASSERT_THAT(broken, IsOk());
  EXPECT_EQ((*broken)->RunFile(), "run.yaml");
}

TEST(Preferences, ManyTasksSaveAtOnce) {
  testkit::TempDir d;
  auto s = Server::New(d.path("run.yaml"), testOptions(d.path("cfg")));
  ASSERT_THAT(s, IsOk());
  Server& srv = **s;
  std::vector<std::thread> tasks;
  for (int i = 0; i < 16; ++i) {
    tasks.emplace_back([&srv, i] {
      srv.changePrefs([i](prefs& p) { p.outputs.insert(p.outputs.begin(), base::Sprintf("/out/%d", i)); });
      (void)srv.Prefs();
    });
  }
  for (std::thread& t : tasks) t.join();
  EXPECT_EQ(srv.Prefs().outputs.size(), 16u);
  EXPECT_EQ(savesInProgress.load(), 0);
  auto again = Server::New("run.yaml", testOptions(d.path("cfg")));
  ASSERT_THAT(again, IsOk());
  EXPECT_EQ((*again)->Prefs().outputs.size(), 16u);
}

TEST(Preferences, RecentListKeepsTenAndMovesTheOpenModelFirst) {
  testkit::TempDir d;
  std::vector<std::string> models;
  for (int i = 0; i < 11; ++i) models.push_back(makeModel(d, base::Sprintf("m%d", i), true));
  auto prefsWithRecent = [&](const std::vector<int>& which) {
    std::string list;
    for (int i : which) list += (list.empty() ? "\"" : ",\"") + models[size_t(i)] + "\"";
    d.write("cfg/Quorvelin/gui.json", "{\"run_file\":\"\",\"recent\":[" + list + "]}");
  };
  struct Case {
    std::vector<int> before;
    int opened;
    std::vector<int> after;
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, {10, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {{0, 1, 2, 3}, 2, {2, 0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    prefsWithRecent(c.before);
    auto s = Server::New("run.yaml", testOptions(d.path("cfg")));
    ASSERT_THAT(s, IsOk());
    Server& srv = **s;
    int delivered = 0;
    std::vector<RecentModel> last;
    srv.OnRecent([&](const std::vector<RecentModel>& rows) {
      ++delivered;
      last = rows;
    });
    EXPECT_EQ(delivered, 1);  // at once
    srv.OpenAtStart("", {d.path(base::Sprintf("m%d", c.opened))});
    std::vector<std::string> want;
    for (int i : c.after) want.push_back(models[size_t(i)]);
    EXPECT_EQ(srv.Prefs().recent, want);
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.front(), (RecentModel{base::Sprintf("m%d", c.opened), models[size_t(c.opened)], true}));
    EXPECT_FALSE(last.back().Current);
    const int before = delivered;
    srv.savePrefs();
    srv.savePrefs();
    EXPECT_EQ(delivered, before);  // unchanged rows are not sent again
  }
}

}  // namespace
}  // namespace quorvelin::gui
